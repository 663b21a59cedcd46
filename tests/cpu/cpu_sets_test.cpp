/*
 * Feeds hand-built processor records to parse_cpu_set_records and compares the resulting map, then
 * checks has_several_efficiency_classes on ready-made maps. The helper record writes one record
 * byte by byte, concat joins several into one buffer, and the case table varies sizes, types,
 * groups and buffer ends. Expected entries give the processor number, then core, cache and
 * efficiency class.
 */
#include "cpu/cpu_sets.h"

#include <gtest/gtest.h>

#include <vector>

namespace tw {
namespace {

// One SYSTEM_CPU_SET_INFORMATION record as Windows lays it out.
std::vector<std::byte> record(std::uint8_t processor, std::uint8_t core, std::uint8_t cache, std::uint8_t efficiency,
                              std::uint32_t type = 0, std::uint32_t size = 32, std::uint16_t group = 0) {
    // The buffer holds at least 32 bytes even when the size field claims 16, so the writes below
    // stay in range. The 0xEE filler makes a field read from a wrong offset show up as 238 instead
    // of a plausible zero.
    std::vector<std::byte> bytes(size < 32 ? 32 : size, std::byte{0xEE});
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::byte(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put32(0, size);
    put32(4, type);
    bytes[12] = std::byte(static_cast<std::uint8_t>(group));
    // Both bytes count: group 256 has low byte 0 and high byte 1, so reading the low byte alone
    // would take it for group 0.
    bytes[13] = std::byte(static_cast<std::uint8_t>(group >> 8));
    bytes[14] = std::byte{processor};
    bytes[15] = std::byte{core};
    bytes[16] = std::byte{cache};
    bytes[18] = std::byte{efficiency};
    return bytes;
}

std::vector<std::byte> concat(std::initializer_list<std::vector<std::byte>> parts) {
    std::vector<std::byte> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(CpuSets, RecordsAreWalkedByTheirSize) {
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        CpuTopology expected;
    };
    const Case cases[] = {
        {"two plain records", concat({record(0, 0, 0, 0), record(1, 0, 0, 0)}), {{0, {0, 0, 0}}, {1, {0, 0, 0}}}},
        {"a longer record is skipped whole",
         concat({record(4, 2, 1, 1, 0, 48), record(5, 3, 1, 0)}),
         {{4, {2, 1, 1}}, {5, {3, 1, 0}}}},
        {"other record types do not count", concat({record(0, 0, 0, 0, 1), record(1, 1, 0, 0)}), {{1, {1, 0, 0}}}},
        {"a record running past the end stops the walk",
         [] {
             auto bytes = concat({record(0, 0, 0, 0), record(1, 0, 0, 0, 0, 64)});
             // Cutting 32 of the 96 bytes leaves the second record claiming 64 bytes with 32
             // present.
             bytes.resize(bytes.size() - 32);
             return bytes;
         }(),
         {{0, {0, 0, 0}}}},
        {"a record smaller than 32 bytes stops the walk",
         concat({record(0, 0, 0, 0), record(1, 0, 0, 0, 0, 16), record(2, 0, 0, 0)}),
         {{0, {0, 0, 0}}}},
        {"a short tail is ignored",
         [] {
             auto bytes = record(3, 1, 0, 0);
             // The added bytes are zero and one short of a full record.
             bytes.resize(bytes.size() + 31);
             return bytes;
         }(),
         {{3, {1, 0, 0}}}},
        {"processors of other groups do not overwrite group 0",
         concat({record(0, 0, 0, 0), record(0, 7, 3, 1, 0, 32, 1), record(1, 0, 0, 0, 0, 32, 256)}),
         {{0, {0, 0, 0}}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_cpu_set_records(c.bytes), c.expected) << c.name;
}

TEST(CpuSets, HybridMeansMoreThanOneEfficiencyClass) {
    EXPECT_FALSE(has_several_efficiency_classes({}));
    // Both processors share class 1: a non-zero class alone is not hybrid.
    EXPECT_FALSE(has_several_efficiency_classes({{0, {0, 0, 1}}, {1, {1, 0, 1}}}));
    EXPECT_TRUE(has_several_efficiency_classes({{0, {0, 0, 1}}, {8, {4, 0, 0}}}));
}

}  // namespace
}  // namespace tw
