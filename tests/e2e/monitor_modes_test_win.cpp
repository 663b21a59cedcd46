// "--ueberwachung-lesen" and "--cpu-lesen" on the real Taktwerk.exe under
// Wine: once with Wine's own PDH and DXGI, where nearly nothing can be
// measured, and once with the pdh.dll and dxgi.dll stand-ins in System32.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "adl_sim/adl_sim.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "cpu/cpu_monitor.h"
#include "cpu/cpu_monitor_win.h"
#include "e2e/taktwerk_run_win.h"
#include "support/sim_driver.h"
#include "support/smart_fixture.h"
#include "ueberwachung/write_day.h"

namespace tw::testing {
namespace {

using nlohmann::json;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The constant is the full text line with prefix and line break. The JSON test adds both to
// cpu_error and compares, which ties the two reports to the same message.
constexpr const char* kCpuError = "FEHLER: CPU-Zähler (Processor Information) nicht verfügbar\n";
// When the counters work, this sentence also appears in the CPU block. The tests therefore check
// it at the end of the output, where it closes the power plan block.
constexpr const char* kPlanBlockEnd = "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n";
// The path is compared with the recorded calls after they have been parsed, so it holds single
// backslashes and the wildcard for all instances.
constexpr const char* kPerformancePath = "\\Processor Information(*)\\% Processor Performance";
// This is the PDH format flag PDH_FMT_NOCAP100. Without it PDH cuts counter values at 100, which
// would hide a processor running above its nominal clock.
constexpr unsigned kNoCap100 = 0x8000;

// What the host's own CPU, memory and clock make of the report.
std::string normalized(std::string text) {
    // The patterns match only numbers with exactly one decimal. A "?" for an unavailable value or
    // a changed format stays in the text and is compared literally.
    const std::pair<const char*, const char*> replacements[] = {
        {R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})", "{ZEIT}"},
        {R"(CPU gesamt \d+\.\d % · höchster Kern \d+\.\d %)", "CPU gesamt {x} % · höchster Kern {x} %"},
        {R"(RAM frei \d+\.\d GB · Commit \d+\.\d / \d+\.\d GB)", "RAM frei {x} GB · Commit {x} / {x} GB"},
        {R"(\(≈ \d+\.\d GB\))", "(≈ {x} GB)"},
    };
    for (const auto& [pattern, replacement] : replacements)
        text = std::regex_replace(text, std::regex(pattern), replacement);
    return text;
}

// Returns the first captured number, or -1 if the line is missing. The callers expect more than 0,
// so a missing line fails the same check as a figure of zero.
double memory_figure(const std::string& output, const char* pattern) {
    std::smatch found;
    return std::regex_search(output, found, std::regex(pattern)) ? std::stod(found[1]) : -1;
}

// The exact comparison fixes which lines remain when the counters are missing. Memory and CPU load
// still have figures, paging shows "?", and the notes come last.
TEST(MonitorWithWinesDlls, ReportsShowTheUnavailableForms) {
    TaktwerkSandbox sandbox;
    const TaktwerkRun report = sandbox.run({"--ueberwachung-lesen"});
    EXPECT_EQ(report.exit_code, 0u);
    EXPECT_EQ(normalized(report.output),
              "Taktwerk – Überwachung · {ZEIT} · nur lesen\n"
              "CPU gesamt {x} % · höchster Kern {x} %\n"
              "RAM frei {x} GB · Commit {x} / {x} GB\n"
              "Auslagerung ? % (≈ {x} GB) · Spitze seit Start ? %\n"
              "Seitenausgabe ? /s\n"
              "Summe heute (Schätzung, kein SMART-Vergleich): noch keine Messung\n"
              "Ein-/Ausgabe (Platte und Netz): keine Messung\n"
              "WSL-VM: kein Zähler vmmemWSL gefunden (WSL aus?)\n"
              "Hinweis: Seitenausgabe nicht messbar\n"
              "Hinweis: Prozess-Schreiblast nicht messbar\n")
        << report.output;
    // Real memory figures, and no page-file estimate without its counter.
    EXPECT_GT(memory_figure(report.output, R"(RAM frei (\d+\.\d) GB)"), 0);
    // The pattern passes over the first commit figure and captures the second, the limit.
    EXPECT_GT(memory_figure(report.output, R"(Commit \d+\.\d / (\d+\.\d) GB)"), 0);
    // This looks at the raw output because normalized() has replaced the number in these brackets
    // with {x}.
    EXPECT_THAT(report.output, HasSubstr("(≈ 0.0 GB)"));

    // Missing CPU counters are no failure of the run: the error line takes the place of the CPU
    // block, the power plan follows, and the exit code stays 0.
    const TaktwerkRun cpu = sandbox.run({"--cpu-lesen"});
    EXPECT_EQ(cpu.exit_code, 0u);
    EXPECT_THAT(cpu.output, StartsWith(std::string(kCpuError) + "Energieplan"));
    EXPECT_THAT(cpu.output, EndsWith(kPlanBlockEnd));
}

// The printed bytes are exactly one document.
json parsed_document(const TaktwerkRun& run) {
    EXPECT_TRUE(run.output.starts_with("{")) << run.output;
    EXPECT_TRUE(run.output.ends_with("}\n")) << run.output;
    // Malformed text gives a discarded value and no exception, so the callers' is_object() check
    // reports it together with the output.
    return json::parse(run.output, nullptr, false);
}

TEST(MonitorWithWinesDlls, JsonReportsHaveNullsForWhatCannotBeMeasured) {
    TaktwerkSandbox sandbox;
    const TaktwerkRun report = sandbox.run({"--ueberwachung-lesen", "--json"});
    EXPECT_EQ(report.exit_code, 0u);
    const json monitor = parsed_document(report);
    ASSERT_TRUE(monitor.is_object()) << report.output;
    // These are the values the text report shows as "?" or leaves out. In JSON they must be
    // present and null, so a reader can tell "not measured" from 0.
    for (const char* member : {"paging_usage_percent", "paging_peak_percent", "page_output_per_s", "wsl_vm_write_mb_s",
                               "written_today_smart_gb"}) {
        ASSERT_TRUE(monitor.contains(member)) << member;
        EXPECT_TRUE(monitor[member].is_null()) << member;
    }
    EXPECT_GT(monitor["ram_free_gb"].get<double>(), 0);
    EXPECT_GT(monitor["commit_limit_gb"].get<double>(), 0);
    // A list without measurements is an empty array and not null, unlike the single values above.
    EXPECT_EQ(monitor["top_writers"], json::array());
    EXPECT_EQ(monitor["notes"], json::array({"Seitenausgabe nicht messbar", "Prozess-Schreiblast nicht messbar"}));

    const TaktwerkRun cpu = sandbox.run({"--json", "--cpu-lesen"});
    EXPECT_EQ(cpu.exit_code, 0u);
    const json document = parsed_document(cpu);
    ASSERT_TRUE(document.is_object()) << cpu.output;
    // The key is checked first because document is const, and reading an absent key from a const
    // JSON object is not allowed.
    ASSERT_TRUE(document.contains("cpu"));
    EXPECT_TRUE(document["cpu"].is_null());
    // cpu_error holds the message without prefix and line break, so adding both must give the text
    // line again.
    EXPECT_EQ("FEHLER: " + document["cpu_error"].get<std::string>() + "\n", kCpuError);
    // The plan block follows either way.
    EXPECT_TRUE(document["power_plan"].is_object());
    EXPECT_EQ(document["cpu_profile_autostart"], false);
}

TEST(MonitorWithWinesDlls, SmartLinesFromAFreshSmartFile) {
    TaktwerkSandbox sandbox;
    // The sandbox has no data folder yet, and both SMART files belong in it.
    ASSERT_TRUE(create_folders(sandbox.data_folder()));
    ASSERT_TRUE(write_file_atomic(sandbox.data_file("smart.json"), fresh_smart_json()));
    // The day file has to carry today's date, since the expected 45.6 GB are reported as written
    // today.
    ASSERT_TRUE(write_file_atomic(sandbox.data_file("smart-tag.json"), smart_day_file_of_today()));
    const TaktwerkRun report = sandbox.run({"--ueberwachung-lesen"});
    EXPECT_EQ(report.exit_code, 0u);
    // The expected lines are joined without a gap. This also shows that the SMART lines take the
    // place of the estimate line "Summe heute", which stands here when there is no SMART file.
    EXPECT_THAT(report.output, HasSubstr("Seitenausgabe ? /s\n"
                                         "Heute geschrieben (SMART): 45.6 GB\n"
                                         "SSD-Verschleiß Attrappe NVMe 2 TB: 81 % verbraucht (GELB)\n"
                                         "Ein-/Ausgabe (Platte und Netz): keine Messung\n"))
        << report.output;
}

class MonitorWithStandIns : public ::testing::Test {
protected:
    void SetUp() override {
        // The override list must contain exactly "pdh,dxgi=n". With Wine's own libraries the
        // expected figures could not appear, so the tests are skipped, and a skip in SetUp keeps
        // the test body from running.
        if (environment_variable("WINEDLLOVERRIDES").value_or("").find("pdh,dxgi=n") == std::string::npos) {
            GTEST_SKIP() << "läuft im ctest-Eintrag e2e_tests_ueberwachung (WINEDLLOVERRIDES pdh,dxgi=n)";
        }
        // The program runs against copies because calls are recorded in the PDH file. The test
        // data stays unchanged, and each test starts with only its own calls.
        for (const char* name : {"ueberwachung-karte.json", "ueberwachung-pdh.json", "ueberwachung-dxgi.json"}) {
            ASSERT_TRUE(copy_file(e2e_data_file(name), join_path(sandbox_.root(), name)));
        }
    }

