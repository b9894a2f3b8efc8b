#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace tarnhalt {

// A namespace of its own: moc gives every Q_NAMESPACE one meta-object.
namespace orders {
Q_NAMESPACE

// The dashboard's sort orders, in menu order. Each raw value is the
// enumerator's name.
enum class ApplicationOrder {
    memory,
    cpu,
    name,
};
Q_ENUM_NS(ApplicationOrder)

}  // namespace orders

using orders::ApplicationOrder;

inline constexpr std::array<ApplicationOrder, 3> kApplicationOrders{ApplicationOrder::memory, ApplicationOrder::cpu,
                                                                    ApplicationOrder::name};

inline QString rawValue(ApplicationOrder order)
{
    return QString::fromLatin1(QMetaEnum::fromType<ApplicationOrder>().valueToKey(static_cast<int>(order)));
}

inline std::optional<ApplicationOrder> applicationOrderFromRaw(const QString& raw)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<ApplicationOrder>().keyToValue(raw.toLatin1().constData(), &ok);
    // keyToValue also takes a scoped name ("ApplicationOrder::cpu"); a raw
    // value is the bare name only.
    if (!ok || rawValue(static_cast<ApplicationOrder>(value)) != raw)
        return std::nullopt;
    return static_cast<ApplicationOrder>(value);
}

}  // namespace tarnhalt
