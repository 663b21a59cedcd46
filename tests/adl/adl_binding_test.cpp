// The product's ADL binding against the simulated driver in-process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adl/gpu_cards.h"
#include "adl/tuning.h"
#include "support/sim_driver.h"

namespace tw {
namespace {

using testing::SimulatedDriver;

// The common starting point of these tests. Each one builds its own driver from it and makes its
// changes through driver.change().
nlohmann::json four_cards() {
    return testing::load_test_json("e2e/daten/karten.json");
}

TEST(AdlBinding, OpeningFailuresHaveExactTexts) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        std::string error;
    };
    // Each edit breaks one thing, in the order opening meets them: the library, a function, then
    // the create call. The last case shows that the function for writing settings is required at
    // opening, too.
    const Case cases[] = {
        {"no library", [](auto& s) { s["library_missing"] = true; },
         "AMD-Treiber nicht gefunden (atiadlxx.dll fehlt) – ist ein AMD-Grafiktreiber installiert?"},
        {"no create", [](auto& s) { s["missing_functions"] = {"ADL2_Main_Control_Create"}; },
         "Treiber zu alt: Funktion ADL2_Main_Control_Create fehlt"},
        {"create fails", [](auto& s) { s["fail"] = {{"ADL2_Main_Control_Create", -10}}; },
         "AMD-Treiber antwortet nicht (ADL-Start Fehler -10)"},
        {"old driver", [](auto& s) { s["missing_functions"] = {"ADL2_Overdrive8_Setting_Set"}; },
         "Treiber zu alt: Funktion ADL2_Overdrive8_Setting_Set fehlt"},
    };
    for (const Case& c : cases) {
        // A new driver for each case, so one case's edit cannot carry over into the next.
        SimulatedDriver driver(four_cards());
        driver.change(c.edit);
        const auto adl = driver.connect();
        ASSERT_FALSE(adl) << c.name;
        EXPECT_EQ(adl.error(), c.error) << c.name;
    }
    // The sensor query is the optional function: without it the connection still opens, and a
    // reading simply has no value.
    SimulatedDriver without_pmlog(four_cards());
    without_pmlog.change([](auto& s) { s["missing_functions"] = {"ADL2_New_QueryPMLogData_Get"}; });
    const auto adl = without_pmlog.connect();
    ASSERT_TRUE(adl);
    EXPECT_FALSE(read_sensors(*adl, 0).gfx_clock.has_value());
}

TEST(AdlBinding, ListsEachCardOnceInItsFixedOrder) {
    SimulatedDriver driver(four_cards());
    const auto adl = driver.connect();
    ASSERT_TRUE(adl);
    // One name is in lower case and one in upper, yet both must show up in the first card's
    // displays below. The "?" passes through as it is.
    const std::vector<DesktopDisplay> displays{{"\\\\.\\display1", "2560×1440"}, {"\\\\.\\DISPLAY2", "?"}};
    const auto cards = list_cards(*adl, displays);
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 4u);  // the NVIDIA entry is skipped, vendor 4098 kept
    const GpuCard& first = (*cards)[0];
    EXPECT_EQ(first.bus, 3);  // the x16 card first, then by bus, high to low
    EXPECT_EQ((*cards)[1].bus, 12);
    EXPECT_EQ((*cards)[2].bus, 10);
    EXPECT_EQ((*cards)[3].bus, 8);
    EXPECT_EQ(first.name, "AMD Radeon RX 7900 XTX");
    // These four are the parts of a PNP string such as
    // PCI\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\6&2D6C6E6&0&00000019; the slot is what follows
    // the last backslash.
    EXPECT_EQ(first.subsys, "0E3A1DA2");
    EXPECT_EQ(first.dev, "744C");
    EXPECT_EQ(first.rev, "C8");
    EXPECT_EQ(first.slot, "6&2D6C6E6&0&00000019");
    EXPECT_EQ(first.adapter_index, 0);  // three outputs, one card, its first entry
    EXPECT_EQ(first.displays, (std::vector<std::string>{"2560×1440", "?"}));
    EXPECT_EQ(first.link_width, 16u);
    EXPECT_EQ(first.od_version, 8);
    EXPECT_EQ((*cards)[3].subsys, first.subsys);  // its identical twin in another slot
    // Equal cards can only be told apart by where they sit, so the slot has to differ where the
    // subsystem does not.
    EXPECT_NE((*cards)[3].slot, first.slot);
    EXPECT_EQ((*cards)[1].od_version, 7);

    // Sensors are asked for by the driver's adapter index, not by the card's position in the
    // sorted list.
    const GpuSensors sensors = read_sensors(*adl, first.adapter_index);
    EXPECT_EQ(sensors.power, 310);  // board power before ASIC power
    EXPECT_EQ(link_text(sensors), "PCIe x16 Gen 4");
}