    std::string file(const char* name) const { return join_path(sandbox_.root(), name); }
    // Reads the file afresh on each call, so it shows the state after the latest run. Without
    // recorded calls it returns an empty list, while an unreadable file makes value() throw.
    json pdh_calls() const {
        return json::parse(read_file(file("ueberwachung-pdh.json")).value()).value("calls", json::array());
    }

    TaktwerkRun run(const std::vector<std::string>& args) const {
        return sandbox_.run(args, {{adl_sim::kScenarioVariable, file("ueberwachung-karte.json")},
                                   {"TAKTWERK_PDH_SZENARIO", file("ueberwachung-pdh.json")},
                                   {"TAKTWERK_DXGI_SZENARIO", file("ueberwachung-dxgi.json")}});
    }

    TaktwerkSandbox sandbox_;
};

TEST_F(MonitorWithStandIns, ReportOfDrivesWritersVmsAndGpuMemory) {
    ASSERT_TRUE(create_folders(sandbox_.data_folder()));
    // The amounts are bytes: 3221225472 / 1024³ = 3, which the report shows as "C: 3.0 GB". Drive
    // Z with 0 is listed as well. The first line carries today's date, to which the sum belongs.
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("schreib-tag.txt"),
                                  date_text(local_now()) + " heute\nC=3221225472\nZ=0\n"));
    const TaktwerkRun report = run({"--ueberwachung-lesen"});
    EXPECT_EQ(report.exit_code, 0u);
    // The three adapters cover the three outcomes: one matched to GPU 1, one measured but not
    // matched to a card, and one that could not be measured and appears only as a note.
    EXPECT_EQ(normalized(report.output),
              "Taktwerk – Überwachung · {ZEIT} · nur lesen\n"
              "CPU gesamt {x} % · höchster Kern {x} %\n"
              "RAM frei {x} GB · Commit {x} / {x} GB\n"
              "Auslagerung 25.0 % (≈ {x} GB) · Spitze seit Start 40.0 %\n"
              "Seitenausgabe 12.5 /s\n"
              "Platte C: schreibt 24.5 MB/s\n"
              "Summe heute (Schätzung, kein SMART-Vergleich): C: 3.0 GB · Z: 0.0 GB\n"
              "Ein-/Ausgabe (Platte und Netz): chrome 3.00 MB/s\n"
              "Ein-/Ausgabe (Platte und Netz): WSL (vmmemWSL) 3.00 MB/s\n"
              "Ein-/Ausgabe (Platte und Netz): Hyper-V-VM (vmmem) 0.50 MB/s\n"
              "VM-Prozess vmmemWSL: 3.00 MB/s Schreiblast\n"
              "VM-Prozess vmmem: 0.50 MB/s Schreiblast\n"
              "VM-Prozess vmwp: 0.00 MB/s Schreiblast\n"
              "WSL-VM (Prozess vmmemWSL): 3.00 MB/s Schreiblast. Hinweis: Windows ordnet VHDX-Schreibzugriffe "
              "keinem Prozess zu (Test: 600 MB in WSL, C: +24..34 MB/s, vmmemWSL/vmwp/System 0 MB).\n"
              "GPU 1: dediziert 4.00 / 24.0 GB · geteilt 0.50 GB\n"
              "AMD-Adapter (nicht eindeutig zugeordnet, Kennung luid_0x00000000_0x0000B002_phys_0): "
              "dediziert 1.00 / 8.0 GB · geteilt 0.00 GB (keine ADL-Karte zugeordnet)\n"
              "Hinweis: GPU-Speicher für luid_0x00000000_0x0000C003_phys_0 nicht messbar\n")
        << report.output;
    // A reader never writes the day's file.
    EXPECT_EQ(report.files.at("AppData/Taktwerk/schreib-tag.txt"),
              date_text(local_now()) + " heute\nC=3221225472\nZ=0\n");

    // Without the driver the adapter of the card stays unmatched too.
    const TaktwerkRun no_cards =
        sandbox_.run({"--ueberwachung-lesen"}, {{"TAKTWERK_PDH_SZENARIO", file("ueberwachung-pdh.json")},
                                                {"TAKTWERK_DXGI_SZENARIO", file("ueberwachung-dxgi.json")}});
    // This is the adapter reported above as GPU 1, with the same 4.00 of 24.0 GB. Its memory is
    // still measured without the card scenario; only the card number is lost.
    EXPECT_THAT(no_cards.output, HasSubstr("AMD-Adapter (nicht eindeutig zugeordnet, Kennung "
                                           "luid_0x00000000_0x0000A001_phys_0): dediziert 4.00 / 24.0 GB"));
}

