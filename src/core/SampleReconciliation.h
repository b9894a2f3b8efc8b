#pragma once

#include "freeze/ScopeFreezer.h"
#include "process/FreezeRecord.h"
#include "process/ProcessFacts.h"
#include "process/SampleTypes.h"

#include <QHash>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnhalt {

// How many passes had started when each record was made, by main pid. A
// batch can so tell a record made after its pass began; wall-clock times
// can step and are not compared.
class RecordPasses {
public:
    void recordMade(std::int32_t pid, std::uint64_t passesStarted) { passes_.insert(pid, passesStarted); }
    // The record with this main pid was made after pass number `pass` began.
    bool madeSince(std::int32_t pid, std::uint64_t pass) const { return passes_.value(pid, 0) >= pass; }
    // Forgets every pid that no record names any more.
    void keepOnly(const std::vector<FreezeRecord>& records);

private:
    QHash<std::int32_t, std::uint64_t> passes_;
};

struct Reconciled {
    std::vector<ApplicationSnapshot> applications;  // marked frozen where a record still matches
    // The records left when some went stale; nothing when none did.
    std::optional<std::vector<FreezeRecord>> records;
};

// Matches the applications of pass number `pass` with the freeze records. A
// record is kept while its main process is still the stopped one it names,
// while that process cannot be read, while its application is not listed, or
// while one of its helpers is still stopped (so that it is continued at
// quit); a record made after the pass began is newer than anything the pass
// saw. A record of a frozen scope holds while the kernel reports the scope
// frozen (its tasks sleep, they are not stopped), and its helpers count for
// nothing. Reads the helpers' facts and the scopes' state; changes nothing.
Reconciled reconcile(std::vector<ApplicationSnapshot> applications, const std::vector<FreezeRecord>& records,
                     const RecordPasses& passes, std::uint64_t pass, const ProcessFacts& facts,
                     const ScopeFreezer& scopes);

}  // namespace tarnhalt
