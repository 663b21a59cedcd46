// "--lesen --json" and "--vergleich --json" in-process against the simulated
// driver with the cards and profiles of the console-mode tests (tests/e2e/daten).
#include "profil/console_reports.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <regex>

#include <nlohmann/json.hpp>

#include "profil/assignment.h"
#include "support/sim_driver.h"

namespace tw {
namespace {

using nlohmann::json;

// Fixed time, so the documents are reproducible; its one-digit month, day and seconds show the
// zero padding in 2026-01-05 14:03:07.
constexpr LocalTime kNow{2026, 1, 5, 14, 3, 7};
constexpr const char* kNoOverdrive8 = "Karte unterstützt kein Overdrive 8 (Version 7)";

class ConsoleReportsJson : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::place_test_profiles({"leise.xml", "zu-hoch.xml"}));
        adl_ = *driver_.connect();
        cards_ = *list_cards(adl_, {{"\\\\.\\DISPLAY1", "1024×768"}});
        ASSERT_EQ(cards_.size(), 4u);
        // As in the console-mode tests: the second card by bus has zu-hoch.xml.
        for (const GpuCard& card : cards_) {
            // Buses run 3, 12, 10, 8 in list order, so this gives cards_[3] zu-hoch.xml and the
            // others leise.xml.
            ASSERT_TRUE(set_assignment(card, card.bus == 8 ? "zu-hoch.xml" : "leise.xml"));
        }
    }

    // Dumping and parsing again checks what a reader of the text gets, and compares objects
    // without regard to key order. The settings are loaded on each call, so an assignment changed
    // within a test shows up in the next reading.
    json reading() const { return json::parse(reading_json(adl_, cards_, load_settings(), kNow).dump()); }
    json comparison() const { return json::parse(comparison_json(adl_, cards_, kNow).dump()); }

    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::SimulatedDriver driver_{testing::load_test_json("e2e/daten/karten.json")};
    AdlLibrary adl_;
    std::vector<GpuCard> cards_;
};

using Reading = std::optional<int>;

// Expected values of one card. An empty Reading demands a JSON null, so a sensor without a reading
// is told apart from a reading of 0.
struct CardReading {
    const char* label;
    int bus;
    const char* subsys;
    int adl_index;
    const char* profile;
    Reading lanes, gen;
    // gpu, vram, voltage, power, fan %, fan rpm, edge, hotspot
    std::array<Reading, 8> sensors;
    const char* settings_error;  // nullptr: settings and driver values present
};

