// What the running program costs while the user does nothing: the real
// `tarnhalt`, started as a user starts it, in a private session bus that
// starts no services, with temporary XDG folders, on the offscreen platform
// (no tray), with --background so that no window opens on its own.
//
// 1. Every window closed, alerts off: CPU time over 60 s (--seconds=N),
//    which should stay under 10 ms, the main thread's wake-ups, and whether
//    any sampling pass ran (the pass thread exists once one has).
// 2. The dashboard open (TARNHALT_SHOW_WINDOW=1) at a 2 s refresh: CPU per
//    minute and per pass, beside `top -d 2` over the same minute.
// 3. With --compare=OTHER: the dashboard of 2. alone, for this program and
//    OTHER (another build of it) in turn, --rounds=N times (3 unless told),
//    the order turning each round, so that the two are measured in the same
//    moments of a shared machine: resident memory and CPU beside top, each
//    as min / median / max over the rounds.
// Both measure from 11 s after start: the program looks for a tray for its
// first 10 s. CPU is the sum of field 1 of /proc/<pid>/task/*/schedstat (ns);
// /proc/<pid>/stat counts in 10 ms ticks. Resident memory from VmRSS.
#include "support/Figures.h"
#include "support/ProcStats.h"
#include "support/Scratch.h"
#include "support/SleepingChildren.h"
#include "support/Spawn.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnhalt;

namespace {

constexpr int kSettleSeconds = 11;
constexpr int kRefreshSeconds = 2;
const char kPassThread[] = "Thread (pooled)";

// A bus with no service files: nothing is started on the program's behalf
// (on a desktop the portal already runs; here it would only add processes).
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// What the scheduler counted for each thread, by thread id.
using Threads = std::map<pid_t, bench::ThreadTime>;

Threads threadsOf(pid_t pid)
{
    Threads threads;
    for (const bench::ThreadTime& t : bench::threadTimes(pid))
        threads[t.tid] = t;
    return threads;
}

// What thread `t` used since `before` was taken: ns on a CPU and wake-ups
// (all of it when the thread is new).
struct Used {
    std::uint64_t ns = 0;
    std::uint64_t slices = 0;
};

Used since(const Threads& before, const bench::ThreadTime& t)
{
    const auto was = before.find(t.tid);
    return was == before.end() ? Used{t.ns, t.slices} : Used{t.ns - was->second.ns, t.slices - was->second.slices};
}

struct Delta {
    std::uint64_t ns = 0;
    std::uint64_t passNs = 0;
    std::uint64_t mainNs = 0, mainSlices = 0;
};

Delta delta(pid_t pid, const Threads& before, const Threads& after)
{
    Delta d;
    for (const auto& [tid, t] : after) {
        const auto [ns, slices] = since(before, t);
        d.ns += ns;
        if (tid == pid) {
            d.mainNs = ns;
            d.mainSlices = slices;
        }
        if (t.name == kPassThread)
            d.passNs += ns;
    }
    return d;
}

// The program in its own session: a folder with its XDG folders, a private
// bus, its output in a log. Ended with SIGTERM, as a session ends it.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::string& folder, const std::string& busConfig,
                   const std::vector<std::string>& extraEnv)
        : log_(folder + "/program.log")
    {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq != std::string::npos)
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [name, dir] : bench::Scratch::xdgFolders(folder))
            env[name] = dir;
        env["QT_QPA_PLATFORM"] = "offscreen";
        for (const std::string& entry : extraEnv)
            env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
        std::vector<std::string> entries;
        for (const auto& [name, value] : env)
            entries.push_back(name + '=' + value);

        const int logFd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        runner_ = bench::spawn({"dbus-run-session", "--config-file=" + busConfig, "--", program, "--background"}, logFd,
                               entries, logFd);
        ::close(logFd);
        // The program is the session runner's child (beside the bus daemon).
        for (int i = 0; i < 500 && pid_ <= 0; ++i) {
            for (pid_t child : bench::childrenOf(runner_))
                if (bench::readLine("/proc/" + std::to_string(child) + "/comm") == "tarnhalt")
                    pid_ = child;
            if (pid_ <= 0)
                sleepSeconds(0.01);
        }
    }
    ~RunningProgram()
    {
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(runner_, nullptr, WNOHANG) == runner_)
                return;
            sleepSeconds(0.01);
        }
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
        bench::killAndReap(runner_);
    }

    pid_t pid() const { return pid_; }
    bool running() const
    {
        return pid_ > 0 && bench::processState(pid_) != 0 && bench::processState(pid_) != StateLetter::zombie;
    }
    void printLog() const
    {
        std::ifstream in(log_);
        std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }

private:
    std::string log_;
    pid_t runner_ = -1;
    pid_t pid_ = -1;
};

double ms(std::uint64_t ns)
{
    return static_cast<double>(ns) / 1e6;
}

