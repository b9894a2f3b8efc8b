#include "process/PassPriority.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace tarnhalt {

void lowerPassThreadPriority()
{
    // On Linux the nice value belongs to each thread; PRIO_PROCESS with a
    // thread id reads and sets that thread's alone.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    // A program started nicer than this stays as nice.
    if (errno == 0 && current >= kPassNiceValue)
        return;
    ::setpriority(PRIO_PROCESS, thread, kPassNiceValue);
}

}  // namespace tarnhalt
