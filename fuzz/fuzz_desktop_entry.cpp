// Desktop entries: any installed package or the user may put any file in an
// applications folder. The key-file reading, the Exec line's words and the
// whole reading of an entry must take any bytes without crashing, and must
// never run what the entry names.
#include "FuzzSupport.h"
#include "NoPrograms.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/DesktopKeyFile.h"
#include "platform/linux/InterpreterScripts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

using namespace tarnhalt;
using tarnhalt::fuzz::check;

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString applications = dir.filePath(QStringLiteral("applications"));
    // Programs are looked up in an empty folder and one that does not exist.
    QString path = dir.filePath(QStringLiteral("bin")) + u':' + dir.filePath(QStringLiteral("missing"));
    QByteArray entryFile = QFile::encodeName(applications + QStringLiteral("/fuzz.desktop"));
};

Fixture* fixture = nullptr;

const char* const kInterpreters[] = {"python3", "perl", "ruby", "node", "sh", "bash", "gjs", "java", "lua5.4", "tclsh"};

void readExec(const QString& exec)
{
    const QStringList arguments = execArguments(exec);
    const QStringList command = execCommand(exec);
    if (arguments.isEmpty())
        check(command.isEmpty(), "a line without words runs nothing");
    const QString program = execProgram(exec, fixture->path);
    if (!program.isEmpty())
        check(!command.isEmpty() && program == command.first(), "the program is the command's first word");
    isInterpreter(command.value(0));
    for (const char* interpreter : kInterpreters) {
        const QString script = scriptArgument(QString::fromLatin1(interpreter), command.mid(1));
        check(script.isEmpty() || command.mid(1).contains(script), "the script is one of the arguments");
        scriptArgument(QString::fromLatin1(interpreter), arguments);
    }
}

void readKeyFile(const QByteArray& bytes)
{
    DesktopKeyFile file;
    if (!file.loadData(bytes))
        return;
    for (const char* key : {"Type", "Name", "Icon", "StartupWMClass", "Hidden", "NoDisplay"}) {
        file.string(key);
        file.localeString(key);
        file.boolean(key);
    }
    for (const char* key : {"Exec", "TryExec"})
        readExec(file.string(key).value_or(QString()));
}

// The index reads the file the way the program reads every entry.
void readEntryFile(const QByteArray& bytes)
{
    const int fd = ::open(fixture->entryFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "the fixture's entry file can be written");
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        check(n > 0, "the fixture's entry file can be written");
        done += n;
    }
    ::close(fd);
    DesktopEntryIndex index({fixture->applications});
    index.refresh();
    if (const DesktopEntry* entry = index.find(QStringLiteral("fuzz"))) {
        check(!entry->name.isEmpty(), "a listed entry has a name");
        check(!entry->hidden, "a listed entry is not hidden");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture = new Fixture;
    if (!fixture->dir.isValid() || !QDir().mkpath(fixture->applications) ||
        !QDir().mkpath(fixture->dir.filePath(QStringLiteral("bin"))))
        std::abort();
    // The index resolves programs against PATH.
    ::setenv("PATH", QFile::encodeName(fixture->path).constData(), 1);
    if (!fuzz::NoPrograms::install())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    readKeyFile(bytes);
    // The Exec parsing reached directly, without a valid key file around it.
    readExec(QString::fromUtf8(bytes));
    readEntryFile(bytes);
    check(fuzz::NoPrograms::takeAttempts() == 0, "reading a desktop entry runs no program");
    return 0;
}