TEST_F(ConsoleReportsJson, ReadingHasEveryCardInReportOrderWithNullsForMissingReadings) {
    const std::array<Reading, 8> nothing{};
    // In the order of the report, not of the buses. GPU 2 lacks Overdrive 8 but still has its
    // profile and lanes; GPU 3 and 4 have settings although no sensor answers, so the two parts
    // are independent.
    const CardReading cards[] = {
        {"GPU 1 · Bus 3 · PCIe x16 Gen 4",
         3,
         "0E3A1DA2",
         0,
         "leise.xml",
         16,
         4,
         {2450, 1250, 1050, 310, 30, 1200, 55, 70},
         nullptr},
        {"GPU 2 · Bus 12 · PCIe x8", 12, "E3661DA2", 5, "leise.xml", 8, std::nullopt, nothing, kNoOverdrive8},
        {"GPU 3 · Bus 10 · PCIe x8", 10, "0E3A1458", 4, "leise.xml", 8, std::nullopt, nothing, nullptr},
        {"GPU 4 · Bus 8 · PCIe x8 Gen 4", 8, "0E3A1DA2", 3, "zu-hoch.xml", 8, 4, nothing, nullptr},
    };
    // Same order as the sensors array above, since one index runs through both.
    const char* sensor_names[] = {"gpu_clock_mhz", "vram_clock_mhz", "gpu_voltage_mv", "power_w",
                                  "fan_percent",   "fan_rpm",        "temperature_c",  "hotspot_c"};
    const json document = reading();
    EXPECT_EQ(document["time"], "2026-01-05 14:03:07");
    ASSERT_EQ(document["cards"].size(), std::size(cards));
    for (std::size_t i = 0; i < std::size(cards); ++i) {
        const CardReading& expected = cards[i];
        const json& card = document["cards"][i];
        SCOPED_TRACE(expected.label);
        EXPECT_EQ(card["number"], i + 1);
        EXPECT_EQ(card["label"], expected.label);
        EXPECT_EQ(card["bus"], expected.bus);
        EXPECT_EQ(card["subsys"], expected.subsys);
        EXPECT_EQ(card["adl_index"], expected.adl_index);
        EXPECT_EQ(card["profile"], expected.profile);
        const auto expect_reading = [](const json& value, const Reading& reading, const char* name) {
            if (reading) {
                EXPECT_EQ(value, *reading) << name;
            } else {
                EXPECT_TRUE(value.is_null()) << name << ": " << value;
            }
        };
        expect_reading(card["pcie_lanes"], expected.lanes, "pcie_lanes");
        expect_reading(card["pcie_gen"], expected.gen, "pcie_gen");
        ASSERT_EQ(card["sensors"].size(), std::size(sensor_names));
        for (std::size_t s = 0; s < std::size(sensor_names); ++s) {
            // Needed before the lookup: on a const json, operator[] with an absent key is
            // undefined. Together with the size check it also pins the exact set of names, so a
            // reading the card lacks must be null and not left out.
            ASSERT_TRUE(card["sensors"].contains(sensor_names[s])) << sensor_names[s];
            expect_reading(card["sensors"][sensor_names[s]], expected.sensors[s], sensor_names[s]);
        }
        // Error and values exclude each other: with a reason given, both parts are null, and
        // otherwise the reason is null.
        if (expected.settings_error) {
            EXPECT_EQ(card["settings_error"], expected.settings_error);
            EXPECT_TRUE(card["settings"].is_null());
            EXPECT_TRUE(card["driver_values"].is_null());
        } else {
            EXPECT_TRUE(card["settings_error"].is_null());
            // The same for the three cards that have settings, whatever their profile: 2500 is
            // what the driver holds, not the 2603 that leise.xml asks for.
            EXPECT_EQ(card["settings"], json::parse(R"j({"gpu_clock_min_mhz": 500, "gpu_clock_max_mhz": 2500,
                "vram_clock_max_mhz": 2500, "voltage_max_mv": 1150, "power_limit_percent": 0})j"));
            // The driver table of the text report: 19 offered settings by OD8 index.
            const json& values = card["driver_values"];
            // The array is packed: position 4 holds od8_index 14 and position 18 holds 47, so
            // entries must be found by od8_index and not by position. The fatal size check guards
            // values[18].
            ASSERT_EQ(values.size(), 19u);
            EXPECT_EQ(values[0], json::parse(R"j({"od8_index": 0, "label": "GPU-Takt max", "unit": "MHz",
                "min": 500, "max": 3000, "default": 2500, "current": 2500})j"));
            EXPECT_EQ(values[4], json::parse(R"j({"od8_index": 14, "label": "Speicher-Timing", "unit": null,
                "min": 0, "max": 1, "default": 0, "current": 0})j"));
            EXPECT_EQ(values[18], json::parse(R"j({"od8_index": 47, "label": "Stromgrenze TDC %", "unit": "%",
                "min": -10, "max": 10, "default": 0, "current": 0})j"));
        }
    }
    EXPECT_EQ(document["cards"][0]["name"], "AMD Radeon RX 7900 XTX");
    EXPECT_EQ(document["cards"][0]["displays"], json::array({"1024×768"}));
    EXPECT_EQ(document["cards"][1]["displays"], json::array());
    EXPECT_EQ(document["cards"][0]["slot"], "6&2D6C6E6&0&00000019");
}

TEST_F(ConsoleReportsJson, ReadingCardsFollowTheTextReport) {
    const std::string text = reading_report(adl_, cards_, load_settings(), kNow);
    std::vector<std::string> headings;
    // Group 2 is the heading without its line breaks; group 1 ties it to the start of the text or
    // of a line. The matched line must equal the JSON label, such as GPU 1 · Bus 3 · PCIe x16 Gen
    // 4.
    const std::regex heading(R"((^|\n)(GPU \d+ · Bus [^\n]*)\n)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), heading); it != std::sregex_iterator(); ++it) {
        headings.push_back((*it)[2]);
    }
    std::vector<std::string> labels;
    // Kept in a variable, because a loop over reading()["cards"] would refer into a temporary that
    // may be gone by the first pass.
    const json document = reading();
    for (const json& card : document["cards"]) labels.push_back(card["label"]);
    EXPECT_EQ(labels, headings);

    // A card without an assignment has a null profile, not an empty one.
    ASSERT_TRUE(set_assignment(cards_[2], std::nullopt));
    EXPECT_TRUE(reading()["cards"][2]["profile"].is_null());
}

