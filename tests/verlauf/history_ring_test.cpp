// The history block as the tray writes it and the window reads it, on plain
// memory: layout, the series table, and the reader's copy across the wrap.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "verlauf/history_ring.h"

namespace tw {
namespace {

std::uint32_t word_at(const std::vector<std::uint32_t>& block, std::size_t byte_offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(block.data()) + byte_offset, 4);
    return value;
}

std::uint32_t value_bits(const std::vector<std::uint32_t>& block, std::size_t series, std::size_t slot) {
    return word_at(block, 64 + (series * 3600 + slot) * 4);
}

TEST(HistorySeries, OneTableNamesEverySeriesInBlockOrder) {
    const auto& names = history_series_names();
    ASSERT_EQ(names.size(), 29u);
    EXPECT_EQ(kHistoryBlockBytes, 417664u);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {0, "GPU1 Hotspot"},      {1, "GPU1 Temp"}, {2, "GPU1 Takt"},      {3, "GPU1 VRAM"},
        {4, "GPU1 Leistung"},     {5, "GPU1 Last"}, {6, "GPU2 Hotspot"},   {17, "GPU3 Last"},
        {18, "CPU Last"},         {19, "CPU Takt"}, {20, "SSD Schreiben"}, {21, "Platte1 Schreiben"},
        {28, "Platte8 Schreiben"}};
    for (const auto& [k, name] : expected) {
        EXPECT_EQ(names[k], name);
        EXPECT_EQ(history_series_index(name), k);
    }
    EXPECT_EQ(gpu_series(2, GpuMetric::vram), history_series_index("GPU2 VRAM"));
    EXPECT_EQ(drive_series(8), history_series_index("Platte8 Schreiben"));
    EXPECT_EQ(gpu_series(4, GpuMetric::hotspot), std::nullopt);  // a fourth card has no series
    EXPECT_EQ(drive_series(9), std::nullopt);
    EXPECT_EQ(history_series_index("Platte 1 Schreiben"), std::nullopt);
}

TEST(HistoryBlock, WriterFillsTheHeaderAndSlotsAtTheirOffsets) {
    std::vector<std::uint32_t> block(kHistoryBlockWords,
                                     0xAAAAAAAAu);  // stale bytes must not survive in the header
    init_history_header(block.data(), 0x12345678);
    write_history_drives(block.data(), "CD?e");

    HistoryValues values = empty_history_values();
    set_history_value(values, gpu_series(1, GpuMetric::hotspot), 70.0);
    set_history_value(values, kCpuClockSeries, 3.7);
    set_history_value(values, kSsdWriteSeries, std::numeric_limits<double>::infinity());
    set_history_value(values, drive_series(1), std::numeric_limits<double>::quiet_NaN());
    write_history_slot(block.data(), values);
    write_history_slot(block.data(), values);

    const std::vector<std::pair<std::size_t, std::uint32_t>> header = {
        {0, 0x54575632}, {4, 29}, {8, 3600}, {12, 2}, {16, 2}, {20, 2}, {24, 0x65004443}, {28, 0}, {32, 0x12345678}};
    for (const auto& [offset, expected] : header) EXPECT_EQ(word_at(block, offset), expected) << "offset " << offset;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    EXPECT_EQ(bytes[24], 'C');
    EXPECT_EQ(bytes[25], 'D');
    EXPECT_EQ(bytes[26], 0);  // "?" is no drive letter
    EXPECT_EQ(bytes[27], 'e');
    for (std::size_t offset = 36; offset < 64; ++offset) EXPECT_EQ(bytes[offset], 0) << "reserved byte " << offset;

    EXPECT_EQ(value_bits(block, 0, 1), std::bit_cast<std::uint32_t>(70.0f));
    EXPECT_EQ(value_bits(block, kCpuClockSeries, 0), std::bit_cast<std::uint32_t>(3.7f));
    for (std::size_t series : {std::size_t{1}, kSsdWriteSeries, kFirstDriveSeries, std::size_t{28}}) {
        EXPECT_EQ(value_bits(block, series, 1), kQuietNanBits) << history_series_names()[series];
    }
    const HistoryHeader read = read_history_header(block.data());
    EXPECT_EQ(read.drives, "CD");  // up to the first 0 byte
    EXPECT_TRUE(history_block_accepted(block.data()));
}

TEST(HistoryBlock, WriterIdIsNeverZeroAndDiffersPerBlock) {
    EXPECT_EQ(history_writer_id(0x1'0000'0042, 0x42, 0), 1u);  // 0x42 ^ 0x42 = 0
    EXPECT_EQ(history_writer_id(5, 3, 0), 6u);
    EXPECT_EQ(history_writer_id(5, 3, 1), 6u + 0x9E3779B9u);
    EXPECT_EQ(history_writer_id(5, 3, 2), 6u + 2u * 0x9E3779B9u);  // wraps at 32 bits
}