bool idle(const std::string& program, const std::string& folder, const std::string& bus, int seconds)
{
    RunningProgram p(program, folder, bus, {});
    if (!p.running()) {
        p.printLog();
        return false;
    }
    sleepSeconds(kSettleSeconds);
    const Threads before = threadsOf(p.pid());
    const double ticksBefore = bench::processTicksMs(p.pid());
    const double rss = bench::residentMB(p.pid());
    std::uint64_t startup = 0;
    for (const auto& [tid, t] : before)
        startup += t.ns;
    // Looked at every second: a pool thread outlives its last pass by 30 s,
    // so one that came and went in the window is still seen, and its CPU
    // (gone from schedstat with it) shows as ticks.
    std::set<pid_t> passThreadsSeen;
    for (int i = 0; i < seconds; ++i) {
        sleepSeconds(1);
        for (const auto& [tid, t] : threadsOf(p.pid()))
            if (t.name == kPassThread)
                passThreadsSeen.insert(tid);
    }
    const Threads after = threadsOf(p.pid());
    const double ticks = bench::processTicksMs(p.pid()) - ticksBefore;
    if (!p.running()) {
        p.printLog();
        return false;
    }
    const Delta d = delta(p.pid(), before, after);

    std::printf("1. Every window closed, alerts off (--background, no tray), %d s from %d s after start (pid %d)\n",
                seconds, kSettleSeconds, static_cast<int>(p.pid()));
    std::printf("   CPU time: %.3f ms (schedstat, %zu threads); /proc/<pid>/stat ticks: %.0f ms\n", ms(d.ns),
                after.size(), ticks);
    for (const auto& [tid, t] : after) {
        const auto [ns, slices] = since(before, t);
        std::printf("     thread %-16s %.3f ms, %llu wake-ups\n", t.name.c_str(), ms(ns),
                    static_cast<unsigned long long>(slices));
    }
    std::printf("   sampling passes: %s\n",
                passThreadsSeen.empty() ? "none (no pass thread existed in any look)" : "RAN");
    std::printf("   a sampling timer at %d s would wake the main thread at least %d times; it woke %llu times\n",
                kRefreshSeconds, seconds / kRefreshSeconds, static_cast<unsigned long long>(d.mainSlices));
    std::printf("   start-up until settled: %.1f ms CPU; resident memory after start: %.1f MB\n", ms(startup), rss);
    std::printf("   targets: CPU <= 10 ms in 60 s: %s (%.3f ms per 60 s); resident < 60 MB: %s\n",
                ms(d.ns) * 60.0 / seconds <= 10.0 ? "met" : "NOT MET", ms(d.ns) * 60.0 / seconds,
                rss < 60.0 ? "met" : "NOT MET");
    return true;
}

// The processes on the machine, or those of one user.
int onMachine(std::optional<uid_t> user = std::nullopt)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        if (!std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])))
            continue;
        struct stat st {};
        n += !user || (::stat(entry.path().c_str(), &st) == 0 && st.st_uid == *user) ? 1 : 0;
    }
    return n;
}

// What one run of the open dashboard measured.
struct DashboardFigures {
    double rssStart = 0, rssEnd = 0;         // MB
    double perMinute = 0, topPerMinute = 0;  // ms of CPU
};

