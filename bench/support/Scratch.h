#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhalt::bench {

// A benchmark's own corner of the machine: a temporary folder holding its
// home and XDG folders, which the environment then names, with no display
// and no session bus. Tarnhalt never pauses root's processes, and on a
// desktop most processes are the user's: started as root, the benchmark
// becomes "nobody" first. Make it before anything reads the environment or
// starts a process.
class Scratch {
public:
    static constexpr uid_t kNobody = 65534;

    Scratch()
    {
        char pattern[] = "/tmp/tarnhalt-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            fail("cannot make a temporary folder");
        root_ = pattern;
        if (::getuid() == 0) {
            if (::chown(root_.c_str(), kNobody, kNobody) != 0 || ::chmod(root_.c_str(), 0755) != 0)
                fail("cannot hand the temporary folder to nobody");
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                fail("cannot become nobody");
            // A change of user makes a process non-dumpable, which hides its
            // owner from the process table.
            ::prctl(PR_SET_DUMPABLE, 1);
        }
        for (const auto& [name, dir] : xdgFolders(root_))
            ::setenv(name.c_str(), dir.c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string path(const std::string& relative) const { return root_ + '/' + relative; }

    // Makes home, config, data, cache, state and runtime folders under
    // `folder`: each environment variable with the folder it names.
    static std::vector<std::pair<std::string, std::string>> xdgFolders(const std::string& folder)
    {
        std::vector<std::pair<std::string, std::string>> vars;
        const std::pair<const char*, const char*> names[] = {{"HOME", "home"},
                                                             {"XDG_CONFIG_HOME", "config"},
                                                             {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_STATE_HOME", "state"},
                                                             {"XDG_RUNTIME_DIR", "run"}};
        for (const auto& [name, sub] : names) {
            const std::string dir = folder + '/' + sub;
            std::filesystem::create_directories(dir);
            ::chmod(dir.c_str(), 0700);
            vars.emplace_back(name, dir);
        }
        return vars;
    }

private:
    [[noreturn]] static void fail(const char* what)
    {
        std::fprintf(stderr, "bench: %s\n", what);
        std::exit(1);
    }

    std::string root_;
};

}  // namespace tarnhalt::bench
