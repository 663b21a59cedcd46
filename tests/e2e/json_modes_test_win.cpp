// "--json" with "--lesen", "--vergleich" and "--smart-lesen" on the real
// Taktwerk.exe under Wine: the printed bytes parse as one JSON document
// (the monitoring and CPU reports are in monitor_modes_test_win.cpp).
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "adl_sim/adl_sim.h"
#include "base/paths.h"
#include "base/system.h"
#include "e2e/card_sandbox_win.h"
#include "e2e/taktwerk_run_win.h"
#include "support/sim_driver.h"
#include "support/smart_fixture.h"

namespace tw::testing {
namespace {

using nlohmann::json;

// The whole output must be the document: no byte-order mark, nothing before
// or after it.
json parsed(const TaktwerkRun& run) {
    // The JSON parser skips a leading byte-order mark without complaint, so parsing alone would
    // not notice one.
    EXPECT_FALSE(run.output.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(run.output.starts_with("{")) << run.output;
    EXPECT_TRUE(run.output.ends_with("}\n")) << run.output;
    // With exceptions turned off, malformed text yields a discarded value instead of a throw. It
    // is not an object, so the callers' is_object() check fails and prints the output.
    return json::parse(run.output, nullptr, false);
}

// Three of the four cards have a profile. The one without lets the tests check the null and error
// members, and the one with zu-hoch.xml gives a card that would be refused.
class JsonGpuModes : public ::testing::Test {
protected:
    void SetUp() override {
        // This goes first because it creates the profile folder inside the data folder, where
        // zuordnung.ini is then written.
        ASSERT_TRUE(prepare_profile_sandbox(sandbox_));
        ASSERT_TRUE(write_file_atomic(sandbox_.data_file("zuordnung.ini"),
                                      "SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019=leise.xml\r\n"
                                      "SUBSYS_0E3A1DA2|6&1F0A3B2&0&00000008=zu-hoch.xml\r\n"
                                      "SUBSYS_0E3A1458|6&3A1B2C3&0&00000010=leise.xml\r\n"));
    }

    std::string scenario() const { return card_scenario(sandbox_); }
    TaktwerkRun run(const std::vector<std::string>& args) const {
        return sandbox_.run(args, card_environment(sandbox_));
    }

    TaktwerkSandbox sandbox_;
};

// The text report serves as the reference: its card headings are collected in order and must equal
// the JSON labels one by one.
TEST_F(JsonGpuModes, ReadingListsTheCardsInTheOrderOfTheTextReport) {
    const TaktwerkRun text = run({"--lesen"});
    std::vector<std::string> headings;
    // Group 2 holds the heading without the line breaks around it, so it can be compared with a
    // label directly.
    const std::regex heading(R"((^|\n)(GPU \d+ · Bus [^\n]*)\n)");
    for (auto it = std::sregex_iterator(text.output.begin(), text.output.end(), heading); it != std::sregex_iterator();
         ++it) {
        headings.push_back((*it)[2]);
    }
    // An empty list would make the comparison loop below pass without checking anything, so the
    // count is fixed first.
    ASSERT_EQ(headings.size(), 4u) << text.output;

    const TaktwerkRun reading = run({"--lesen", "--json"});
    EXPECT_EQ(reading.exit_code, 0u);
    const json document = parsed(reading);
    ASSERT_TRUE(document.is_object()) << reading.output;
    // Equal sizes are required before the loop uses one index for both lists.
    ASSERT_EQ(document["cards"].size(), headings.size());
    for (std::size_t i = 0; i < headings.size(); ++i) EXPECT_EQ(document["cards"][i]["label"], headings[i]);

    const json& first = document["cards"][0];
    EXPECT_EQ(first["name"], "AMD Radeon RX 7900 XTX");
    EXPECT_EQ(first["sensors"]["gpu_clock_mhz"], 2450);
    EXPECT_EQ(first["sensors"]["hotspot_c"], 70);
    EXPECT_EQ(first["profile"], "leise.xml");
    EXPECT_EQ(first["settings"]["voltage_max_mv"], 1150);
    // The RX 580 reports no sensors and offers no Overdrive 8; it has no profile here.
    const json& second = document["cards"][1];
    for (const auto& [name, value] : second["sensors"].items()) EXPECT_TRUE(value.is_null()) << name;
    // The loop above would also pass on an empty object. The count makes sure the sensors are
    // listed with null values and not left out.
    EXPECT_EQ(second["sensors"].size(), 8u);
    EXPECT_TRUE(second["profile"].is_null());
    // A card without readable settings stays in the list and carries its reason as text, while its
    // driver values are null.
    EXPECT_EQ(second["settings_error"], "Karte unterstützt kein Overdrive 8 (Version 7)");
    EXPECT_TRUE(second["driver_values"].is_null());
}

TEST_F(JsonGpuModes, ComparisonWithItsVerdictPerCard) {
    // "--json" comes first here and last in the reading test, so both orders have to work.
    const TaktwerkRun comparison = run({"--json", "--vergleich"});
    EXPECT_EQ(comparison.exit_code, 0u);
    const json document = parsed(comparison);
    ASSERT_TRUE(document.is_object()) << comparison.output;
    const json& cards = document["cards"];
    ASSERT_EQ(cards.size(), 4u);
    // Nothing has been applied in this sandbox, so these differences are against the driver's
    // initial values. Differences within the limits do not stop a profile: would_apply is still
    // true.
    EXPECT_EQ(cards[0]["different_count"], 4);
    EXPECT_EQ(cards[0]["would_apply"], true);
    EXPECT_EQ(cards[0]["rows"][0]["current"], 2500);
    EXPECT_EQ(cards[1]["error"], "Kein Profil zugeordnet");
    // Null keeps "nothing to compare" apart from a 0, which would mean that all values agree.
    EXPECT_TRUE(cards[1]["different_count"].is_null());
    // The limit violation is listed as text, and this one entry is enough to turn would_apply to
    // false.
    EXPECT_EQ(cards[3]["errors"], json::array({"Lüfter P3 Temp = 105 °C liegt außerhalb der Treiber-Grenze 25–100"}));
    EXPECT_EQ(cards[3]["would_apply"], false);
    EXPECT_TRUE(adl_sim::recorded_writes(scenario())->empty());
}

// A driver failure prints the plain text line even with "--json", so a caller has to look at the
// exit code before parsing the output.
TEST_F(JsonGpuModes, DriverFailureStaysTheErrorLine) {
    auto state = *adl_sim::read_scenario(scenario());
    state["no_adapters"] = true;
    ASSERT_TRUE(adl_sim::write_scenario(scenario(), state));
    for (const char* mode : {"--lesen", "--vergleich"}) {
        const TaktwerkRun result = run({mode, "--json"});
        EXPECT_EQ(result.exit_code, 1u) << mode;
        EXPECT_EQ(result.output, "FEHLER: Keine AMD-Grafikkarte gefunden\n") << mode;
    }
}

// "--json" alone, with a writing mode or with "--cpu-vergleich" selects no report. The program
// answers with the help text and exit code 0, so here the code alone does not tell that no mode
// ran.
TEST_F(JsonGpuModes, OtherCombinationsPrintTheHelpText) {
    // value() throws if the stored help text cannot be read, so a missing file cannot pass as an
    // empty expectation.
    const std::string help = read_file(join_path(join_path(TAKTWERK_TEST_DATA, "programm"), "hilfe.txt")).value();
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--json"}, {"--anwenden", "--json"}, {"--json", "--cpu-vergleich"}}) {
        const TaktwerkRun result = run(args);
        EXPECT_EQ(result.exit_code, 0u) << args[0];
        EXPECT_EQ(result.output, help) << args[0];
    }
    // "--anwenden" did not run.
    EXPECT_TRUE(adl_sim::recorded_writes(scenario())->empty());
}

// An unset variable counts as not overridden. The name must stand directly before "=n": in
// "powershell.exe,schtasks.exe=n" only schtasks.exe is found, which is enough because the caller
// checks both names.
bool overridden(const char* tool) {
    return environment_variable("WINEDLLOVERRIDES").value_or("").find(std::string(tool) + "=n") != std::string::npos;
}

// Two stages share one sandbox. The first run has no stored SMART data and must report nulls; the
// second finds the files written in between and must report their values.
TEST(JsonSmartMode, WinesDiskHasNullsAndAFreshFileHasValues) {
    if (overridden("powershell.exe") || overridden("schtasks.exe"))
        GTEST_SKIP() << "hier laufen Attrappen statt Wines Werkzeugen";
    TaktwerkSandbox sandbox;
    const TaktwerkRun wine_disk = sandbox.run({"--smart-lesen", "--json"});
    EXPECT_EQ(wine_disk.exit_code, 0u);
    const json none = parsed(wine_disk);
    ASSERT_TRUE(none.is_object()) << wine_disk.output;
    ASSERT_EQ(none["drives"].size(), 1u);
    const json& disk = none["drives"][0];
    EXPECT_EQ(disk["has_values"], false);
    EXPECT_EQ(disk["note"], "kein Gesundheitslog lesbar (Windows-Fehler 50) · SAT-SMART liefert keine Werte");
    for (const char* member : {"percent_used", "written_tb", "written_today_gb", "power_on_hours", "health"}) {
        // The member has to exist before it is read, because operator[] on a const JSON object
        // requires the key to be present. It also tells a null value from a missing member.
        ASSERT_TRUE(disk.contains(member)) << member;
        EXPECT_TRUE(disk[member].is_null()) << member;
    }
    // The hint appears while there are no values and is null in the second run, once the fresh
    // file supplies them.
    EXPECT_TRUE(none["admin_hint"].is_string());
    EXPECT_EQ(none["smart_task_exists"], true);  // Wine's schtasks answers every query with 0

    // No profile setup ran for this sandbox, so the data folder is created before the files are
    // written into it.
    ASSERT_TRUE(create_folders(sandbox.data_folder()));
    ASSERT_TRUE(write_file_atomic(sandbox.data_file("smart.json"), fresh_smart_json()));
    ASSERT_TRUE(write_file_atomic(sandbox.data_file("smart-tag.json"), smart_day_file_of_today()));
    const TaktwerkRun fresh = sandbox.run({"--json", "--smart-lesen"});
    EXPECT_EQ(fresh.exit_code, 0u);
    const json values = parsed(fresh);
    ASSERT_TRUE(values.is_object()) << fresh.output;
    ASSERT_EQ(values["drives"].size(), 1u);
    const json& nvme = values["drives"][0];
    EXPECT_EQ(nvme["model"], "Attrappe NVMe 2 TB");
    EXPECT_EQ(nvme["percent_used"], 81);
    // 45.6 has no exact binary form, so the value is compared with a tolerance.
    EXPECT_NEAR(nvme["written_today_gb"].get<double>(), 45.6, 1e-6);
    EXPECT_EQ(nvme["health"], "yellow");
    EXPECT_TRUE(values["admin_hint"].is_null());
}

}  // namespace
}  // namespace tw::testing
