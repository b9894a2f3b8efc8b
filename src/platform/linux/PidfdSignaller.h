#pragma once

#include "freeze/Signaller.h"

namespace tarnhalt {

// Signals through pidfds, so a pid reused between the identity check and
// the signal can never receive it. Kernels without pidfds (ENOSYS) fall back
// to kill().
class PidfdSignaller final : public Signaller {
public:
    std::unique_ptr<ProcessHandle> open(std::int32_t pid, int& error) const override;
};

}  // namespace tarnhalt
