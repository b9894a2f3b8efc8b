#pragma once

namespace tarnhalt {

enum class InstanceLockOutcome {
    acquired,
    alreadyRunning,
    unavailable,
};

// Takes the single-instance lock on supportDirectory() + "instance.lock". The
// descriptor stays open for the life of the process, so the system releases
// the lock when the process ends, also after a crash.
InstanceLockOutcome acquireInstanceLock();

// The descriptor of the held lock, or -1 when this process holds none.
int instanceLockDescriptor();

}  // namespace tarnhalt
