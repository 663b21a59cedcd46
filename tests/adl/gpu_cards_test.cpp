/*
 * Checks the logic around cards and tuning on values built by hand, without loading a driver
 * library. PNP strings pass through normalize_pnp and then pci_slot, and labels are built from
 * card and sensor values that are filled in step by step. The waiting loop gets its opening,
 * listing and pausing as lambdas, so a minute of retries takes no time. The tuning checks fill
 * limits and values at the same indices, since the summary reads both.
 */
#include "adl/gpu_cards.h"

#include <gtest/gtest.h>

#include "adl/tuning.h"

namespace tw {
namespace {

TEST(PnpString, OutputSuffixAndSlot) {
    struct Case {
        const char* pnp;
        const char* normalized;
        const char* slot;
    };
    const Case cases[] = {
        // seven "&" and a two-character tail: the per-output suffix goes
        {"PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&1A2B3C4D&0&00000019&01",
         "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&1A2B3C4D&0&00000019", "6&1A2B3C4D&0&00000019"},
        // six "&" keep their tail
        {"PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&1A2B3C4D&0&19",
         "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&1A2B3C4D&0&19", "6&1A2B3C4D&0&19"},
        // a three-character tail is no suffix
        {"A&B&C&D&E&F&G&H\\x\\y&abc", "A&B&C&D&E&F&G&H\\x\\y&abc", "y&abc"},
        {"PCI\\VEN_1002", "PCI\\VEN_1002", ""},
        {"", "", ""},
    };
    // The slot is taken from the normalized string, so that the outputs of one card share a slot.
    // It is the part after the second backslash, and empty if there is none.
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_pnp(c.pnp), c.normalized) << c.pnp;
        EXPECT_EQ(pci_slot(normalize_pnp(c.pnp)), c.slot) << c.pnp;
    }
}

TEST(CardLabel, ListingAndLiveLink) {
    GpuCard card;
    card.bus = 3;
    EXPECT_EQ(card_label(card, 1), "GPU 1 · Bus 3 · PCIe ?");
    card.link_width = 16;
    EXPECT_EQ(card_label(card, 2), "GPU 2 · Bus 3 · PCIe x16");

    GpuSensors sensors;
    EXPECT_EQ(link_text(sensors), "PCIe ?");
    // Zero lanes count as unknown, just like a missing reading.
    sensors.bus_lanes = 0;
    EXPECT_EQ(link_text(sensors), "PCIe ?");
    sensors.bus_lanes = 8;
    EXPECT_EQ(link_text(sensors), "PCIe x8");
    sensors.bus_speed = 4;
    EXPECT_EQ(link_text(sensors), "PCIe x8 Gen 4");
    // A speed of 10 is not shown as a generation, while the lanes set earlier stay in the text.
    sensors.bus_speed = 10;
    EXPECT_EQ(link_text(sensors), "PCIe x8");
}

TEST(DriverWaiting, AttemptsPausesAndLastError) {
    struct Case {
        int wait_seconds;
        int attempts;
    };
    // One attempt comes first and another after each full five seconds: 60 gives 60 / 5 + 1 = 13,
    // 4 gives 1 and 5 gives 2. A negative wait still makes one attempt.
    for (const Case c : {Case{60, 13}, Case{0, 1}, Case{4, 1}, Case{5, 2}, Case{-5, 1}}) {
        int opened = 0;
        int paused_seconds = 0;
        const DriverWaiting driver{
            [&]() -> Result<AdlLibrary> {
                ++opened;
                // The number in the message shows which attempt it came from, so the check below
                // proves that the last error is returned and not the first.
                return fail("AMD-Treiber antwortet nicht (ADL-Start Fehler " + std::to_string(opened) + ")");
            },
            [] { return std::vector<DesktopDisplay>{}; }, [&](int seconds) { paused_seconds += seconds; }};
        const auto result = open_and_list_cards(c.wait_seconds, driver);
        ASSERT_FALSE(result);
        EXPECT_EQ(opened, c.attempts) << c.wait_seconds;
        // Pauses lie between attempts only, so 13 attempts pause 12 times, 60 seconds in all.
        EXPECT_EQ(paused_seconds, 5 * (c.attempts - 1)) << c.wait_seconds;
        EXPECT_EQ(result.error(), "AMD-Treiber antwortet nicht (ADL-Start Fehler " + std::to_string(c.attempts) + ")");
    }
}

TEST(Tuning, SettingsSummary) {
    TuningLimits limits;
    TuningValues values;
    EXPECT_EQ(settings_summary(limits, values), "Takt ?–? MHz · VRAM max ? MHz · Spannung max ? mV · Leistung +0 %");
    // Empty tables must not be read out of range. Unknown settings show "?", but power shows +0.
    limits.entries.assign(38, TuningLimit{});
    values.values.assign(38, 0);
    // Writes to existing entries without growing the tables, so it may only be used after both
    // have their 38 entries, indices 0 to 37.
    const auto offer = [&](int index, int value) {
        limits.entries[index] = {1, -100, 5000, 0};
        values.values[index] = value;
    };
    offer(0, 2600);
    offer(1, 500);
    offer(8, 1250);
    offer(9, -5);
    // index 37 (voltage) reachable but not offered
    EXPECT_EQ(settings_summary(limits, values),
              "Takt 500–2600 MHz · VRAM max 1250 MHz · Spannung max ? mV · Leistung -5 %");
    offer(37, 1100);
    offer(9, 10);
    EXPECT_EQ(settings_summary(limits, values),
              "Takt 500–2600 MHz · VRAM max 1250 MHz · Spannung max 1100 mV · Leistung +10 %");
}

TEST(Tuning, SupportNeedsFeatureBitsAndARange) {
    TuningLimits limits;
    // The first row has a range but no feature bit, the second a bit but equal bounds, and only
    // the third has both.
    limits.entries = {{0, 0, 100, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}};
    EXPECT_FALSE(limits.supported(0));
    EXPECT_FALSE(limits.supported(1));
    EXPECT_TRUE(limits.supported(2));
    EXPECT_FALSE(limits.supported(47));  // fewer entries than the TDC index
    EXPECT_FALSE(limits.supported(-1));
    EXPECT_EQ(short_label(47), "Stromgrenze TDC %");
    EXPECT_EQ(short_label(14), "Speicher-Timing");
    EXPECT_EQ(short_label(2), std::nullopt);
    // Pins the number of profile settings, so adding or removing one has to be matched here.
    EXPECT_EQ(profile_settings().size(), 22u);
}

}  // namespace
}  // namespace tw
