#pragma once

#include <QMetaEnum>
#include <QString>

#include <optional>

namespace tarnhalt {

// The names of an enum that moc knows (Q_ENUM in a Q_GADGET or Q_OBJECT, or
// Q_ENUM_NS), for enums whose stored or printed text is the enumerator's own
// name. A namespace may hold only one Q_NAMESPACE, so an enum at namespace
// level lives in a small gadget and is re-exported with `using`.

// The enumerator's name; empty for a value that names no enumerator.
template <typename E>
QString enumName(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// The enumerator named exactly `name`. Unlike QMetaEnum::keyToValue this
// takes no scoped name ("Kind::cpu") and never stops at a NUL character.
template <typename E>
std::optional<E> enumFromName(const QString& name)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (name == QLatin1String(meta.key(i)))
            return static_cast<E>(meta.value(i));
    }
    return std::nullopt;
}

}  // namespace tarnhalt
