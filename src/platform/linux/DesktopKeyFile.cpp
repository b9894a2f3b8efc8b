/*
 * Wraps one GKeyFile and confines every access to a single group. load() passes a bounded read to
 * loadData(), and the getters, setters and data() then all work on that same parsed object. GLib's
 * errors are freed here and reach callers only as false, an empty optional or an empty list.
 */
#include "platform/linux/DesktopKeyFile.h"

#include "base/RegularFile.h"

#include <glib.h>

namespace tarnhalt {
namespace {

constexpr const char* kGroup = "Desktop Entry";

// Takes ownership of both pointers. A null value means failure; a key that is present but empty
// gives an empty string, not nullopt.
std::optional<QString> taken(gchar* value, GError* error)
{
    g_clear_error(&error);
    if (!value)
        return std::nullopt;
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

}  // namespace

void DesktopKeyFile::Deleter::operator()(GKeyFile* file) const
{
    g_key_file_free(file);
}

DesktopKeyFile::DesktopKeyFile() : file_(g_key_file_new()) {}

DesktopKeyFile::~DesktopKeyFile() = default;

bool DesktopKeyFile::load(const QString& path)
{
    // GLib's own file loading opens with a plain blocking open().
    const RegularFileRead read = readRegularFile(path, kMaxBytes);
    return read.ok() && loadData(read.bytes);
}

bool DesktopKeyFile::loadData(const QByteArray& bytes)
{
    GError* error = nullptr;
    // With G_KEY_FILE_NONE, GLib drops comments and translations for other languages, so data()
    // after a load does not return them.
    if (!g_key_file_load_from_data(file_.get(), bytes.constData(), static_cast<gsize>(bytes.size()), G_KEY_FILE_NONE,
                                   &error)) {
        g_clear_error(&error);
        return false;
    }
    // A key file with only other groups parses, yet is refused here.
    return g_key_file_has_group(file_.get(), kGroup);
}

std::optional<QString> DesktopKeyFile::string(const char* key) const
{
    GError* error = nullptr;
    gchar* value = g_key_file_get_string(file_.get(), kGroup, key, &error);
    return taken(value, error);
}

std::optional<QString> DesktopKeyFile::localeString(const char* key) const
{
    GError* error = nullptr;
    gchar* value = g_key_file_get_locale_string(file_.get(), kGroup, key, nullptr, &error);
    return taken(value, error);
}

QStringList DesktopKeyFile::stringList(const char* key) const
{
    GError* error = nullptr;
    gsize length = 0;
    gchar** values = g_key_file_get_string_list(file_.get(), kGroup, key, &length, &error);
    g_clear_error(&error);
    QStringList list;
    // A missing key leaves values null, which this loop and g_strfreev() both accept.
    // "GNOME;;XFCE;" yields two items.
    for (gsize i = 0; values && i < length; ++i)
        if (values[i][0] != '\0')
            list.append(QString::fromUtf8(values[i]));
    g_strfreev(values);
    return list;
}

std::optional<bool> DesktopKeyFile::boolean(const char* key) const
{
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file_.get(), kGroup, key, &error);
    // FALSE is returned both for a false value and on failure; only the error tells them apart.
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return value != FALSE;
}

void DesktopKeyFile::setString(const char* key, const QString& value)
{
    // The key-file escaping (of "\" and line breaks) is added here.
    g_key_file_set_string(file_.get(), kGroup, key, value.toUtf8().constData());
}

void DesktopKeyFile::setBoolean(const char* key, bool value)
{
    g_key_file_set_boolean(file_.get(), kGroup, key, value ? TRUE : FALSE);
}

QByteArray DesktopKeyFile::data() const
{
    gsize length = 0;
    gchar* text = g_key_file_to_data(file_.get(), &length, nullptr);
    // The length is passed on and the bytes are copied, so GLib's buffer can be freed before
    // returning.
    QByteArray bytes(text, static_cast<qsizetype>(length));
    g_free(text);
    return bytes;
}

}  // namespace tarnhalt
