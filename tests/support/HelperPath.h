#pragma once

#include <QString>

#include <cstdlib>

namespace tarnhalt::test {

// The test helper program; a copy elsewhere when the tests run as another user.
inline QString helperPath()
{
    if (const char* copy = std::getenv("TARNHALT_TEST_HELPER_COPY"))
        return QString::fromLocal8Bit(copy);
    return QStringLiteral(TARNHALT_TEST_HELPER);
}

}  // namespace tarnhalt::test
