// A small program that tests start as a real child process.
//
//   sleep            print "ready", then sleep until killed
//   burn             print "ready", then use the CPU until killed
//   identity PID     print "PID START_SECONDS START_MICROSECONDS PATH" for PID
//   lock             take the instance lock, print its outcome, then sleep
//                    (exit at once when it was not acquired)
//   lock-spawn       as lock, then start "PROGRAM sleep" in a session of its
//                    own and print its pid; the sleeper's output goes nowhere,
//                    so the pid is the only line after the outcome
//   freeze LEDGER SETTINGS PID:BUNDLE ...
//                    build a monitor model on that ledger and settings file,
//                    sample the applications given by pid and bundle folder,
//                    freeze each, print "frozen N" with the number of records,
//                    then sleep (a test kills it to stand for a crash)
//   window [KEY=VALUE ...]
//                    open a small X window on $DISPLAY (with _NET_WM_PID and
//                    WM_CLASS "tarnhalt-test", "TarnhaltTestWindow"), print
//                    "ready", then sleep. Options: pid=none (no _NET_WM_PID)
//                    or pid=N (a wrong one), class=INSTANCE/CLASS, gtk=ID
//                    (_GTK_APPLICATION_ID), kde=NAME (_KDE_NET_WM_DESKTOP_FILE),
//                    type=dock or type=desktop (_NET_WM_WINDOW_TYPE)
//   chain P ...      start the first P in mode "chain" with the other Ps as a
//                    child, which does the same with the rest; print "ready"
//                    and the pids of the chain from the top down, then sleep
//   launched FILE PROGRAM MODE
//                    become PROGRAM in MODE as if GIO had launched it from
//                    desktop file FILE (the variables name this very pid)
//   spawn P:M ...    start program P in mode M as a child, for each
//                    argument; print "ready" and their pids once they run,
//                    then sleep. M may carry arguments after commas
//                    ("memory,FILE,8")
//   tree W D         a tree of this program D levels deep below this one,
//                    W children to each process; print "ready" and the pids
//                    below, then sleep
//   fork-loop        print "ready", then start a child every millisecond
//                    that lives for 20 ms, until killed
//   in-cgroup PATH MODE ...
//                    print "waiting", wait until this process's cgroup is
//                    PATH (someone moves it there), then become MODE ...
//   memory FILE MB   map FILE shared and read all of it, write MB megabytes
//                    of memory of its own, print "ready", then sleep
#include "core/MonitorModel.h"
#include "freeze/InstanceLock.h"
#include "support/FakeServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"
#include "support/FreezeAllListed.h"
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnhalt;

