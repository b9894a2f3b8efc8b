#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

typedef struct _GKeyFile GKeyFile;

namespace tarnhalt {

// The "Desktop Entry" group of a desktop or autostart file, read and written
// by GLib's key-file parser with the standard's escapes and locale matching.
class DesktopKeyFile {
public:
    DesktopKeyFile();
    ~DesktopKeyFile();

    // Desktop files are small; anything larger is not one.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

    // False when the file cannot be read or is not a key file with that
    // group. Only a regular file of at most kMaxBytes is read, and it is
    // opened without blocking: a FIFO or device, or a link to one, never
    // hangs the caller.
    bool load(const QString& path);
    // The same for bytes already read.
    bool loadData(const QByteArray& bytes);

    std::optional<QString> string(const char* key) const;
    // The value for the user's locale, or the plain one.
    std::optional<QString> localeString(const char* key) const;
    // A list such as "GNOME;XFCE;", without empty items.
    QStringList stringList(const char* key) const;
    // Nothing when the key is missing or not a boolean.
    std::optional<bool> boolean(const char* key) const;

    void setString(const char* key, const QString& value);
    void setBoolean(const char* key, bool value);
    QByteArray data() const;

private:
    struct Deleter {
        void operator()(GKeyFile* file) const;
    };
    std::unique_ptr<GKeyFile, Deleter> file_;
};

}  // namespace tarnhalt
