#pragma once

#include <cstdint>
#include <memory>

namespace tarnhalt {

// A hold on one process: signals sent through it reach the process that held
// the pid when it was opened, or nobody, never a later holder of the pid.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    // 0 on success, otherwise the errno (ESRCH: the process has ended).
    virtual int send(int signal) = 0;
};

// Opens handles on processes.
class Signaller {
public:
    virtual ~Signaller() = default;
    // A handle on the process holding `pid` now, or nothing with `error` set
    // (ESRCH: no such process).
    virtual std::unique_ptr<ProcessHandle> open(std::int32_t pid, int& error) const = 0;
};

}  // namespace tarnhalt