std::optional<DashboardFigures> dashboard(const std::string& program, const std::string& folder, const std::string& bus,
                                          int seconds)
{
    std::filesystem::create_directories(folder + "/config/Tarnhalt");
    std::ofstream(folder + "/config/Tarnhalt/Tarnhalt.conf")
        << "[General]\nrefreshSeconds=" << kRefreshSeconds << "\nalertsEnabled=false\n";
    RunningProgram p(program, folder, bus, {"TARNHALT_SHOW_WINDOW=1"});
    if (!p.running()) {
        p.printLog();
        return std::nullopt;
    }
    sleepSeconds(kSettleSeconds - 1);
    // top refreshes at the same rate, from a second before the minute.
    const int refreshes = seconds / kRefreshSeconds + 2;
    const pid_t top =
        bench::spawn({"top", "-b", "-d", std::to_string(kRefreshSeconds), "-n", std::to_string(refreshes)});
    sleepSeconds(1);
    const double rssStart = bench::residentMB(p.pid());
    const Threads before = threadsOf(p.pid());
    const std::uint64_t topBefore = bench::cpuNs(top);
    // The other work of the machine: each new process is read once by the
    // program's listing, and by top at every refresh.
    int started = 0;
    {
        std::set<pid_t> seen;
        for (pid_t pid : listAllPIDs(linuxPlatform().facts))
            seen.insert(pid);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            sleepSeconds(0.5);
            for (pid_t pid : listAllPIDs(linuxPlatform().facts))
                started += seen.insert(pid).second ? 1 : 0;
        }
    }
    const Threads after = threadsOf(p.pid());
    const std::uint64_t topAfter = bench::cpuNs(top);
    const double rssEnd = bench::residentMB(p.pid());
    bench::killAndReap(top);
    if (!p.running() || topAfter == 0) {
        p.printLog();
        return std::nullopt;
    }
    const Delta d = delta(p.pid(), before, after);
    const int due = seconds / kRefreshSeconds;
    const double perMinute = ms(d.ns) * 60.0 / seconds;
    const double topPerMinute = ms(topAfter - topBefore) * 60.0 / seconds;

    std::printf("\n2. The dashboard open at a %d s refresh, alerts off, %d s from %d s after start (pid %d)\n",
                kRefreshSeconds, seconds, kSettleSeconds, static_cast<int>(p.pid()));
    std::printf("   passes due: %d (one every %d s); processes started on the machine meanwhile (seen in looks "
                "every 0.5 s): %d\n",
                due, kRefreshSeconds, started);
    std::printf("   %-34s %10s %16s\n", "", "per minute", "per pass/refresh");
    std::printf("   %-34s %8.1f ms %13.2f ms\n", "Tarnhalt, CPU of every thread", perMinute, ms(d.ns) / due);
    std::printf("   %-34s %8.1f ms %13.2f ms\n", "  of it the pass thread", ms(d.passNs) * 60.0 / seconds,
                ms(d.passNs) / due);
    std::printf("   %-34s %8.1f ms %13.2f ms\n", "  of it the main thread", ms(d.mainNs) * 60.0 / seconds,
                ms(d.mainNs) / due);
    std::printf("   %-34s %8.1f ms %13.2f ms\n", "top -b -d 2, the same minute", topPerMinute, topPerMinute / due);
    std::printf("   Tarnhalt / top: %.2f\n", perMinute / topPerMinute);
    std::printf("   resident memory: %.1f MB after start, %.1f MB a minute later\n", rssStart, rssEnd);
    std::printf("   processes on the machine at the end: %d, %d of them the user's\n", onMachine(),
                onMachine(::getuid()));
    return DashboardFigures{rssStart, rssEnd, perMinute, topPerMinute};
}

// The open dashboard of two builds in turn, each round in the other order.
bool compare(const std::vector<std::string>& programs, const bench::Scratch& scratch, const std::string& bus,
             int seconds, int rounds)
{
    std::vector<std::vector<DashboardFigures>> runs(programs.size());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(r)) % programs.size();
            std::printf("\n--- round %d: %s\n", r + 1, programs[i].c_str());
            const auto figures = dashboard(
                programs[i], scratch.path("compare-" + std::to_string(r) + '-' + std::to_string(i)), bus, seconds);
            if (!figures)
                return false;
            runs[i].push_back(*figures);
            std::fflush(stdout);
        }
    }
    std::printf("\n3. The dashboard open, %d rounds, min / median / max\n", rounds);
    std::printf("   %-44s %-20s %-20s %-20s\n", "", "MB after start", "MB a minute later", "x top (CPU)");
    for (std::size_t i = 0; i < programs.size(); ++i) {
        std::vector<double> start, end, ratio;
        for (const DashboardFigures& f : runs[i]) {
            start.push_back(f.rssStart);
            end.push_back(f.rssEnd);
            ratio.push_back(f.perMinute / f.topPerMinute);
        }
        const auto text = [](const bench::Spread& r, const char* format) {
            char line[64];
            std::snprintf(line, sizeof line, format, r.min, r.median, r.max);
            return std::string(line);
        };
        std::printf("   %-44s %-20s %-20s %-20s\n", programs[i].c_str(),
                    text(bench::spread(start), "%.1f / %.1f / %.1f").c_str(),
                    text(bench::spread(end), "%.1f / %.1f / %.1f").c_str(),
                    text(bench::spread(ratio), "%.2f / %.2f / %.2f").c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = bench::intOption(argc, argv, "--seconds", 60);
    std::string program = TARNHALT_PROGRAM, other;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--program=", 0) == 0)
            program = argv[i] + 10;
        if (std::string(argv[i]).rfind("--compare=", 0) == 0)
            other = argv[i] + 10;
    }
    bench::Scratch scratch;
    // --machine=N: sleeping processes of the user, up to about N on the machine.
    const int machine = bench::intOption(argc, argv, "--machine", 0);
    test::SleepingChildren extra(std::max(0, machine - onMachine()));
    const std::string bus = scratch.path("session-bus.conf");
    std::ofstream(bus) << kBusConfig;
    std::printf("running %s as uid %d; %d s windows%s; %d processes on the machine\n\n", program.c_str(),
                static_cast<int>(::getuid()), seconds,
                seconds == 60 ? " (the default)" : " (a quick run: the figures to keep come from 60 s)", onMachine());
    std::fflush(stdout);
    if (!other.empty())
        return compare({program, other}, scratch, bus, seconds, bench::intOption(argc, argv, "--rounds", 3)) ? 0 : 1;
    if (!idle(program, scratch.path("idle"), bus, seconds))
        return 1;
    std::fflush(stdout);
    if (!dashboard(program, scratch.path("dashboard"), bus, seconds))
        return 1;
    return 0;
}
