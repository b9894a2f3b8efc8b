/*
 * Derives candidate application IDs from systemd unit names. appIDsFromCgroupPath() offers the
 * parts of a path, deepest first, to appIDsFromUnitName(), which splits a name at its dashes,
 * drops what the kind of unit adds and decodes escapes last. Snap scopes are matched by a pattern
 * of their own.
 */
#include "platform/linux/CgroupAppID.h"

#include <QRegularExpression>

namespace tarnhalt {
namespace {

// Empty both when the suffix is missing and when nothing stands before it, so a bare ".scope"
// counts as no match.
QString stripSuffix(const QString& name, QLatin1String suffix)
{
    return name.endsWith(suffix) ? name.chopped(suffix.size()) : QString();
}

QStringList snapAppIDs(const QString& unit)
{
    // snap.<name>.<app>-<uuid>.scope
    static const QRegularExpression pattern(QStringLiteral(
        R"(^snap\.([^.]+)\.(.+?)(?:-[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}|-[^-]+)\.scope$)"));
    // The application part is matched lazily, so it ends before a whole uuid rather than inside
    // it. With a plain last part, snap.foo.bar-baz-12.scope gives foo_bar-baz.
    const auto m = pattern.match(unit);
    if (!m.hasMatch())
        return {};
    return {unescapeUnitName(m.captured(1)) + u'_' + unescapeUnitName(m.captured(2))};
}

}  // namespace

QString unescapeUnitName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Neighbouring escapes are collected before decoding, since one UTF-8 character can span
    // several: \xc3\xa9 is a single letter.
    QByteArray bytes;
    auto flush = [&] {
        if (!bytes.isEmpty()) {
            out += QString::fromUtf8(bytes);
            bytes.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\\' && i + 3 < text.size() && text.at(i + 1) == u'x') {
            bool ok = false;
            const int value = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        flush();
        out += text.at(i);
    }
    flush();
    return out;
}

QStringList appIDsFromUnitName(const QString& unit)
{
    // This has to come before the split at dashes, where the first token would be
    // snap.<name>.<app> and match no known prefix.
    if (unit.startsWith(QLatin1String("snap.")))
        return snapAppIDs(unit);

    enum class Kind { scope, service, slice } kind;
    QString base;
    if (!(base = stripSuffix(unit, QLatin1String(".scope"))).isEmpty())
        kind = Kind::scope;
    else if (!(base = stripSuffix(unit, QLatin1String(".service"))).isEmpty())
        kind = Kind::service;
    else if (!(base = stripSuffix(unit, QLatin1String(".slice"))).isEmpty())
        kind = Kind::slice;
    else
        return {};

    // Escaped dashes (\x2d) stay inside their token.
    QStringList tokens = base.split(u'-');
    const QString prefix = tokens.takeFirst();
    const bool app = prefix == QLatin1String("app") || prefix == QLatin1String("apps");
    if (!app && prefix != QLatin1String("flatpak") && prefix != QLatin1String("dbus"))
        return {};

    if (kind == Kind::scope) {
        if (tokens.size() < 2)
            return {};
        tokens.removeLast();  // the random part
    } else if (kind == Kind::service) {
        if (tokens.isEmpty())
            return {};
        QString& last = tokens.last();
        const qsizetype at = last.indexOf(u'@');
        if (at >= 0)
            last.truncate(at);
    } else {
        if (!app || tokens.size() != 1)
            return {};
    }
    for (const QString& t : tokens)
        if (t.isEmpty())
            return {};

    // app-gnome-org.foo.Bar-123.scope arrives here as gnome and org.foo.Bar, and gives
    // org.foo.Bar, then gnome-org.foo.Bar in case the first token is part of the ID.
    QStringList ids;
    if (prefix == QLatin1String("dbus")) {
        // dbus-<bus name>-<appid>
        if (tokens.size() < 2)
            return {};
        ids << tokens.mid(1).join(u'-');
    } else if (app && tokens.size() >= 2) {
        // The first token is the launcher (gnome, kde, flatpak, ...).
        ids << tokens.mid(1).join(u'-') << tokens.join(u'-');
    } else {
        ids << tokens.join(u'-');
    }
    for (QString& id : ids)
        id = unescapeUnitName(id);
    ids.removeAll(QString());
    return ids;
}

QStringList appIDsFromCgroupPath(const QString& path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // Parts that are no unit are passed over: in app-foo-1.scope/child the child gives nothing and
    // the scope above it gives foo.
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        const QStringList ids = appIDsFromUnitName(*it);
        if (!ids.isEmpty())
            return ids;
        if (it->endsWith(QLatin1String(".scope")))
            return {};
    }
    return {};
}

}  // namespace tarnhalt
