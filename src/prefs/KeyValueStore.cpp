/*
 * Reads typed values out of a store whose entries may be native variants or text. The integer,
 * floating-point and boolean readers share numberOf(), so they agree on which words and types
 * count as numbers, and each substitutes zero or false when it finds none. The string and data
 * readers instead report nothing for a type they do not accept.
 */
#include "prefs/KeyValueStore.h"

#include <cmath>
#include <limits>

namespace tarnhalt {
namespace {

// A number from a stored value, or nothing when it is not one.
std::optional<double> numberOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString:
    // Words are tried before digits, ignoring case and surrounding spaces: " YES " gives 1, "2.5"
    // gives 2.5, and "on" or empty text gives nothing.
    case QMetaType::QByteArray: {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
            return 1.0;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
            return 0.0;
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? std::optional(d) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<QString> stringValue(const KeyValueStore& store, const QString& key)
{
    const auto v = store.value(key);
    if (!v || (v->typeId() != QMetaType::QString && v->typeId() != QMetaType::QByteArray))
        return std::nullopt;
    return v->toString();
}

qint64 integerValue(const KeyValueStore& store, const QString& key)
{
    const auto v = store.value(key);
    if (!v)
        return 0;
    // Whole integers first, so large values are not rounded through a double.
    bool ok = false;
    // Text such as "9007199254740993" parses exactly here, while a double would round it to
    // 9007199254740992. "7.9" and "true" fail and fall through to numberOf(), giving 7 and 1.
    const qint64 exact = v->toString().trimmed().toLongLong(&ok);
    if (ok)
        return exact;
    const auto d = numberOf(*v);
    if (!d || !std::isfinite(*d))
        return 0;
    // The largest qint64 has no exact double and rounds up to 2^63, so the test needs >= to catch
    // that value too. Casting an out-of-range double to an integer is undefined.
    if (*d >= static_cast<double>(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (*d <= static_cast<double>(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(*d);
}

double doubleValue(const KeyValueStore& store, const QString& key)
{
    const auto v = store.value(key);
    if (!v)
        return 0;
    return numberOf(*v).value_or(0.0);
}

bool boolValue(const KeyValueStore& store, const QString& key)
{
    const auto v = store.value(key);
    if (!v)
        return false;
    const auto d = numberOf(*v);
    return d && *d != 0.0;
}

std::optional<QByteArray> dataValue(const KeyValueStore& store, const QString& key)
{
    const auto v = store.value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QByteArray)
        return v->toByteArray();
    // A store that keeps text returns bytes as a string, so both forms are accepted and the string
    // is encoded as UTF-8.
    if (v->typeId() == QMetaType::QString)
        return v->toString().toUtf8();
    return std::nullopt;
}

}  // namespace tarnhalt
