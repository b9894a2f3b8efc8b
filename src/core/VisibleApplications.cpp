/*
 * Filters a copy of the application list by the search text and then sorts it, leaving the
 * caller's list unchanged. The text is trimmed once in visibleApplications(), since matchesQuery()
 * does not trim, so a query of blanks alone finds everything.
 */
#include "core/VisibleApplications.h"

#include "base/StandardCompare.h"

#include <algorithm>

namespace tarnhalt {

bool matchesQuery(const ApplicationSnapshot& app, const QString& trimmedQuery)
{
    return trimmedQuery.isEmpty() || localizedCaseInsensitiveContains(app.name, trimmedQuery) ||
           (app.bundleID && localizedCaseInsensitiveContains(*app.bundleID, trimmedQuery));
}

bool listedBefore(const ApplicationSnapshot& a, const ApplicationSnapshot& b, ApplicationOrder order)
{
    if (a.isFrozen != b.isFrozen)
        return a.isFrozen;
    if (order == ApplicationOrder::memory && a.memory != b.memory)
        return a.memory > b.memory;
    if (order == ApplicationOrder::cpu) {
        // A missing figure counts as -1, below a real 0, so applications at 12 %, none and 0 % are
        // listed as 12, 0, none.
        const double ca = a.cpuPercent.value_or(-1.0);
        const double cb = b.cpuPercent.value_or(-1.0);
        if (ca != cb)
            return ca > cb;
    }
    if (const int byName = standardCompare(a.name, b.name); byName != 0)
        return byName < 0;
    // Settles equal names, such as two running copies of one program, so that they keep their
    // places from one sample to the next.
    return a.pid < b.pid;
}

std::vector<ApplicationSnapshot> visibleApplications(const std::vector<ApplicationSnapshot>& applications,
                                                     const QString& query, ApplicationOrder order)
{
    const QString text = query.trimmed();
    std::vector<ApplicationSnapshot> list;
    std::copy_if(applications.begin(), applications.end(), std::back_inserter(list),
                 [&](const ApplicationSnapshot& app) { return matchesQuery(app, text); });
    std::stable_sort(list.begin(), list.end(), [order](const ApplicationSnapshot& a, const ApplicationSnapshot& b) {
        return listedBefore(a, b, order);
    });
    return list;
}

}  // namespace tarnhalt
