#pragma once

#include <chrono>

namespace tarnhalt {

// A point in wall-clock time, to the microsecond.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

inline Timestamp now()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// Seconds from `from` to `to`, negative when the clock went back.
inline double secondsBetween(Timestamp from, Timestamp to)
{
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace tarnhalt
