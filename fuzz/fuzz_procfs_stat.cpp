// The procfs readers over a proc folder of the fuzzer's own: a process
// chooses its own command name, which sits in the middle of its stat line,
// and the readers must hold for whatever the kernel of tomorrow writes. The
// bytes are, in turn, one process's stat file, another's status file,
// another's statm file and the target of another's exe link.
#include "FuzzSupport.h"

#include "platform/linux/ProcfsProcessFacts.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using tarnhalt::fuzz::check;

namespace {

constexpr std::int32_t kStatPID = 4242;
constexpr std::int32_t kStatusPID = 4243;
constexpr std::int32_t kStatmPID = 4244;
constexpr std::int32_t kExePID = 4245;

struct Fixture {
    QTemporaryDir dir;
    QByteArray root = QFile::encodeName(dir.path());
};

Fixture* fixture = nullptr;

QByteArray fileOf(std::int32_t pid, const char* name)
{
    return fixture->root + '/' + QByteArray::number(pid) + '/' + name;
}

void write(std::int32_t pid, const char* name, const QByteArray& bytes)
{
    const int fd = ::open(fileOf(pid, name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "the fixture's files can be written");
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        check(n > 0, "the fixture's files can be written");
        done += n;
    }
    ::close(fd);
}

// A valid stat line for `pid`: a sleeping user process.
QByteArray statLine(std::int32_t pid)
{
    return QByteArray::number(pid) +
           " (app) S 1 4242 4242 0 -1 4194560 120 0 0 0 7 3 0 0 20 0 1 0 5120 10485760 300 18446744073709551615 1 1 0 "
           "0 0 0 0 4096 0 0 0 0 17 2 0 0 0 0 0\n";
}

const QByteArray kStatus = "Name:\tapp\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4242\nPid:\t4242\nPPid:\t1\n"
                           "Uid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\n";
const QByteArray kStatm = "2560 300 200 10 0 150 0\n";

void readAll(const ProcfsProcessFacts& facts, std::int32_t pid)
{
    if (const auto p = facts.basicProcess(pid))
        check(p->pid == pid, "the facts read are the facts of that pid");
    facts.usage(pid);
    if (const auto path = facts.executablePath(pid))
        check(!path->isEmpty(), "an executable path is never empty");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture = new Fixture;
    if (!fixture->dir.isValid())
        std::abort();
    for (std::int32_t pid : {kStatPID, kStatusPID, kStatmPID, kExePID}) {
        if (::mkdir((fixture->root + '/' + QByteArray::number(pid)).constData(), 0755) != 0)
            std::abort();
        write(pid, "stat", statLine(pid));
        write(pid, "status", kStatus);
        write(pid, "statm", kStatm);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    write(kStatPID, "stat", bytes);
    // "status" is read for a process whose files root owns (a non-dumpable
    // one), which these are when the fuzzer runs as root.
    write(kStatusPID, "status", bytes);
    write(kStatmPID, "statm", bytes);
    const QByteArray exe = fileOf(kExePID, "exe");
    ::unlink(exe.constData());
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray target = nul >= 0 ? bytes.left(nul) : bytes;
    if (!target.isEmpty())
        ::symlink(target.constData(), exe.constData());

    const ProcfsProcessFacts facts(QFile::decodeName(fixture->root));
    for (std::int32_t pid : {kStatPID, kStatusPID, kStatmPID, kExePID})
        readAll(facts, pid);
    return 0;
}
