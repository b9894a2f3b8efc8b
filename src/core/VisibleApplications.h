#pragma once

#include "core/ApplicationOrder.h"
#include "process/SampleTypes.h"

#include <QString>

#include <vector>

namespace tarnhalt {

// Whether the dashboard's search text (trimmed of white space at both ends)
// finds the application: in its name or its bundle ID, ignoring case. An
// empty text finds every application.
bool matchesQuery(const ApplicationSnapshot& app, const QString& trimmedQuery);

// Whether `a` is listed before `b`: frozen first, then by the order (larger
// memory, or higher CPU with no figure last; skipped for `name`), then by
// name as a file browser compares names, then by pid.
bool listedBefore(const ApplicationSnapshot& a, const ApplicationSnapshot& b, ApplicationOrder order);

// The applications the dashboard shows for a search text and an order.
std::vector<ApplicationSnapshot> visibleApplications(const std::vector<ApplicationSnapshot>& applications,
                                                     const QString& query, ApplicationOrder order);

}  // namespace tarnhalt