namespace {

[[noreturn]] void sleepForever()
{
    for (;;)
        ::pause();
}

// A child started with its output on a pipe; it dies with this program.
struct Started {
    pid_t pid = -1;
    int out = -1;
};

Started startChild(const std::vector<const char*>& args)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::vector<char*> argv;
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// The child's first line, "ready" and its own list, as " PID LIST"; empty
// when it did not get ready.
std::string readyLine(const Started& child)
{
    std::string line;
    char ch;
    while (::read(child.out, &ch, 1) == 1 && ch != '\n')
        line += ch;
    ::close(child.out);
    if (child.pid < 0 || line.rfind("ready", 0) != 0)
        return {};
    return " " + std::to_string(child.pid) + line.substr(5);
}

void ready(const std::string& extra = {})
{
    std::printf("ready%s\n", extra.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "sleep") {
        ready();
        sleepForever();
    }
    if (mode == "burn") {
        ready();
        volatile unsigned long x = 0;
        for (;;)
            x = x + 1;
    }
    if (mode == "tree" && argc == 4) {
        const int width = std::atoi(argv[2]);
        const int depth = std::atoi(argv[3]);
        const std::string childDepth = std::to_string(depth - 1);
        // All children start side by side, then each is waited for.
        std::vector<Started> children;
        for (int i = 0; depth > 0 && i < width; ++i)
            children.push_back(startChild({argv[0], "tree", argv[2], childDepth.c_str()}));
        std::string below;
        for (const Started& child : children) {
            const std::string line = readyLine(child);
            if (line.empty())
                return 1;
            below += line;
        }
        ready(below);
        sleepForever();
    }
    if (mode == "fork-loop") {
        ready();
        for (;;) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::usleep(20000);
                ::_exit(0);
            }
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            ::usleep(1000);
        }
    }
    if (mode == "memory" && argc == 4) {
        const int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0)
            return 1;
        const size_t fileBytes = static_cast<size_t>(st.st_size);
        const auto* shared =
            static_cast<const volatile char*>(::mmap(nullptr, fileBytes, PROT_READ, MAP_SHARED, fd, 0));
        if (shared == MAP_FAILED)
            return 1;
        const long page = ::sysconf(_SC_PAGESIZE);
        char sum = 0;
        for (size_t i = 0; i < fileBytes; i += static_cast<size_t>(page))
            sum = static_cast<char>(sum + shared[i]);
        const size_t ownBytes = static_cast<size_t>(std::atoi(argv[3])) * 1000000;
        if (ownBytes > 0) {
            auto* own = static_cast<char*>(
                ::mmap(nullptr, ownBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            if (own == MAP_FAILED)
                return 1;
            for (size_t i = 0; i < ownBytes; i += static_cast<size_t>(page))
                own[i] = static_cast<char>(sum + 1);
        }
        ready();
        sleepForever();
    }
    if (mode == "identity" && argc == 3) {
        const int pid = std::atoi(argv[2]);
        auto p = readBasicProcess(pid, linuxPlatform().facts);
        auto path = readExecutablePath(pid, linuxPlatform().facts);
        if (!p || !path)
            return 1;
        std::printf("%d %llu %llu %s\n", p->pid, static_cast<unsigned long long>(p->startSeconds),
                    static_cast<unsigned long long>(p->startMicroseconds), path->toLocal8Bit().constData());
        return 0;
    }
    if (mode == "lock" || mode == "lock-spawn") {
        const char* names[] = {"acquired", "alreadyRunning", "unavailable"};
        const InstanceLockOutcome outcome = acquireInstanceLock();
        std::printf("%s\n", names[static_cast<int>(outcome)]);
        std::fflush(stdout);
        if (outcome != InstanceLockOutcome::acquired)
            return 0;
        if (mode == "lock-spawn") {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::setsid();  // outlives this process
                // Its "ready" must not race the pid on the shared pipe.
                const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
                if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0)
                    ::_exit(126);
                char* args[] = {argv[0], const_cast<char*>("sleep"), nullptr};
                ::execv(argv[0], args);
                ::_exit(127);
            }
            std::printf("%d\n", pid);
            std::fflush(stdout);
        }
        sleepForever();
    }
    if (mode == "freeze" && argc >= 5) {
        QCoreApplication app(argc, argv);
        const auto storeFile = makeSettingsStore(QString::fromLocal8Bit(argv[3]));
        KeyValueStore& store = *storeFile;
        AppSettings settings(store);
        settings.setAcknowledgedFreezeWarning(true);
        tarnhalt::test::StaticWorkspace workspace =
            tarnhalt::test::listedWorkspace(QCoreApplication::arguments().mid(4));
        MonitorServices services = MonitorServices::from(linuxPlatform());
        services.applyAppearance = [](AppearanceChoice) {};
        services.workspace = &workspace;
        services.makeLoginService = [] { return std::make_unique<tarnhalt::test::FakeLoginService>(); };
        MonitorModel model(settings, QString::fromLocal8Bit(argv[2]), services);
        tarnhalt::test::freezeAllListed(model);
        sleepForever();
    }
    if (mode == "window") {
        std::string pidOption, instance = "tarnhalt-test", windowClass = "TarnhaltTestWindow", gtkID, kdeFile,
                               windowType;
        for (int i = 2; i < argc; ++i) {
            const std::string option = argv[i];
            const size_t eq = option.find('=');
            const std::string key = option.substr(0, eq), value = eq == std::string::npos ? "" : option.substr(eq + 1);
            if (key == "pid")
                pidOption = value;
            else if (key == "class" && value.find('/') != std::string::npos) {
                instance = value.substr(0, value.find('/'));
                windowClass = value.substr(value.find('/') + 1);
            } else if (key == "gtk")
                gtkID = value;
            else if (key == "kde")
                kdeFile = value;
            else if (key == "type" && (value == "dock" || value == "desktop"))
                windowType = value == "dock" ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_DESKTOP";
            else
                return 2;
        }
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return 1;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 40, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        auto atom = [&](const char* name) {
            auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                            nullptr);
            const xcb_atom_t a = r ? r->atom : 0;
            std::free(r);
            return a;
        };
        if (pidOption != "none") {
            const uint32_t pid =
                pidOption.empty() ? static_cast<uint32_t>(::getpid()) : static_cast<uint32_t>(std::stoul(pidOption));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        const std::string wmClass = instance + '\0' + windowClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.data());
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        if (!gtkID.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_GTK_APPLICATION_ID"), utf8, 8,
                                static_cast<uint32_t>(gtkID.size()), gtkID.data());
        if (!kdeFile.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_KDE_NET_WM_DESKTOP_FILE"), utf8, 8,
                                static_cast<uint32_t>(kdeFile.size()), kdeFile.data());
        if (!windowType.empty()) {
            const xcb_atom_t type = atom(windowType.c_str());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        }
        xcb_map_window(c, w);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip: all is on screen
        ready();
        sleepForever();
    }
    if (mode == "launched" && argc == 5) {
        ::setenv("GIO_LAUNCHED_DESKTOP_FILE", argv[2], 1);
        ::setenv("GIO_LAUNCHED_DESKTOP_FILE_PID", std::to_string(::getpid()).c_str(), 1);
        char* args[] = {argv[3], argv[4], nullptr};
        ::execv(argv[3], args);
        return 127;
    }
    // exec-as ARGV0 PROGRAM ARGS...: runs PROGRAM under another argv[0].
    if (mode == "exec-as" && argc >= 4) {
        std::vector<char*> args{argv[2]};
        for (int i = 4; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(argv[3], args.data());
        return 127;
    }
    if (mode == "chain") {
        std::string pids;
        if (argc > 2) {
            int fds[2];
            if (::pipe(fds) != 0)
                return 1;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                ::dup2(fds[1], STDOUT_FILENO);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                std::vector<char*> args{argv[2], const_cast<char*>("chain")};
                for (int i = 3; i < argc; ++i)
                    args.push_back(argv[i]);
                args.push_back(nullptr);
                ::execv(argv[2], args.data());
                ::_exit(127);
            }
            ::close(fds[1]);
            // The child's one line: "ready" and the pids below it.
            std::string line;
            char ch;
            while (::read(fds[0], &ch, 1) == 1 && ch != '\n')
                line += ch;
            ::close(fds[0]);
            if (line.rfind("ready", 0) != 0)
                return 1;
            pids = " " + std::to_string(pid) + line.substr(5);
        }
        ready(pids);
        sleepForever();
    }
    if (mode == "in-cgroup" && argc >= 4) {
        std::printf("waiting\n");
        std::fflush(stdout);
        const std::string want = std::string("0::") + argv[2] + "\n";
        for (;;) {
            char text[4096] = {};
            const int fd = ::open("/proc/self/cgroup", O_RDONLY | O_CLOEXEC);
            const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
            if (fd >= 0)
                ::close(fd);
            if (n > 0 && std::strstr(text, want.c_str()))
                break;
            ::usleep(1000);
        }
        std::vector<char*> args{argv[0]};
        for (int i = 3; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(argv[0], args.data());
        return 127;
    }
    if (mode == "spawn") {
        // Children of a spawning helper die with it. They are all started
        // before any is waited for, so that a hundred start side by side.
        std::vector<std::pair<pid_t, int>> children;
        for (int i = 2; i < argc; ++i) {
            const std::string programAndMode = argv[i];
            const size_t colon = programAndMode.rfind(':');
            if (colon == std::string::npos)
                return 2;
            std::string program = programAndMode.substr(0, colon);
            std::vector<std::string> childArgs{program};
            std::string rest = programAndMode.substr(colon + 1);
            for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest = rest.substr(comma + 1))
                childArgs.push_back(rest.substr(0, comma));
            childArgs.push_back(rest);
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return 1;
            pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(fds[1], STDOUT_FILENO);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                std::vector<char*> args;
                for (std::string& a : childArgs)
                    args.push_back(a.data());
                args.push_back(nullptr);
                ::execv(program.c_str(), args.data());
                ::_exit(127);
            }
            ::close(fds[1]);
            if (pid < 0)
                return 1;
            children.emplace_back(pid, fds[0]);
        }
        std::string pids;
        for (const auto& [pid, out] : children) {
            char buf[64];
            (void)!::read(out, buf, sizeof buf);  // the child's "ready"
            ::close(out);
            pids += " " + std::to_string(pid);
        }
        ready(pids);
        sleepForever();
    }
    return 2;
}
