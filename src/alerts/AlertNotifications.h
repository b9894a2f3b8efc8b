#pragma once

#include "alerts/AlertGate.h"
#include "base/Timestamp.h"
#include "process/SampleTypes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnhalt {

class AppSettings;

// The user's alert preferences, as one evaluation reads them.
struct AlertPreferences {
    bool enabled = false;
    double cpuThreshold = 80.0;      // percent of one processor core
    double memoryThresholdGB = 2.0;  // decimal gigabytes
    qint64 cooldownMinutes = 15;

    friend bool operator==(const AlertPreferences&, const AlertPreferences&) = default;
};

AlertPreferences alertPreferences(const AppSettings& settings);

// Decimal gigabytes to bytes, truncated toward zero; none when that is no
// 64-bit byte count (not finite, negative, too large).
std::optional<std::uint64_t> memoryThresholdBytes(double gigabytes);

// One evaluation after an applied batch. While alerts are off nothing is
// built and the gate is left as it is. Otherwise the gate takes its cool-down
// from the preferences, sees every application in the list's order, and the
// ones it lets through come back in that order.
std::vector<AlertGate::Decision> alertDecisions(AlertGate& gate, const std::vector<ApplicationSnapshot>& applications,
                                                const AlertPreferences& preferences, Timestamp now);

// How figures read in the texts: the display formatting's rules, handed in
// so that the alerts need nothing above QtCore.
struct FigureFormat {
    QString (*bytes)(std::uint64_t);
    QString (*percent)(double);
};

inline const QString kAlertIdentifierPrefix = QStringLiteral("tarnhalt.alert.");

struct AlertNotification {
    QString identifier;
    QString title;
    QString body;

    friend bool operator==(const AlertNotification&, const AlertNotification&) = default;
};

// The notification for one decision. Every alert of one running application
// has the same identifier, so a new one replaces the last.
AlertNotification alertNotification(const AlertGate::Decision& decision, const FigureFormat& format);

}  // namespace tarnhalt