// The same scenario files feed this test and the text report above, so both must give the same
// figures in their own form.
TEST_F(MonitorWithStandIns, JsonReportOfDrivesWritersAndGpuMemory) {
    const TaktwerkRun report = run({"--ueberwachung-lesen", "--json"});
    EXPECT_EQ(report.exit_code, 0u);
    const json monitor = parsed_document(report);
    ASSERT_TRUE(monitor.is_object()) << report.output;
    EXPECT_NEAR(monitor["paging_usage_percent"].get<double>(), 25.0, 1e-9);
    EXPECT_NEAR(monitor["page_output_per_s"].get<double>(), 12.5, 1e-9);
    ASSERT_EQ(monitor["drives"].size(), 1u);
    EXPECT_EQ(monitor["drives"][0]["letter"], "C");
    // The tolerance of 0.05 covers about the range that the text report rounds to 24.5.
    EXPECT_NEAR(monitor["drives"][0]["write_mb_s"].get<double>(), 24.5, 0.05);
    EXPECT_NEAR(monitor["wsl_vm_write_mb_s"].get<double>(), 3.0, 1e-9);
    // The third adapter could not be measured, so it has no entry here and shows up only in the
    // notes.
    ASSERT_EQ(monitor["gpu_memory"].size(), 2u);
    EXPECT_EQ(monitor["gpu_memory"][0]["card_number"], 1);
    EXPECT_NEAR(monitor["gpu_memory"][0]["dedicated_used_gb"].get<double>(), 4.0, 1e-9);
    EXPECT_EQ(monitor["gpu_memory"][1]["matched"], false);
    // An unmatched adapter keeps its entry, with null as the card number, so it cannot be taken
    // for a real card.
    EXPECT_TRUE(monitor["gpu_memory"][1]["card_number"].is_null());
    EXPECT_EQ(monitor["notes"], json::array({"GPU-Speicher für luid_0x00000000_0x0000C003_phys_0 nicht messbar"}));

    const TaktwerkRun cpu = run({"--cpu-lesen", "--json"});
    EXPECT_EQ(cpu.exit_code, 0u);
    const json document = parsed_document(cpu);
    ASSERT_TRUE(document.is_object()) << cpu.output;
    EXPECT_TRUE(document["cpu_error"].is_null());
    // The model is that of the host, so the expected value is read in the test process instead of
    // being written down.
    EXPECT_EQ(document["cpu"]["model"], read_cpu_identity().model);
    // 37.5 is the mean of the two processors' loads, (25 + 50) / 2.
    EXPECT_NEAR(document["cpu"]["total_load_percent"].get<double>(), 37.5, 1e-9);
    ASSERT_EQ(document["cpu"]["processors"].size(), 2u);
    EXPECT_NEAR(document["cpu"]["processors"][1]["load_percent"].get<double>(), 50.0, 1e-9);
    // Null is expected although the counters work: the text report says that a temperature needs a
    // driver.
    EXPECT_TRUE(document["cpu"]["temperature_c"].is_null());
}

