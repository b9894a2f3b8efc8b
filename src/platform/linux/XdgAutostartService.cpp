#include "platform/linux/XdgAutostartService.h"

#include "base/AppIdentity.h"
#include "base/RegularFile.h"
#include "base/SupportDirectory.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/DesktopKeyFile.h"
#include "process/ProcessFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <glib.h>

#include <memory>

namespace tarnhalt {
namespace {

// The login session starts the program with this, so it opens to its tray
// icon alone.
const QString kBackground = QStringLiteral("--background");

// An autostart entry is a few hundred bytes.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

QString runningExecutable(const ProcessFacts& facts)
{
    return facts.executablePath(facts.ownPID()).value_or(QString());
}

// Why `path` cannot stand in an autostart entry's Exec, or nothing.
std::optional<QString> unusableProgram(const QString& path)
{
    // The path is the process facts' one, without the kernel's mark for a
    // deleted or replaced file: such a file is missing, or is another one.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo(path).isFile())
        return QStringLiteral("Tarnhalt could not find its own program file.");
    // Control characters have no place in an entry's values; escaped, they
    // would still be read differently by different sessions.
    for (QChar c : path)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The path of Tarnhalt's program file contains control characters.");
    return std::nullopt;
}

// Whether an entry's text is switched on and runs exactly `arguments`.
bool entryRuns(const QByteArray& text, const QStringList& arguments)
{
    constexpr const char* group = "Desktop Entry";
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), &g_key_file_free);
    if (!g_key_file_load_from_data(file.get(), text.constData(), static_cast<gsize>(text.size()), G_KEY_FILE_NONE,
                                   nullptr) ||
        !g_key_file_has_group(file.get(), group))
        return false;
    // A key that is missing or not a boolean reads as its default.
    auto flag = [&](const char* key, bool otherwise) {
        GError* error = nullptr;
        const bool value = g_key_file_get_boolean(file.get(), group, key, &error) != FALSE;
        if (!error)
            return value;
        g_clear_error(&error);
        return otherwise;
    };
    if (flag("Hidden", false) || !flag("X-GNOME-Autostart-enabled", true))
        return false;
    gchar* exec = g_key_file_get_string(file.get(), group, "Exec", nullptr);
    if (!exec)
        return false;
    const QString value = QString::fromUtf8(exec);
    g_free(exec);
    return execArguments(value) == arguments;
}

}  // namespace

QString quotedExec(const QString& path)
{
    QString quoted;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

XdgAutostartService::XdgAutostartService(const ProcessFacts& facts)
    : XdgAutostartService(
          QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("autostart"),
          ownBundleID(), runningExecutable(facts))
{
}

XdgAutostartService::XdgAutostartService(const QString& autostartFolder, const QString& desktopFileID,
                                         const QString& executablePath)
    : folder_(autostartFolder), desktopFileID_(desktopFileID), executable_(executablePath)
{
}

QString XdgAutostartService::entryPath() const
{
    return QDir(folder_).filePath(desktopFileID_ + QStringLiteral(".desktop"));
}

LoginItemService::Status XdgAutostartService::status() const
{
    if (unusableProgram(executable_))
        return Status::notFound;
    // Read without blocking, so a FIFO or device in the entry's place cannot
    // hang the settings window.
    const RegularFileRead entry = readRegularFile(entryPath(), kMaxEntryBytes);
    if (!entry.ok() || !entryRuns(entry.bytes, {executable_, kBackground}))
        return Status::notRegistered;
    return Status::enabled;
}

std::optional<QString> XdgAutostartService::registerItem()
{
    if (auto unusable = unusableProgram(executable_))
        return unusable;
    if (auto error = createFolder(folder_))
        return error;
    DesktopKeyFile file;
    file.setString("Type", QStringLiteral("Application"));
    file.setString("Name", QStringLiteral("Tarnhalt"));
    // The key-file escaping goes on top of the Exec quoting.
    file.setString("Exec", quotedExec(executable_) + u' ' + kBackground);
    file.setBoolean("X-GNOME-Autostart-enabled", true);
    const QByteArray bytes = file.data();

    QSaveFile out(entryPath());
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return out.errorString();
    return std::nullopt;
}

std::optional<QString> XdgAutostartService::unregisterItem()
{
    QFile entry(entryPath());
    if (!entry.exists())
        return std::nullopt;
    if (!entry.remove())
        return entry.errorString();
    return std::nullopt;
}

}  // namespace tarnhalt
