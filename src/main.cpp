#include "core/AppIdentity.h"

#include <cstdio>

int main()
{
    std::printf("Tarnhalt %s\n", tarnhalt::kVersion);
    return 0;
}
