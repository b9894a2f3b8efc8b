// The ledger reader over any bytes: a ledger is read back after a crash, and
// a half-written, foreign or hand-edited file must be refused, never trusted
// in part. What it accepts must read back the same once written again.
#include "FuzzSupport.h"

#include "freeze/Ledger.h"

#include <cstdlib>

using namespace tarnhalt;
using tarnhalt::fuzz::check;

namespace {

// Beyond 2^51 microseconds (the year 2041) the milliseconds written to the
// file no longer hold every microsecond.
bool timeIsExact(Timestamp t)
{
    return std::llabs(t.time_since_epoch().count()) < (1LL << 51);
}

bool sameRecords(const std::vector<FreezeRecord>& a, const std::vector<FreezeRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        FreezeRecord left = a[i];
        FreezeRecord right = b[i];
        if (!timeIsExact(left.frozenAt))
            left.frozenAt = right.frozenAt;
        if (!(left == right))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const LedgerContents read = decodeLedger(fuzz::bytesOf(data, size));
    switch (read.kind) {
    case LedgerContents::Kind::unreadable:
        check(!read.error.isEmpty(), "a refused ledger says why");
        check(read.records.empty(), "a refused ledger yields no record");
        break;
    case LedgerContents::Kind::records: {
        check(read.error.isEmpty(), "an accepted ledger carries no error");
        for (const FreezeRecord& r : read.records) {
            check(r.main.pid >= 0, "pids read are never negative");
            for (const ProcessIdentity& id : r.helpers)
                check(id.pid >= 0, "pids read are never negative");
        }
        const LedgerContents again = decodeLedger(encodeLedger(read.records));
        check(again.kind == LedgerContents::Kind::records, "what was accepted reads back");
        check(sameRecords(read.records, again.records), "what was accepted reads back the same");
        break;
    }
    case LedgerContents::Kind::noRecords: check(false, "decoding bytes never finds no file"); break;
    }
    return 0;
}
