#pragma once
// The CPU set records Windows hands out (GetSystemCpuSetInformation), read
// from their raw bytes so the walk is checked without Windows.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>

namespace tw {

struct CpuSetCore {
    std::uint8_t core_index = 0;
    std::uint8_t last_level_cache_index = 0;
    std::uint8_t efficiency_class = 0;
    bool operator==(const CpuSetCore&) const = default;
};

// Logical processor index -> where it sits.
using CpuTopology = std::map<std::uint8_t, CpuSetCore>;

// Walks the records by their Size field; stops at a record smaller than 32
// bytes or one that would run past the end. Only records of type 0 in
// processor group 0 count.
CpuTopology parse_cpu_set_records(std::span<const std::byte> records);

// P and E cores: more than one distinct efficiency class.
bool has_several_efficiency_classes(const CpuTopology& topology);

}  // namespace tw
