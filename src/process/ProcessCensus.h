#pragma once

#include <cstdint>
#include <vector>

namespace tarnhalt {

// One process of a look at the process list, with the parent it was known
// by. The parent may be older than the look (a listing keeps what it read
// at first sight), so it names a candidate, never a fact: whoever relies on
// it reads the process afresh.
struct CensusEntry {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;

    friend bool operator==(const CensusEntry&, const CensusEntry&) = default;
};

// Every process one look at the process list found, in the kernel's order.
using ProcessCensus = std::vector<CensusEntry>;

}  // namespace tarnhalt
