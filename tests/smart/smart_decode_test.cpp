/*
 * Checks both directions of the drive protocol: the request buffers, compared byte for byte, and
 * the decoders that turn answers into SmartInfo, temperature limits or a DriveIdentity. Answers
 * come from the builders in smart_bytes.h and are then cut short or given bad offsets, so that
 * each length check is met at its boundary. The health, limit and ATA decoders return an empty
 * optional when the data does not fit, whereas the descriptor parser falls back to a name made
 * from the drive number.
 */
#include "smart/smart_decode.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "smart/storage_layout.h"
#include "smart_bytes.h"

namespace tw {
namespace {

using testing::put;

// Builds the expected request from offsets written out by hand, not from the
// declarations the product uses.
struct Field {
    // Each field is written as four bytes. Values of another width, such as the opcode byte or the
    // ATA header's 16-bit fields, are set separately in the test.
    std::size_t offset;
    std::uint32_t value;
};
Bytes expected_buffer(std::size_t size, std::initializer_list<Field> fields) {
    Bytes bytes(size, 0);
    for (const Field& field : fields) put(bytes, field.offset, field.value);
    return bytes;
}

TEST(SmartRequests, ByteForByte) {
    EXPECT_EQ(device_descriptor_query(), Bytes(12, 0));
    // The buffer holds the 48 bytes before the data plus the data itself: 48 + 512 = 560 here and
    // 48 + 4096 = 4144 for identify. The 40 at byte 24 counts from byte 8, which gives 48 again.
    EXPECT_EQ(nvme_health_log_query(), expected_buffer(560, {{0, 50}, {8, 3}, {12, 2}, {16, 2}, {24, 40}, {28, 512}}));
    EXPECT_EQ(nvme_identify_query(), expected_buffer(4144, {{0, 50}, {8, 3}, {12, 1}, {16, 1}, {24, 40}, {28, 4096}}));

    // STORAGE_PROTOCOL_COMMAND: the command follows the 80-byte header.
    Bytes pass_through = expected_buffer(656, {{0, 1},
                                               {4, 84},
                                               {8, 3},
                                               {24, 64},
                                               {36, 512},
                                               {40, 10},
                                               {52, 144},
                                               {56, 1},
                                               {84, 0xFFFFFFFF},
                                               {80 + 40, 0x007F0002}});
    // Opcode 0x02 is Get Log Page. The command's 0x007F0002 asks for log 2 and, as the count is
    // stored less one, for 0x7F + 1 = 128 dwords. These are the 512 bytes at offset 144, behind
    // the 80-byte header and the 64-byte command.
    pass_through[80] = 0x02;
    EXPECT_EQ(nvme_pass_through_request(), pass_through);

    Bytes ata(560, 0);
    put<std::uint16_t>(ata, 0, 48);
    put<std::uint16_t>(ata, 2, 3);
    put<std::uint32_t>(ata, 8, 512);
    put<std::uint32_t>(ata, 12, 10);
    // The data offset is pointer-sized in the Windows structure, so this layout with eight bytes
    // at 24 is that of a 64-bit build. The task file then starts at 40.
    put<std::uint64_t>(ata, 24, 48);
    // Feature 0xD0 selects SMART READ DATA under command 0xB0. The 0x4F and 0xC2 are the signature
    // that ATA requires in the two cylinder registers.
    const std::uint8_t task_file[] = {0xD0, 0x01, 0x01, 0x4F, 0xC2, 0xA0, 0xB0, 0x00};
    std::copy(std::begin(task_file), std::end(task_file), ata.begin() + 40);
    EXPECT_EQ(ata_smart_read_request(), ata);
}

TEST(SmartDecode, HealthLogWithoutTemperatureAndWideCounters) {
    testing::HealthLog log;
    log.critical_warning = 0x04;
    // Zero kelvin means that no temperature was reported. The kind changes, but all other values
    // must still be read.
    log.temperature_k = 0;
    log.spare = 87;
    log.percent_used = 95;
    // One data unit is 1000 sectors of 512 bytes, so 2,000,000 × 512,000 bytes = 1.024 TB.
    log.units_read_low = 2'000'000;
    log.units_written_low = 5;
    // The added 5 is lost in a double, so what this checks is the high half. Without it the result
    // would be 5 units, or 0.00000256 TB.
    log.units_written_high = 1;  // 2^64 + 5 units
    log.power_cycles = 1234;
    log.power_on_hours = 9876;
    log.unsafe_shutdowns = 42;
    log.media_errors = 3;
    const auto info = health_from_query_answer(testing::protocol_answer(log.bytes(), 512));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, SmartKind::NoTemperature);
    EXPECT_EQ(info->critical_warning, 0x04);
    EXPECT_EQ(info->available_spare, 87);
    EXPECT_EQ(info->percent_used, 95);
    EXPECT_DOUBLE_EQ(info->tb_read, 1.024);
    EXPECT_DOUBLE_EQ(info->tb_written, (18446744073709551616.0 + 5) * 512000 / 1e12);
    EXPECT_EQ(info->power_cycles, 1234u);
    EXPECT_EQ(info->power_on_hours, 9876u);
    EXPECT_EQ(info->unsafe_shutdowns, 42u);
    EXPECT_EQ(info->media_errors, 3u);
    EXPECT_TRUE(info->has_written_total);
    EXPECT_FALSE(info->has_limits);

