/*
 * Turns the raw bytes of Windows' CPU set records into a map from logical processor to core, cache
 * and efficiency class. The walk trusts no size before checking it against the bytes that remain,
 * and what was read before a bad record is kept. The efficiency classes in that map then decide
 * whether the CPU counts as hybrid.
 */
#include "cpu/cpu_sets.h"

#include <cstring>
#include <set>

namespace tw {
namespace {

// Layout of SYSTEM_CPU_SET_INFORMATION (x64).
constexpr std::size_t kMinimumRecordSize = 32;
constexpr std::size_t kTypeOffset = 4;
constexpr std::size_t kGroupOffset = 12;
constexpr std::size_t kLogicalProcessorOffset = 14;
constexpr std::size_t kCoreOffset = 15;
constexpr std::size_t kLastLevelCacheOffset = 16;
constexpr std::size_t kEfficiencyClassOffset = 18;
constexpr std::uint32_t kCpuSetInformationType = 0;

std::uint32_t read_u32(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint8_t raw[4];
    std::memcpy(raw, bytes.data() + offset, sizeof raw);
    // Lowest byte first: 20 00 00 00 (hex) gives 32. The top byte is widened to unsigned before
    // the shift, so it cannot run into an int's sign bit.
    return raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24;
}

std::uint16_t read_u16(std::span<const std::byte> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(std::to_integer<std::uint16_t>(bytes[offset]) |
                                      std::to_integer<std::uint16_t>(bytes[offset + 1]) << 8);
}

std::uint8_t read_u8(std::span<const std::byte> bytes, std::size_t offset) {
    return std::to_integer<std::uint8_t>(bytes[offset]);
}

}  // namespace

CpuTopology parse_cpu_set_records(std::span<const std::byte> records) {
    CpuTopology topology;
    std::size_t at = 0;
    while (records.size() - at >= kMinimumRecordSize) {
        const std::span<const std::byte> record = records.subspan(at);
        const std::uint32_t size = read_u32(record, 0);
        // The lower bound guarantees progress and keeps the fixed offsets, the last being 18,
        // inside the record. The upper bound keeps `at` within the buffer, so the subtraction in
        // the loop condition cannot wrap.
        if (size < kMinimumRecordSize || size > record.size()) break;
        // Logical processor indices restart in every group; the reports list group 0.
        if (read_u32(record, kTypeOffset) == kCpuSetInformationType && read_u16(record, kGroupOffset) == 0) {
            topology[read_u8(record, kLogicalProcessorOffset)] = {read_u8(record, kCoreOffset),
                                                                  read_u8(record, kLastLevelCacheOffset),
                                                                  read_u8(record, kEfficiencyClassOffset)};
        }
        at += size;
    }
    return topology;
}

// An empty topology has no classes and therefore counts as not hybrid.
bool has_several_efficiency_classes(const CpuTopology& topology) {
    std::set<std::uint8_t> classes;
    for (const auto& [processor, core] : topology) classes.insert(core.efficiency_class);
    return classes.size() > 1;
}

}  // namespace tw
