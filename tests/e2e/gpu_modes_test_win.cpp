// The console modes of the main job on the real Taktwerk.exe under Wine,
// against the simulated driver DLL in System32.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "adl_sim/adl_sim.h"
#include "base/paths.h"
#include "base/system.h"
#include "e2e/card_sandbox_win.h"
#include "e2e/taktwerk_run_win.h"
#include "support/sim_driver.h"

namespace tw::testing {
namespace {

using ::testing::HasSubstr;

// Time stamps and the sandbox path differ from run to run.
std::string normalized(const std::string& output, const TaktwerkSandbox& sandbox) {
    // Both replacements build a copy, so the raw output stays available for the failure message.
    std::string text = std::regex_replace(output, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"), "{ZEIT}");
    // The search restarts at the front after each replacement. It ends because "{WURZEL}" does not
    // contain the root path, and it needs a non-empty root, since an empty one would match at
    // position 0 on each pass.
    for (std::size_t at; (at = text.find(sandbox.root())) != std::string::npos;) {
        text.replace(at, sandbox.root().size(), "{WURZEL}");
    }
    return text;
}

// Each test gets its own sandbox with the scenario and two exports but no zuordnung.ini. Tests
// that need assigned cards call assign_all() first; the command-line test relies on the empty
// start.
class GpuModes : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a
    // half-prepared sandbox.
    void SetUp() override { ASSERT_TRUE(prepare_profile_sandbox(sandbox_)); }

    // This is the same path that run() hands to the program, so the tests read back the writes
    // recorded for their own runs.
    std::string scenario() const { return card_scenario(sandbox_); }

    // Two cards share SUBSYS_0E3A1DA2, so only the part after the bar tells them apart. Just the
    // second of these lines gets zu-hoch.xml, whose values the driver limits reject.
    void assign_all() {
        ASSERT_TRUE(write_file_atomic(sandbox_.data_file("zuordnung.ini"),
                                      "SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019=leise.xml\r\n"
                                      "SUBSYS_0E3A1DA2|6&1F0A3B2&0&00000008=zu-hoch.xml\r\n"
                                      "SUBSYS_0E3A1458|6&3A1B2C3&0&00000010=leise.xml\r\n"
                                      "SUBSYS_E3661DA2|6&4B5C6D7&0&00000012=leise.xml\r\n"));
    }

    // The sandbox and scenario file outlive a single run, so what one call sets is seen by the
    // next. The order of runs within a test therefore matters.
    TaktwerkRun run(const std::vector<std::string>& args) const {
        return sandbox_.run(args, card_environment(sandbox_));
    }

    // The stored text is compared as it is, so it has to contain {ZEIT} and {WURZEL} where the
    // program prints a time or path. The file must exist, because the result of read_file is
    // dereferenced directly. A mismatch prints the raw output.
    void expect_golden(const TaktwerkRun& run, const std::string& golden) const {
        EXPECT_EQ(normalized(run.output, sandbox_), *read_file(e2e_data_file(golden))) << run.output;
    }

    TaktwerkSandbox sandbox_;
};

// Reading and comparing come before applying because their stored texts describe the untouched
// driver state. The last two runs then see the values that "--anwenden" left behind.
TEST_F(GpuModes, ReadCompareApplyAndReadAgain) {
    assign_all();
    TaktwerkRun reading = run({"--lesen"});
    EXPECT_EQ(reading.exit_code, 0u);
    expect_golden(reading, "lesen.txt");

    const TaktwerkRun comparison = run({"--vergleich"});
    EXPECT_EQ(comparison.exit_code, 0u);
    expect_golden(comparison, "vergleich.txt");
    EXPECT_TRUE(adl_sim::recorded_writes(scenario())->empty());  // reading never writes

    const TaktwerkRun applying = run({"--anwenden"});
    // One card set and three refused still gives 1, so the exit code reports partial success as a
    // failure.
    EXPECT_EQ(applying.exit_code, 1u);  // three of the four cards are refused
    expect_golden(applying, "anwenden.txt");
    // Only the first card was written; the refused ones got no driver call at all.
    const auto writes = *adl_sim::recorded_writes(scenario());
    // This has to be a fatal check, because the next line indexes the first entry.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].adapter_index, 0);
    // The limit runs from 25 to 100, so the 105 °C in zu-hoch.xml refuses the whole card and not
    // just that one value.
    EXPECT_THAT(applying.files.at("AppData/Taktwerk/log.txt"),
                HasSubstr("  GPU 4 · Bus 8 · PCIe x8 (SUBSYS 0E3A1DA2): FEHLER – nicht gesetzt – "
                          "Lüfter P3 Temp = 105 °C liegt außerhalb der Treiber-Grenze 25–100\n"));

    // The profile asks for 2603 MHz and the driver stores 2605, so the reading shows the driver's
    // figure and not the requested one.
    reading = run({"--lesen"});
    EXPECT_THAT(reading.output, HasSubstr("  Eingestellt: Takt 500–2605 MHz · VRAM max 2400 MHz · "
                                          "Spannung max 1150 mV · Leistung -5 %\n"));
    // The rounded clock stays two MHz off the profile: still different.
    EXPECT_THAT(run({"--vergleich"}).output,
                HasSubstr("    GPU-Takt max              2603    2605  500–3000      ANDERS MHz\n"
                          "    GPU-Takt min               500     500  500–3000      gleich \n"
                          "    VRAM-Takt max             2400    2400  1000–2800     gleich \n"
                          "    Leistungsgrenze             -5      -5  -10–15        gleich \n"
                          "    Zero-RPM                     0       0  0–1           gleich \n"
                          "    → 1 Wert(e) anders, alle innerhalb der Treiber-Grenzen.\n"));
}

TEST_F(GpuModes, ApplySelectedCardsOnly) {
    assign_all();
    // "+1" counts as card 1, while 9 matches no card and is passed over: no output line, no effect
    // on the exit code.
    const TaktwerkRun first = run({"--anwenden-gpu", "+1", "9"});
    EXPECT_EQ(first.exit_code, 0u);
    EXPECT_EQ(first.output,
              "GPU 1 · Bus 3 · PCIe x16: OK – leise.xml geladen, Treiber rundet: GPU-Takt max 2603→2605\n");
    // With no matching card at all the run is still a success and prints nothing.
    const TaktwerkRun none = run({"--anwenden-gpu", "9"});
    EXPECT_EQ(none.exit_code, 0u);
    EXPECT_EQ(none.output, "");
    // Here the number stands before the switch. GPU 4 is the card with zu-hoch.xml, so the run
    // fails, and the count below stays at the single write of the first run.
    EXPECT_EQ(run({"4", "--anwenden-gpu"}).exit_code, 1u);
    EXPECT_EQ(adl_sim::recorded_writes(scenario())->size(), 1u);
}

TEST_F(GpuModes, AssignOnTheCommandLine) {
    const std::string export_path = e2e_data_file("polaris.xml");
    // Two cards carry this SUBSYS, so the id alone cannot pick one and the program refuses to
    // choose.
    TaktwerkRun run_ = run({"--zuordnen", "SUBSYS_0E3A1DA2", e2e_data_file("leise.xml")});
    EXPECT_EQ(run_.exit_code, 1u);
    EXPECT_EQ(run_.output, "FEHLER: mehrere Karten mit SUBSYS SUBSYS_0E3A1DA2 – bitte im Fenster zuordnen\n");

    // The id is given in lower case and without its prefix, yet it finds the card: the refusal
    // comes from the later comparison of device ids, 744C in the file against 73BF on the card.
    run_ = run({"--zuordnen", "0e3a1458", e2e_data_file("leise.xml")});
    EXPECT_EQ(run_.exit_code, 1u);
    EXPECT_EQ(run_.output,
              "FEHLER: Diese Datei ist für eine andere Karte (Datei DevID 744C, Karte DevID 73BF). "
              "Nicht übernommen.\n");

    // Assigning and comparing work in one call, with the assignment line printed ahead of the
    // report. The id is echoed in upper case although it was typed in lower case.
    run_ = run({"--zuordnen", "SUBSYS_e3661da2", export_path, "--vergleich"});
    EXPECT_EQ(run_.exit_code, 0u);
    EXPECT_THAT(run_.output, ::testing::StartsWith("Zugeordnet: SUBSYS E3661DA2 → polaris.xml \n"
                                                   "Taktwerk – Vergleich "));
    // The export lies outside the profile folder, so assigning has to copy it there byte for byte.
    EXPECT_EQ(run_.files.at("AppData/Taktwerk/Profile/polaris.xml"), *read_file(export_path));
    // The leading line break in the expected text makes sure that the entry starts a line of its
    // own.
    EXPECT_THAT(run_.files.at("AppData/Taktwerk/zuordnung.ini"),
                HasSubstr("\r\nSUBSYS_E3661DA2|6&4B5C6D7&0&00000012=polaris.xml\r\n"));
}

TEST_F(GpuModes, DriverFailuresAreReportedExactly) {
    // Each case changes the scenario in place through edit and names the one output line it must
    // lead to.
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        std::string output;
    };
    const Case cases[] = {
        {"no driver", [](auto& s) { s["library_missing"] = true; },
         "FEHLER: AMD-Treiber nicht gefunden (atiadlxx.dll fehlt) – ist ein AMD-Grafiktreiber installiert?\n"},
        {"old driver", [](auto& s) { s["missing_functions"] = {"ADL2_Overdrive8_Current_SettingX2_Get"}; },
         "FEHLER: Treiber zu alt: Funktion ADL2_Overdrive8_Current_SettingX2_Get fehlt\n"},
        {"no cards", [](auto& s) { s["no_adapters"] = true; }, "FEHLER: Keine AMD-Grafikkarte gefunden\n"},
    };
    for (const Case& c : cases) {
        // The edit works on the scenario currently in the sandbox, which is the full one again at
        // the start of each case.
        auto state = *adl_sim::read_scenario(scenario());
        c.edit(state);
        ASSERT_TRUE(adl_sim::write_scenario(scenario(), state));
        // Both reading modes have to stop with the same line and exit code 1, since each needs the
        // driver before it can report anything.
        for (const char* mode : {"--lesen", "--vergleich"}) {
            const TaktwerkRun result = run({mode});
            EXPECT_EQ(result.exit_code, 1u) << c.name << mode;
            EXPECT_EQ(result.output, c.output) << c.name << mode;
        }
        // Without this reset the changes would add up: library_missing from the first case would
        // still be set in the second and hide the message about the missing function.
        ASSERT_TRUE(adl_sim::write_scenario(scenario(), load_test_json("e2e/daten/karten.json")));
    }
}

}  // namespace
}  // namespace tw::testing