TEST(AdlBinding, NoAdaptersIsNoCardWhileWaiting) {
    SimulatedDriver driver(four_cards());
    driver.change([](auto& s) { s["no_adapters"] = true; });
    // An empty adapter list comes back as an error with its own text, not as a successful list
    // without cards.
    const auto opened = open_and_list_cards(0, driver.waiting());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Keine AMD-Grafikkarte gefunden");
}

TEST(AdlBinding, TuningReadWriteAndRefusal) {
    SimulatedDriver driver(four_cards());
    const auto adl = driver.connect();
    ASSERT_TRUE(adl);
    // Display names only label the cards, so the tuning calls work with an empty list.
    const auto cards = list_cards(*adl, {});
    ASSERT_TRUE(cards);
    const GpuCard& card = (*cards)[0];

    const auto tuning = read_tuning(*adl, card);
    ASSERT_TRUE(tuning);
    EXPECT_EQ(tuning->limits.entries.size(), 48u);
    EXPECT_EQ(tuning->limits.capabilities, 8388607);
    EXPECT_EQ(settings_summary(tuning->limits, tuning->values),
              "Takt 500–2500 MHz · VRAM max 2500 MHz · Spannung max 1150 mV · Leistung +0 %");

    ASSERT_TRUE(write_tuning(*adl, card, {{0, 2601}, {9, 10}}));
    const auto writes = adl_sim::recorded_writes(driver.path());
    ASSERT_TRUE(writes);
    ASSERT_EQ(writes->size(), 1u);  // one driver call for all values
    // The record holds what was asked for, 2601, before the driver rounds. The false says that the
    // entry sets a value instead of resetting to the default.
    EXPECT_EQ(writes->front().entries, (std::vector<adl_sim::WrittenEntry>{{0, 2601, false}, {9, 10, false}}));
    // 2601 / 5 is 520.2, so the nearest step is 520 * 5 = 2600.
    EXPECT_EQ(read_tuning(*adl, card)->values.at(0), 2600);  // the driver rounds to 5 MHz

    // Both indices are refused before the driver is called: the number of recorded writes checked
    // below is still one.
    EXPECT_EQ(write_tuning(*adl, card, {{75, 1}}).error(), "Index 75 außerhalb");
    EXPECT_EQ(write_tuning(*adl, card, {{-1, 1}}).error(), "Index -1 außerhalb");
    EXPECT_EQ(adl_sim::recorded_writes(driver.path())->size(), 1u);

    // From here the driver itself refuses, and its code has to appear in the message.
    driver.change([](auto& s) { s["fail"] = {{"ADL2_Overdrive8_Setting_Set", -8}}; });
    EXPECT_EQ(write_tuning(*adl, card, {{0, 2000}}).error(), "Treiber lehnt ab (Fehler -8)");

    // The second card reports Overdrive 7, so reading its tuning fails and the message names that
    // version.
    const GpuCard& old_card = (*cards)[1];
    EXPECT_EQ(read_tuning(*adl, old_card).error(), "Karte unterstützt kein Overdrive 8 (Version 7)");
}

}  // namespace
}  // namespace tw
