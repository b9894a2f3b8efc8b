#pragma once

#include <QString>

#include <sys/types.h>

namespace tarnhalt::test {

inline constexpr uid_t kNobody = 65534;

// Tarnhalt refuses to pause root's processes, so tests that freeze real
// processes cannot run as root: when run as root, switches this process to
// "nobody" for good, with a copy of the test helper it can run and a home
// of its own, in the folder returned (to be removed at the end). Empty, and
// nothing changed, when not root.
QString dropRootToNobody();

}  // namespace tarnhalt::test
