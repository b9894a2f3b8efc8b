#pragma once

namespace tarnhalt {

// The nice value of the thread that runs a sampling pass.
inline constexpr int kPassNiceValue = 10;

// Lowers the calling thread, and only it, to kPassNiceValue (never raising a
// thread that is already nicer), so that reading hundreds of processes yields
// to the user's own work. QThread::LowPriority changes nothing under Linux's
// normal scheduler; the nice value does. Failure leaves the thread as it was.
void lowerPassThreadPriority();

}  // namespace tarnhalt