// The writer of the block writes sample m with every series at m + k / 100.
class HistoryReader : public ::testing::Test {
protected:
    void SetUp() override { init_history_header(block_.data(), writer_id_); }

    void write_samples(std::uint32_t count) {
        for (std::uint32_t j = 0; j < count; ++j) {
            HistoryValues values = empty_history_values();
            for (std::size_t k = 0; k < kHistorySeries; ++k) values[k] = expected_value(written_, k);
            write_history_slot(block_.data(), values);
            ++written_;
        }
    }
    static float expected_value(std::uint32_t sample, std::size_t series) {
        return static_cast<float>(sample) + static_cast<float>(series) / 100.0f;
    }
    // The copy holds exactly samples first .. written_ - 1.
    void expect_copy_from(std::uint32_t first) const {
        ASSERT_EQ(copy_.samples.size(), written_ - first);
        for (std::size_t i = 0; i < copy_.samples.size(); ++i) {
            for (std::size_t k = 0; k < kHistorySeries; k += 7) {
                ASSERT_EQ(copy_.samples[i][k], expected_value(first + static_cast<std::uint32_t>(i), k))
                    << "sample " << i << " series " << k;
            }
        }
        EXPECT_EQ(copy_.written, written_);
    }

    std::vector<std::uint32_t> block_ = std::vector<std::uint32_t>(kHistoryBlockWords, 0);
    std::uint32_t writer_id_ = 77;
    std::uint32_t written_ = 0;
    HistoryCopy copy_;
};

TEST_F(HistoryReader, FollowsTheWriterAcrossTheWrap) {
    EXPECT_FALSE(copy_new_history(block_.data(), copy_));  // fresh tray: data, but nothing to draw yet
    EXPECT_TRUE(copy_.has_data);
    EXPECT_TRUE(copy_.samples.empty());
    write_samples(10);
    EXPECT_TRUE(copy_new_history(block_.data(), copy_));
    expect_copy_from(0);
    EXPECT_FALSE(copy_new_history(block_.data(), copy_));  // nothing new

    // Second by second through the wrap of the ring, and 600 missed seconds at once.
    write_samples(3585);
    EXPECT_TRUE(copy_new_history(block_.data(), copy_));
    for (int second = 0; second < 10; ++second) {
        write_samples(1);
        EXPECT_TRUE(copy_new_history(block_.data(), copy_));
    }
    expect_copy_from(written_ - 3600);
    write_samples(600);
    EXPECT_TRUE(copy_new_history(block_.data(), copy_));
    expect_copy_from(written_ - 3600);
    EXPECT_EQ(read_history_header(block_.data()).next_slot, written_ % 3600);
    EXPECT_EQ(read_history_header(block_.data()).filled, 3600u);

    // Behind by more than an hour: a full copy. The oldest slot may be being
    // overwritten at that moment, so a full copy of a full ring leaves it out.
    write_samples(4000);
    EXPECT_TRUE(copy_new_history(block_.data(), copy_));
    expect_copy_from(written_ - 3599);
}

TEST_F(HistoryReader, ANewWriterMakesAFullCopy) {
    write_samples(50);
    ASSERT_TRUE(copy_new_history(block_.data(), copy_));
    init_history_header(block_.data(), writer_id_ + 1);  // the tray restarted
    written_ = 0;
    write_samples(3);
    EXPECT_TRUE(copy_new_history(block_.data(), copy_));
    expect_copy_from(0);
    EXPECT_EQ(copy_.writer_id, writer_id_ + 1);
}

TEST_F(HistoryReader, TakesItsPositionFromTheWrittenCountAlone) {
    write_samples(20);
    ASSERT_TRUE(copy_new_history(block_.data(), copy_));
    // The writer has filled sample 20 and moved next_slot and filled on, but
    // not yet published its count.
    write_samples(1);
    block_[5] = written_ - 1;
    EXPECT_FALSE(copy_new_history(block_.data(), copy_));
    block_[5] = written_;
    EXPECT_TRUE(copy_new_history(block_.data(), copy_));
    expect_copy_from(0);

    HistoryCopy fresh;
    block_[5] = written_ - 1;
    ASSERT_TRUE(copy_new_history(block_.data(), fresh));
    ASSERT_EQ(fresh.samples.size(), 20u);
    EXPECT_EQ(fresh.samples[19][0], expected_value(19, 0));
}

TEST_F(HistoryReader, AMissingOrForeignBlockIsReportedOnce) {
    EXPECT_TRUE(copy_new_history(nullptr, copy_));
    EXPECT_TRUE(copy_.unavailable);
    EXPECT_FALSE(copy_new_history(nullptr, copy_));
    block_[1] = 30;  // another series count
    EXPECT_FALSE(copy_new_history(block_.data(), copy_));
    block_[1] = 29;
    write_samples(2);
    EXPECT_TRUE(copy_new_history(block_.data(), copy_));
    EXPECT_FALSE(copy_.unavailable);
    expect_copy_from(0);
}

}  // namespace
}  // namespace tw
