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

// How many passes had started when each record was made, by its main
// process. A batch can so tell a record made after its pass began;
// wall-clock times can step and are not compared.
class RecordPasses {
public:
    void recordMade(const ProcessIdentity& main, std::uint64_t passesStarted)
    {
        passes_.insert(main.key(), passesStarted);
    }
    // The record of this main process was made after pass number `pass` began.
    bool madeSince(const ProcessIdentity& main, std::uint64_t pass) const
    {
        return passes_.value(main.key(), 0) >= pass;
    }
    // Forgets every process that no record names any more.
    void keepOnly(const std::vector<FreezeRecord>& records);

private:
    QHash<ProcessKey, std::uint64_t> passes_;
};

struct Reconciled {
    std::vector<ApplicationSnapshot> applications;  // marked frozen where a record still matches
    // The records left when some went stale or were given up; nothing when none did.
    std::optional<std::vector<FreezeRecord>> records;
    // Records whose main process has ended or been replaced: their helpers
    // are to be continued, since they are of no use to anyone stopped.
    std::vector<FreezeRecord> givenUp;
};

// Matches the applications of pass number `pass` with the freeze records,
// each by the whole identity of its main process, never by pid alone. A
// record is kept while its main process is still the stopped one it names,
// while that process cannot be verified, while its application is not
// listed, or while the process runs again but one of its helpers is still
// stopped (so that it is continued at quit); a record made after the pass
// began is newer than anything the pass saw. A record of a frozen scope
// holds while the kernel reports the scope frozen (its tasks sleep, they are
// not stopped), and its helpers count for nothing. A record whose main
// process has ended or been replaced, listed or not, is given up. Reads the
// processes' facts and the scopes' state; changes nothing.
Reconciled reconcile(std::vector<ApplicationSnapshot> applications, const std::vector<FreezeRecord>& records,
                     const RecordPasses& passes, std::uint64_t pass, const ProcessFacts& facts,
                     const ScopeFreezer& scopes);

}  // namespace tarnhalt
