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
//                    then sleep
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
#include <sys/prctl.h>
#include <unistd.h>

using namespace tarnhalt;

namespace {

[[noreturn]] void sleepForever()
{
    for (;;)
        ::pause();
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
            std::string childMode = programAndMode.substr(colon + 1);
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return 1;
            pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(fds[1], STDOUT_FILENO);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                char* args[] = {program.data(), childMode.data(), nullptr};
                ::execv(program.c_str(), args);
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