TEST_F(MonitorWithStandIns, CpuReportWithAClockAboveNominal) {
    const CpuIdentity identity = read_cpu_identity();
    // Wine reports the nominal clock as every processor's maximum: no cap.
    for (const auto& [number, max] : identity.max_mhz) ASSERT_LE(max, 1.01 * identity.nominal_mhz);
    // The expected clock is a multiple of the nominal clock, so without a nominal clock there
    // would be nothing to compare.
    ASSERT_GT(identity.nominal_mhz, 0);
    // The factor stands for 112.5 % performance. With a nominal 3200 MHz the report has to show
    // 3600 MHz; a counter value cut at 100 would give 3200 and fail the test.
    const double clock = identity.nominal_mhz * 1.125;
    // The set counts cores and not threads. If processors 0 and 1 share a core index, it holds one
    // entry and the report must say 1; with different indexes it must say 2.
    std::set<unsigned> cores;
    for (unsigned number : {0u, 1u}) {
        const auto found = identity.topology.find(static_cast<std::uint8_t>(number));
        // A processor without topology data counts as a core of its own, under its processor
        // number.
        cores.insert(found == identity.topology.end() ? number : found->second.core_index);
    }
    // The map is ordered by processor number, so its first and last entries give the two figures.
    // An empty map leads to the form for unreadable values.
    const std::string max_text = identity.max_mhz.empty()
                                     ? "Prozessor 0 nicht lesbar · letzter Prozessor –"
                                     : "Prozessor 0 " + format_shortest(identity.max_mhz.begin()->second) +
                                           " MHz · letzter Prozessor " +
                                           format_shortest(identity.max_mhz.rbegin()->second) + " MHz";

    const TaktwerkRun cpu = run({"--cpu-lesen"});
    EXPECT_EQ(cpu.exit_code, 0u);
    // The comparison stops at the word "Energieplan", because the plan's contents depend on the
    // machine. The closing line of that block is checked separately.
    EXPECT_THAT(
        cpu.output,
        StartsWith("CPU · " + identity.model + "\n" + "Hersteller " + identity.vendor + " · Nenntakt " +
                   format_ghz(identity.nominal_mhz) + " · Gesamtlast 37.5 %\n" +
                   "Höchsttakt laut Windows: " + max_text +
                   " (ohne Admin; gleich dem Nenntakt = kein Turbo-Deckel, Takte sind Schätzungen)\n"
                   "Temperatur: – (braucht Treiber, ohne Treiber nicht lesbar)\n"
                   "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n"
                   "Alle Kerne: " +
                   std::to_string(cores.size()) + " Kerne (2 Threads) · Last 37.5 % · Takt " + format_ghz(clock) +
                   "\n" + "  Prozessor  0: Last  25.0 % · Takt " + format_decimal(clock, 0) + " MHz\n" +
                   "  Prozessor  1: Last  50.0 % · Takt " + format_decimal(clock, 0) + " MHz\n" + "Energieplan"))
        << cpu.output;
    EXPECT_THAT(cpu.output, EndsWith(kPlanBlockEnd));

    // The performance counter is always read uncapped; the energy meter was
    // missing, so the power meter was added instead.
    int performance_reads = 0;
    // A recorded call is an array with its kind, the counter path and, for "feld", the format
    // flags. Each read of the performance counter must carry the flag, not just the last one.
    for (const json& call : pdh_calls()) {
        if (call[0] == "feld" && call[1] == kPerformancePath) {
            ++performance_reads;
            EXPECT_NE(call[2].get<unsigned>() & kNoCap100, 0u) << call.dump();
        }
    }
    // Two samples with two calls each make 4. The exact count also keeps the loop from passing
    // when no read was recorded.
    EXPECT_EQ(performance_reads, 4);  // a size call and a data call per sample
    // The last element of an "add" entry is its result, false here and true for the power meter
    // below. dump() writes JSON text, in which backslashes are doubled, so the raw strings contain
    // two of them.
    EXPECT_THAT(pdh_calls().dump(), HasSubstr(R"(["add","\\Energy Meter(RAPL_Package0_PKG)\\Power",false])"));
    EXPECT_THAT(pdh_calls().dump(), HasSubstr(R"(["add","\\Power Meter(*)\\Power",true])"));
}

}  // namespace
}  // namespace tw::testing
