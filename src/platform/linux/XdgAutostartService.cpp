#include "platform/linux/XdgAutostartService.h"

#include "core/AppIdentity.h"
#include "freeze/SupportDirectory.h"
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <glib.h>

#include <memory>

#include <unistd.h>

namespace tarnhalt {
namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* f) const { g_key_file_free(f); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

constexpr const char* kGroup = "Desktop Entry";

QString runningExecutable()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QString::fromLocal8Bit(buf, n) : QString();
}

std::optional<QString> stringKey(GKeyFile* file, const char* key)
{
    GError* error = nullptr;
    gchar* value = g_key_file_get_string(file, kGroup, key, &error);
    if (!value) {
        g_clear_error(&error);
        return std::nullopt;
    }
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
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
    if (executable_.isEmpty() || executable_.endsWith(QLatin1String(" (deleted)"))
        || !QFileInfo::exists(executable_))
        return notFound;
    KeyFile file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), QFile::encodeName(entryPath()).constData(), G_KEY_FILE_NONE,
                                   &error)) {
        g_clear_error(&error);
        return notRegistered;
    }
    auto boolKey = [&](const char* key) -> std::optional<bool> {
        GError* e = nullptr;
        const gboolean v = g_key_file_get_boolean(file.get(), kGroup, key, &e);
        if (e) {
            g_clear_error(&e);
            return std::nullopt;
        }
        return v != FALSE;
    };
    if (boolKey("Hidden").value_or(false) || !boolKey("X-GNOME-Autostart-enabled").value_or(true))
        return notRegistered;
    const auto exec = stringKey(file.get(), "Exec");
    if (!exec || execArguments(*exec).value(0) != executable_)
        return notRegistered;
    return enabled;
}

std::optional<QString> XdgAutostartService::registerItem()
{
    if (auto error = createFolder(folder_))
        return error;
    KeyFile file(g_key_file_new());
    g_key_file_set_string(file.get(), kGroup, "Type", "Application");
    g_key_file_set_string(file.get(), kGroup, "Name", "Tarnhalt");
    // set_string adds the key-file escaping on top of the Exec quoting.
    g_key_file_set_string(file.get(), kGroup, "Exec", quotedExec(executable_).toUtf8().constData());
    g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
    gsize length = 0;
    gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
    const QByteArray bytes(data, static_cast<qsizetype>(length));
    g_free(data);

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
