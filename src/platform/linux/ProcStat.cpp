/*
 * Turns the text of stat and statm lines into numbers, and a state letter into the program's
 * status code. parseProcStat() cuts out the name first, then counts through the fields behind it
 * up to the start time. Both line parsers give nothing once a number they need is missing or
 * malformed.
 */
#include "platform/linux/ProcStat.h"

#include "process/ProcessRecords.h"

#include <algorithm>
#include <charconv>

namespace tarnhalt {
namespace {

// The whole of `s` must be the number: "12x", a leading space or a value too large for T all fail.
template <typename T>
bool parseNumber(std::string_view s, T& out)
{
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

std::optional<ProcStat> parseProcStat(std::string_view line)
{
    // The command name lies between the first "(" and the last ")".
    const size_t open = line.find('(');
    // Searching from the end copes with a ")" inside the name: "7 (a) b) S 1" gives the name "a)
    // b".
    const size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcStat out;
    // parseNumber() accepts no trailing space, so the one before "(" has to go.
    std::string_view pidText = line.substr(0, open);
    while (!pidText.empty() && pidText.back() == ' ')
        pidText.remove_suffix(1);
    if (!parseNumber(pidText, out.pid))
        return std::nullopt;
    out.comm = line.substr(open + 1, close - open - 1);

    // The fields after the name, separated by spaces.
    constexpr int kLast = static_cast<int>(StatField::startTime);
    const std::string_view rest = line.substr(close + 1);
    // Counting starts at the name, field 2, so the first token behind it becomes field 3, the
    // state.
    int field = static_cast<int>(StatField::comm);
    size_t pos = 0;
    while (field < kLast) {
        while (pos < rest.size() && rest[pos] == ' ')
            ++pos;
        size_t end = rest.find_first_of(" \n", pos);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::string_view token = rest.substr(pos, end - pos);
        // The text or its line ended before field 22.
        if (token.empty())
            return std::nullopt;
        ++field;
        bool ok = true;
        switch (static_cast<StatField>(field)) {
        case StatField::state: out.state = token.front(); break;
        case StatField::ppid: ok = parseNumber(token, out.ppid); break;
        case StatField::flags: ok = parseNumber(token, out.flags); break;
        case StatField::utime: ok = parseNumber(token, out.utime); break;
        case StatField::stime: ok = parseNumber(token, out.stime); break;
        case StatField::startTime: ok = parseNumber(token, out.startTime); break;
        // Fields the program does not use are counted but not checked.
        default: break;
        }
        if (!ok)
            return std::nullopt;
        pos = end;
    }
    return out;
}

std::optional<std::uint64_t> parseAnonymousPages(std::string_view statm)
{
    std::uint64_t numbers[3] = {};
    size_t pos = 0;
    for (std::uint64_t& n : numbers) {
        if (pos >= statm.size())
            return std::nullopt;
        // At the end of the text the search gives npos, which min() turns into the text's size.
        const size_t end = std::min(statm.find_first_of(" \n", pos), statm.size());
        if (end == pos || !parseNumber(statm.substr(pos, end - pos), n))
            return std::nullopt;
        // This may step past the end; the check at the top of the loop catches that if more
        // numbers are needed.
        pos = end + 1;
    }
    // "500 120 80" gives 120 - 80 = 40 pages.
    const std::uint64_t resident = numbers[1];
    const std::uint64_t shared = numbers[2];
    // Both are read apart from each other inside the kernel; a figure that
    // moved in between must not wrap around.
    return resident > shared ? resident - shared : 0;
}

std::int32_t statusOfState(char letter)
{
    switch (letter) {
    case StateLetter::running: return kStatusRunning;
    case StateLetter::sleeping: return kStatusSleeping;
    case StateLetter::diskWait: return kStatusDiskWait;
    case StateLetter::stopped: return kStatusStopped;
    case StateLetter::traced: return kStatusTraced;
    case StateLetter::zombie: return kStatusZombie;
    case StateLetter::dead: return kStatusDead;
    case StateLetter::idle: return kStatusIdle;
    default: return kStatusUnknown;
    }
}

}  // namespace tarnhalt
