#pragma once

#include "support/Spawn.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarnhalt::bench {

// Stand-in applications the real workspace lists: the stand-in program
// copied into a folder of its own, as an installed application has, and a
// desktop entry in $XDG_DATA_HOME/applications that starts it. Each one
// started is a main process with helpers; all are killed at the end.
class StandInApps {
public:
    // Writes the entry, `id`.desktop; `folder` is where the program is installed.
    StandInApps(const std::string& folder, const std::string& id, const std::string& name)
    {
        std::filesystem::create_directories(folder);
        program_ = folder + "/bench-app";
        std::filesystem::copy_file(TARNHALT_BENCH_APP, program_, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(program_, std::filesystem::perms(0755));
        const char* data = std::getenv("XDG_DATA_HOME");
        const std::string apps = std::string(data ? data : "/tmp") + "/applications";
        std::filesystem::create_directories(apps);
        std::ofstream(apps + '/' + id + ".desktop") << "[Desktop Entry]\nType=Application\nName=" << name
                                                    << "\nExec=" << program_ << " %U\nIcon=application-x-executable\n";
    }
    ~StandInApps()
    {
        for (pid_t pid : started_)
            killAndReap(pid);
    }
    StandInApps(const StandInApps&) = delete;
    StandInApps& operator=(const StandInApps&) = delete;

    // The installed program, which the entry starts.
    const std::string& program() const { return program_; }

    // Starts one with `helpers` helpers and returns its main pid once every
    // helper exists; -1 when it could not start.
    pid_t start(int helpers)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        const pid_t pid = spawn({program_, std::to_string(helpers), std::to_string(::getpid())}, fds[1]);
        ::close(fds[1]);
        char ready = 0;
        const bool ok = pid > 0 && ::read(fds[0], &ready, 1) == 1;
        ::close(fds[0]);
        if (pid > 0)
            started_.push_back(pid);
        return ok ? pid : -1;
    }

    void stop(pid_t pid)
    {
        killAndReap(pid);
        std::erase(started_, pid);
    }

private:
    std::string program_;
    std::vector<pid_t> started_;
};

}  // namespace tarnhalt::bench
