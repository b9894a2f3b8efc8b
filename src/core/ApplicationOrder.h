#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tarnhalt {

// The dashboard's sort orders, in menu order.
enum class ApplicationOrder {
    memory,
    cpu,
    name,
};

inline constexpr std::array<ApplicationOrder, 3> kApplicationOrders{ApplicationOrder::memory, ApplicationOrder::cpu,
                                                                    ApplicationOrder::name};

inline QString rawValue(ApplicationOrder order)
{
    switch (order) {
    case ApplicationOrder::memory: return QStringLiteral("memory");
    case ApplicationOrder::cpu: return QStringLiteral("cpu");
    case ApplicationOrder::name: return QStringLiteral("name");
    }
    return {};
}

inline std::optional<ApplicationOrder> applicationOrderFromRaw(const QString& raw)
{
    for (ApplicationOrder o : kApplicationOrders)
        if (rawValue(o) == raw)
            return o;
    return std::nullopt;
}

}  // namespace tarnhalt
