#include "platform/linux/XdgAutostartService.h"

#include "base/AppIdentity.h"
#include "base/SupportDirectory.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopKeyFile.h"
#include "process/ProcessFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tarnhalt {
namespace {

QString runningExecutable()
{
    const ProcessFacts& facts = systemProcessFacts();
    return facts.executablePath(facts.ownPID()).value_or(QString());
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

XdgAutostartService::XdgAutostartService()
    : XdgAutostartService(
          QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("autostart"),
          ownBundleID(), runningExecutable())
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

int XdgAutostartService::status() const
{
    // The kernel marks an executable that was deleted or replaced since launch.
    if (executable_.isEmpty() || executable_.endsWith(QLatin1String(" (deleted)")) || !QFileInfo::exists(executable_))
        return notFound;
    DesktopKeyFile file;
    if (!file.load(entryPath()))
        return notRegistered;
    if (file.boolean("Hidden").value_or(false) || !file.boolean("X-GNOME-Autostart-enabled").value_or(true))
        return notRegistered;
    const auto exec = file.string("Exec");
    if (!exec || execArguments(*exec).value(0) != executable_)
        return notRegistered;
    return enabled;
}

std::optional<QString> XdgAutostartService::registerItem()
{
    if (auto error = createFolder(folder_))
        return error;
    DesktopKeyFile file;
    file.setString("Type", QStringLiteral("Application"));
    file.setString("Name", QStringLiteral("Tarnhalt"));
    // The key-file escaping goes on top of the Exec quoting.
    file.setString("Exec", quotedExec(executable_));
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