    log.temperature_k = 310;
    const auto warm = health_from_query_answer(testing::protocol_answer(log.bytes(), 512));
    ASSERT_TRUE(warm);
    EXPECT_EQ(warm->kind, SmartKind::WithTemperature);
    EXPECT_DOUBLE_EQ(warm->temperature_c, 310 - 273.15);
}

TEST(SmartDecode, CountersAtTheirLimitsStayFinite) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const double tb = data_units_to_tb(kMax, kMax);
    EXPECT_TRUE(std::isfinite(tb));
    // Compared as a ratio because the value is about 1.7e32 TB, where an absolute tolerance would
    // mean nothing.
    EXPECT_NEAR(tb / (340282366920938463463374607431768211456.0 * 512000 / 1e12), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(data_units_to_tb(0, 1), 18446744073709551616.0 * 0.000000512);
}

TEST(SmartDecode, HealthLogAnswersThatDoNotHoldTheLog) {
    const Bytes log = testing::HealthLog{}.bytes();
    struct Case {
        const char* name;
        Bytes answer;
    };
    Bytes cut = testing::protocol_answer(log, 512);
    // The header still announces 512 bytes, but only 511 follow.
    cut.pop_back();
    Bytes far_offset = testing::protocol_answer(log, 512);
    // In 32-bit arithmetic 8 + 0xFFFFFFF0 + 512 wraps round to 504, which would pass as inside the
    // 560-byte answer. The bounds check must not wrap.
    put<std::uint32_t>(far_offset, 8 + 16, 0xFFFFFFF0);
    // With "data length 511" all 512 bytes are present, so the announced length alone has to rule
    // the log out. 47 bytes is one less than the header.
    const Case cases[] = {
        {"shorter than the descriptor", Bytes(47, 0)},
        {"data length 511", testing::protocol_answer(log, 511)},
        {"data cut off", cut},
        {"offset past the answer", far_offset},
    };
    for (const Case& c : cases) EXPECT_FALSE(health_from_query_answer(c.answer)) << c.name;
}

TEST(SmartDecode, TemperatureLimitsFromIdentifyData) {
    struct Case {
        std::uint16_t warning_k, critical_k;
        std::uint32_t data_length;
        bool expected;
    };
    // Both limits must reach 274 K, so one good value does not rescue the other. The critical
    // limit occupies bytes 268 and 269 of the data, which makes 270 the smallest length that
    // works, even though the block attached is always 4096 bytes.
    const Case cases[] = {
        {273, 274, 4096, false},  // below 274 K means "not reported"
        {274, 273, 4096, false}, {0, 0, 4096, false},    {274, 274, 4096, true},
        {343, 358, 4096, true},  {343, 358, 269, false},  // the limits lie outside the data
        {343, 358, 270, true},
    };
    for (const Case& c : cases) {
        const auto limits = limits_from_identify_answer(
            testing::protocol_answer(testing::identify_block(c.warning_k, c.critical_k), c.data_length));
        ASSERT_EQ(limits.has_value(), c.expected) << c.warning_k << "/" << c.critical_k << " " << c.data_length;
        // Absence was already matched against the expectation above, so there is nothing left to
        // compare.
        if (!limits) continue;
        EXPECT_DOUBLE_EQ(limits->warning_c, c.warning_k - 273.15);
        EXPECT_DOUBLE_EQ(limits->critical_c, c.critical_k - 273.15);
    }
}

TEST(SmartDecode, SatAttributeTable) {
    // Totals count 512-byte sectors: 4,000,000,000 × 512 bytes = 2.048 TB written. The hours value
    // needs more than 32 bits, so a decoder that cut the raw field short would fail. For attribute
    // 194 only the low byte 0x2A = 42 counts.
    const Bytes data = testing::smart_data({{5, 7},
                                            {9, 0x123456789A},
                                            {12, 321},
                                            {192, 17},
                                            {194, 0x2D0012002A},  // low byte 42 °C
                                            {231, 101},           // out of range: no wear
                                            {241, 4'000'000'000},
                                            {242, 6'000'000'000}});
    const SmartInfo info = decode_smart_attributes(data);
    EXPECT_EQ(info.kind, SmartKind::WithTemperature);
    EXPECT_DOUBLE_EQ(info.temperature_c, 42);
    EXPECT_EQ(info.media_errors, 7u);
    EXPECT_EQ(info.power_on_hours, 0x123456789Au);
    EXPECT_EQ(info.power_cycles, 321u);
    EXPECT_EQ(info.unsafe_shutdowns, 17u);
    // The raw 101 would give 100 - 101 = -1, so the attribute is ignored and wear stays 0.
    EXPECT_EQ(info.percent_used, 0);
    EXPECT_TRUE(info.has_written_total);
    EXPECT_DOUBLE_EQ(info.tb_written, 2.048);
    EXPECT_DOUBLE_EQ(info.tb_read, 3.072);
    EXPECT_EQ(info.critical_warning, 0);
    EXPECT_EQ(info.available_spare, 0);

    // Attribute 231 holds what is left, so 3 becomes 100 - 3 = 97 percent used. The entry with id
    // 0 must be passed over without ending the scan, since the hours come after it.
    const SmartInfo worn = decode_smart_attributes(testing::smart_data({{231, 3}, {0, 99}, {9, 5}}));
    EXPECT_EQ(worn.percent_used, 97);
    EXPECT_EQ(worn.kind, SmartKind::NoTemperature);
    EXPECT_FALSE(worn.has_written_total);
    EXPECT_EQ(worn.power_on_hours, 5u);

    // The sector data follows a 48-byte header, as in the request. Taking one byte away below must
    // lose all values, not just the last attribute.
    Bytes answer(48, 0);
    answer.insert(answer.end(), data.begin(), data.end());
    EXPECT_EQ(values_from_ata_answer(answer), info);
    answer.pop_back();
    EXPECT_FALSE(values_from_ata_answer(answer));
}

TEST(SmartDecode, PassThroughAnswer) {
    testing::HealthLog log;
    log.temperature_k = 300;
    log.percent_used = 12;
    Bytes answer = nvme_pass_through_request();
    const Bytes data = log.bytes();
    // The request buffer doubles as the answer buffer: the log lands at 144, the data offset the
    // request names.
    std::copy(data.begin(), data.end(), answer.begin() + 144);
    const auto info = health_from_pass_through_answer(answer);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->percent_used, 12);

    Bytes failed = answer;
    put<std::uint32_t>(failed, 16, 1);  // ReturnStatus: error
    EXPECT_FALSE(health_from_pass_through_answer(failed));
    // With one byte gone the log is no longer complete and must be refused.
    answer.pop_back();
    EXPECT_FALSE(health_from_pass_through_answer(answer));
}

TEST(SmartDecode, DeviceDescriptorStrings) {
    struct Case {
        const char* name;
        // An empty optional stands for a call that failed, as opposed to an answer that is too
        // short to use.
        std::optional<Bytes> answer;
        DriveIdentity expected;
    };
    Bytes offset_zero = testing::descriptor(17, "", "", "");
    Bytes past_end = testing::descriptor(11, "", "SSD", "");
    // An offset equal to the size points just past the last byte, so it is already invalid. The
    // serial's 5000 is far outside, yet the product string in the same answer must survive.
    put<std::uint32_t>(past_end, 12, static_cast<std::uint32_t>(past_end.size()));  // vendor: at the end
    put<std::uint32_t>(past_end, 24, 5000);
    Bytes no_nul = testing::descriptor(7, "Acme", "", "");
    // The text runs to the end of the buffer with no NUL, so the reader has to stop at the
    // buffer's end.
    put<std::uint32_t>(no_nul, 24, static_cast<std::uint32_t>(no_nul.size()));
    testing::put_text(no_nul, no_nul.size(), "SN-OHNE-ENDE");
    // Vendor and product are trimmed and joined by one space, and an empty vendor leaves no space
    // in front. The bus type sits in bytes 28 to 31, so an answer of 31 bytes cannot supply it and
    // gives 0. Each invalid byte turns into one U+FFFD, written here as EF BF BD.
    const Case cases[] = {
        {"full",
         testing::descriptor(17, "Samsung ", "SSD 990 PRO 2TB ", "  S7KHNJ0W  "),
         {"Samsung SSD 990 PRO 2TB", "S7KHNJ0W", 17}},
        {"only product", testing::descriptor(17, "", "WD Blue", ""), {"WD Blue", "", 17}},
        {"offsets 0 (Wine's disk)", offset_zero, {"Platte 3", "", 17}},
        {"offsets past the answer", past_end, {"SSD", "", 11}},
        {"serial without NUL", no_nul, {"Acme", "SN-OHNE-ENDE", 7}},
        {"short answer", Bytes(31, 0), {"Platte 3", "", 0}},
        {"failed call", std::nullopt, {"Platte 3", "", 0}},
        {"broken bytes", testing::descriptor(17, "\xFF\xFE", "X", ""), {"\xEF\xBF\xBD\xEF\xBF\xBD X", "", 17}},
    };
    for (const Case& c : cases) {
        const auto view = c.answer ? std::optional<ByteView>(*c.answer) : std::nullopt;
        // The 3 is the drive number behind the fallback name "Platte 3".
        EXPECT_EQ(parse_device_descriptor(view, 3), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tw