TEST_F(ConsoleReportsJson, ComparisonPerCard) {
    const json document = comparison();
    EXPECT_EQ(document["time"], "2026-01-05 14:03:07");
    const json& cards = document["cards"];
    ASSERT_EQ(cards.size(), 4u);
    // Unlike in the reading, the label carries no PCIe generation.
    EXPECT_EQ(cards[0]["label"], "GPU 1 · Bus 3 · PCIe x16");
    EXPECT_EQ(cards[0]["subsys"], "0E3A1DA2");
    EXPECT_TRUE(cards[0]["error"].is_null());
    EXPECT_EQ(cards[0]["profile"], "leise.xml");
    EXPECT_EQ(cards[0]["rows"], json::parse(R"j([
        {"label": "GPU-Takt max", "od8_index": 0, "unit": "MHz", "profile_value": 2603, "current": 2500,
         "min": 500, "max": 3000, "status": "different", "settable": true},
        {"label": "GPU-Takt min", "od8_index": 1, "unit": "MHz", "profile_value": 500, "current": 500,
         "min": 500, "max": 3000, "status": "equal", "settable": true},
        {"label": "VRAM-Takt max", "od8_index": 8, "unit": "MHz", "profile_value": 2400, "current": 2500,
         "min": 1000, "max": 2800, "status": "different", "settable": true},
        {"label": "Leistungsgrenze", "od8_index": 9, "unit": "%", "profile_value": -5, "current": 0,
         "min": -10, "max": 15, "status": "different", "settable": true},
        {"label": "Zero-RPM", "od8_index": 15, "unit": "0/1", "profile_value": 0, "current": 1,
         "min": 0, "max": 1, "status": "different", "settable": true}])j"));
    EXPECT_EQ(cards[0]["errors"], json::array());
    // Four of the five rows: 2603 against 2500, 2400 against 2500, -5 against 0 and 0 against 1;
    // the minimum clock is equal. All lie within their limits, so the profile would be applied.
    EXPECT_EQ(cards[0]["different_count"], 4);
    EXPECT_EQ(cards[0]["would_apply"], true);

    // No comparison at all: the reason, and nulls where counts would be.
    EXPECT_EQ(cards[1]["error"], kNoOverdrive8);
    // leise.xml is assigned to this card as well, but without a comparison the profile stays null
    // here.
    EXPECT_TRUE(cards[1]["profile"].is_null());
    EXPECT_EQ(cards[1]["rows"], json::array());
    EXPECT_TRUE(cards[1]["different_count"].is_null());
    EXPECT_EQ(cards[1]["would_apply"], false);

    EXPECT_TRUE(cards[2]["error"].is_null());
    // A profile for another device still yields a comparison, so error stays null; the objection
    // goes into errors and blocks applying.
    EXPECT_EQ(cards[2]["errors"], json::array({"Profil ist für eine andere Karte (Datei DevID 744C, Karte 73BF)"}));
    EXPECT_EQ(cards[2]["would_apply"], false);

    EXPECT_EQ(cards[3]["profile"], "zu-hoch.xml");
    ASSERT_EQ(cards[3]["rows"].size(), 3u);
    EXPECT_EQ(cards[3]["rows"][2]["label"], "Lüfter P3 Temp");
    EXPECT_EQ(cards[3]["rows"][2]["profile_value"], 105);
    // 105 exceeds the limit of 100. One such row is enough to make would_apply false for the whole
    // profile.
    EXPECT_EQ(cards[3]["rows"][2]["status"], "out_of_range");
    EXPECT_EQ(cards[3]["errors"], json::array({"Lüfter P3 Temp = 105 °C liegt außerhalb der Treiber-Grenze 25–100"}));
    EXPECT_EQ(cards[3]["different_count"], 1);
    EXPECT_EQ(cards[3]["would_apply"], false);

    ASSERT_TRUE(set_assignment(cards_[0], std::nullopt));
    EXPECT_EQ(comparison()["cards"][0]["error"], "Kein Profil zugeordnet");
}

}  // namespace
}  // namespace tw
