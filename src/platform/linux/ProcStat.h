#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnhalt {

// The fields of /proc/<pid>/stat the program reads, by their number in
// proc(5), counted from 1.
enum class StatField : int {
    pid = 1,         // process id
    comm = 2,        // short command name in parentheses; it may hold spaces and ")"
    state = 3,       // run-state letter, one of `StateLetter`
    ppid = 4,        // parent's process id
    flags = 9,       // the kernel's PF_* flags
    utime = 14,      // CPU time in user mode, clock ticks
    stime = 15,      // CPU time in the kernel, clock ticks
    startTime = 22,  // start, clock ticks after boot
};

// The run-state letters of field 3.
namespace StateLetter {
inline constexpr char running = 'R';   // running or ready to run
inline constexpr char sleeping = 'S';  // waiting, wakes for a signal
inline constexpr char diskWait = 'D';  // waiting in the kernel, deaf to signals
inline constexpr char stopped = 'T';   // stopped by a signal
inline constexpr char traced = 't';    // stopped by a tracer
inline constexpr char zombie = 'Z';    // ended, not yet reaped
inline constexpr char dead = 'X';      // ended, being torn down
inline constexpr char idle = 'I';      // an idle kernel thread
}  // namespace StateLetter

// PF_KTHREAD in field 9: a kernel thread.
inline constexpr std::uint64_t kKernelThreadFlag = 0x00200000;

// The fields of one stat line the program uses; `comm` points into the line.
struct ProcStat {
    std::int32_t pid = 0;
    std::string_view comm;
    char state = '?';
    std::int32_t ppid = 0;
    std::uint64_t flags = 0;
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    std::uint64_t startTime = 0;
};

// Nothing when the line is cut short or a field the program uses is not a
// number.
std::optional<ProcStat> parseProcStat(std::string_view line);

// The resident pages of a process that are its own: resident minus shared,
// the second and third numbers of a statm line ("size resident shared text
// lib data dt"). Shared counts the file-backed and shared-memory pages, so
// what remains is the anonymous memory.
std::optional<std::uint64_t> parseAnonymousPages(std::string_view statm);

// The `BasicProcess::status` of a state letter.
std::int32_t statusOfState(char letter);

}  // namespace tarnhalt
