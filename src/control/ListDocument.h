#pragma once

#include "process/SampleTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace tarnhalt {

// What `tarnhalt --list` prints and the running copy's List() answers, in
// one place so that scripts read the same fields from both.

// The table's PAUSING column: "frozen", why the policy refuses, or "allowed".
QString pausingText(const ApplicationSnapshot& app);
// The main process and its helpers; 0 when the main process was not read.
int processCount(const ApplicationSnapshot& app);

// {"memory": {"usedBytes", "totalBytes", "pressure"} or null,
//  "applications": [{"name", "bundleID" or null, "pid", "processes",
//                    "memoryBytes" or null, "cpuPercent" (to a tenth) or null, "pausing"}]}
QJsonObject listDocument(const std::optional<SystemMemorySnapshot>& memory,
                         const std::vector<ApplicationSnapshot>& applications);
// The document as one line of JSON.
QByteArray listDocumentText(const std::optional<SystemMemorySnapshot>& memory,
                            const std::vector<ApplicationSnapshot>& applications);

}  // namespace tarnhalt
