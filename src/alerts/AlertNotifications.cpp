#include "alerts/AlertNotifications.h"

#include "prefs/AppSettings.h"

#include <cmath>
#include <limits>

namespace tarnhalt {

AlertPreferences alertPreferences(const AppSettings& settings)
{
    return {settings.alertsEnabled(), settings.cpuThreshold(), settings.memoryThresholdGB(),
            settings.cooldownMinutes()};
}

std::optional<std::uint64_t> memoryThresholdBytes(double gigabytes)
{
    const double bytes = gigabytes * 1e9;
    // 2^64 is exact as a double; anything from there up does not fit.
    constexpr double limit = 18446744073709551616.0;
    if (!std::isfinite(bytes) || bytes < 0 || bytes >= limit)
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

std::vector<AlertGate::Decision> alertDecisions(AlertGate& gate, const std::vector<ApplicationSnapshot>& applications,
                                                const AlertPreferences& preferences, Timestamp now)
{
    if (!preferences.enabled)
        return {};
    gate.cooldown = static_cast<double>(preferences.cooldownMinutes) * 60.0;
    const std::optional<std::uint64_t> memoryThreshold = memoryThresholdBytes(preferences.memoryThresholdGB);
    std::vector<AlertGate::Observation> observations;
    observations.reserve(applications.size());
    for (const ApplicationSnapshot& app : applications) {
        // Tarnhalt never pauses itself, so an alert about it would ask the
        // user for something that cannot be done.
        if (app.denial == FreezeDenial::thisApp)
            continue;
        // Without a usable threshold every application is observed at 0
        // bytes against the largest count, so no memory streak ever starts.
        const std::uint64_t memory = memoryThreshold && app.memoryKnown ? app.memory : 0;
        observations.push_back({app.id(), app.name, app.cpuPercent, memory, app.isFrozen});
    }
    return gate.evaluate(observations, now, preferences.cpuThreshold,
                         memoryThreshold.value_or(std::numeric_limits<std::uint64_t>::max()));
}

AlertNotification alertNotification(const AlertGate::Decision& decision, const FigureFormat& format)
{
    AlertNotification n;
    n.identifier = kAlertIdentifierPrefix + decision.id;
    if (decision.kind == AlertGate::Decision::Kind::memory) {
        n.title = decision.name + QStringLiteral(" is using a lot of memory");
        n.body = decision.name + QStringLiteral(" is using ") + format.bytes(decision.memory) +
                 QStringLiteral(". Pausing it does not release that memory.");
    } else {
        const QString share =
            decision.cpuPercent ? format.percent(*decision.cpuPercent) : QStringLiteral("a high share");
        n.title = decision.name + QStringLiteral(" is using a lot of CPU");
        n.body =
            decision.name + QStringLiteral(" has stayed around ") + share + QStringLiteral(" of one processor core.");
    }
    return n;
}

}  // namespace tarnhalt
