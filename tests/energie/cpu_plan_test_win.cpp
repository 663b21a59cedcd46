// The CPU profile under Wine: the real adapter starts the powercfg stand-in
// in System32, and the real Taktwerk.exe runs "--cpu-vergleich" and "--start".
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "adl_sim/adl_sim.h"
#include "base/app_paths.h"
#include "base/paths.h"
#include "base/settings_store.h"
#include "base/system.h"
#include "base/system_tools_win.h"
#include "base/text.h"
#include "e2e/taktwerk_run_win.h"
#include "energie/cpu_plan.h"
#include "cpu/cpu_sets_win.h"
#include "energie/power_plan.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::testing {
namespace {

using nlohmann::json;
using Calls = std::vector<std::vector<std::string>>;

constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* kCopy = "c0b1e5a0-0000-4000-8000-000000000001";
constexpr const char* kSub = "54533251-82be-4824-96c1-47b60b740d00";
constexpr const char* kBoost = "be337238-0d82-4146-a960-4f3749d470c7";
constexpr const char* kEpp1 = "36687f9e-e3a5-4dbf-b1dc-15eb381c6864";

// Only one plan here, so the copy lands at index 1. Boost has the same value for AC and DC.
json user_plans() {
    return {{"language", "en"},
            {"active", kBalanced},
            {"overlay", "00000000-0000-0000-0000-000000000000"},
            {"schemes", {{{"guid", kBalanced}, {"name", "Balanced"}, {"values", {{kBoost, {{"ac", 2}, {"dc", 2}}}}}}}}};
}

// The folder the stand-in tools keep their state in.
class ToolsFolder {
public:
    // folder_ is declared last but is constructed before this body runs, so the state file has a
    // folder to go into.
    ToolsFolder() { EXPECT_TRUE(werkzeug_sim::write_state(powercfg_file(), user_plans())); }
    std::string path() const { return folder_.path(); }
    std::string powercfg_file() const { return folder_.file(werkzeug_sim::kPowercfgFile); }
    json powercfg() const { return werkzeug_sim::read_state(powercfg_file()).value(); }
    // The state starts without a "calls" entry; until the first command is recorded, this gives an
    // empty list.
    Calls calls() const { return powercfg().value("calls", json::array()).get<Calls>(); }

private:
    TestFolder folder_;
};

// The texts go into the attributes unescaped, so they must not contain quotes or markup. The value
// is a string and isn't checked, which lets a test write one that is out of range.
std::string profile_xml(const std::string& alias, const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CpuProfil version=\"1\">\r\n  "
           "<Einstellung alias=\"" +
           alias + "\" wert=\"" + value + "\" />\r\n</CpuProfil>\r\n";
}

// The same sequence as with the simulated tools, but each command passes through a real command
// line. That matters for arguments with a space, such as the plan name, and for the empty
// description after it.
TEST(CpuPlanUnderWine, ApplyTwiceAndRestoreThroughThePowercfgStandIn) {
    ToolsFolder tools;
    TestFolder root;
    ScopedEnvironment tools_env(werkzeug_sim::kFolderVariable, tools.path());
    ScopedEnvironment root_env("TAKTWERK_INSTALL_WURZEL", root.path());

    const CpuProfile profile{{"LEISTUNGSMODUS", 2}, {"PERFBOOSTMODE", 4}};
    const std::string applied = std::string("Kopie „Taktwerk CPU“ (") + kCopy +
                                ") ist aktiv · 1 Einstellung(en) gesetzt · Leistungsmodus Beste Leistung";
    EXPECT_EQ(apply_cpu_profile(windows_tools(), profile).value_or("FEHLER"), applied);
    const Calls first{{"/getactivescheme"},
                      {"/duplicatescheme", kBalanced},
                      {"/changename", kCopy, "Taktwerk CPU", ""},
                      {"/setacvalueindex", kCopy, kSub, kBoost, "4"},
                      {"/setdcvalueindex", kCopy, kSub, kBoost, "4"},
                      {"/setactive", kCopy},
                      {"/getactiveoverlayscheme"},
                      {"/overlaysetactive", "ded574b5-45a0-4f42-8737-46345c09c238"}};
    EXPECT_EQ(tools.calls(), first);

    EXPECT_EQ(apply_cpu_profile(windows_tools(), profile).value_or("FEHLER"), applied);
    // The record keeps growing over both runs, so the second expectation starts as a copy of the
    // first.
    Calls second = first;
    second.push_back({"/getactivescheme"});
    second.push_back({"/list"});
    // Positions 3 to 5 of the first run: the AC write, the DC write and /setactive. The end
    // position 6 is not included. The duplicate, the rename and the reading of the old overlay are
    // not repeated.
    second.insert(second.end(), first.begin() + 3, first.begin() + 6);
    second.push_back(first.back());
    EXPECT_EQ(tools.calls(), second);
    EXPECT_EQ(load_settings().get("CPU_VORHER"), kBalanced);

    EXPECT_EQ(restore_previous_plan(windows_tools()),
              std::string("Plan ") + kBalanced +
                  " ist wieder aktiv (Kopie „Taktwerk CPU“ bleibt erhalten) · Leistungsmodus "
                  "zurückgesetzt");
    EXPECT_EQ(tools.powercfg()["active"], kBalanced);
    EXPECT_EQ(tools.powercfg()["overlay"], "00000000-0000-0000-0000-000000000000");
    // The restore leaves the renamed copy in the list.
    EXPECT_EQ(tools.powercfg()["schemes"][1]["name"], "Taktwerk CPU");
}

TEST(CpuPlanUnderWine, WithoutTheStandInFolderPowercfgFailsAsATool) {
    TestFolder root;
    ScopedEnvironment tools_env(werkzeug_sim::kFolderVariable, std::nullopt);
    ScopedEnvironment root_env("TAKTWERK_INSTALL_WURZEL", root.path());
    const auto listed = run_powercfg(windows_tools(), {"/list"});
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), "powercfg /list: Attrappe: TAKTWERK_WERKZEUGE fehlt");
}

TEST(CpuPlanUnderWine, NoHybridCpuUnderWine) {
    const CpuTopology topology = read_cpu_topology();
    // The topology must have one entry for each active logical processor across all processor
    // groups.
    EXPECT_EQ(topology.size(), GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    std::set<std::uint8_t> cores;
    for (const auto& [processor, core] : topology) cores.insert(core.core_index);
    // A set drops duplicates, so equal sizes mean that no two processors share a core index.
    EXPECT_EQ(cores.size(), topology.size());
    EXPECT_FALSE(is_hybrid_cpu());
}

class CpuModes : public ::testing::Test {
protected:
    void write_data_file(const std::string& name, const std::string& content) const {
        ASSERT_TRUE(create_folders(sandbox_.data_folder()));
        ASSERT_TRUE(write_file_atomic(sandbox_.data_file(name), content));
    }
    TaktwerkRun run(const std::vector<std::string>& args) const {
        return sandbox_.run(args, {{werkzeug_sim::kFolderVariable, tools_.path()},
                                   {adl_sim::kScenarioVariable, driver_.file("szenario.json")}});
    }
    // A driver with one card and no profile assigned: "--start" has nothing
    // to load for the cards and succeeds.
    void start_driver() const {
        const json card = {{"name", "AMD Radeon RX 7900 XTX"},
                           {"bus", 3},
                           {"pnp", "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&2D6C6E6&0&00000019"},
                           {"outputs", {{{"adapter_index", 0}}}}};
        ASSERT_TRUE(adl_sim::write_scenario(driver_.file("szenario.json"), {{"cards", {card}}}));
    }
    // Keeps only the lines about the CPU profile, since other parts of the program may write to
    // the same log. A missing log counts as empty. The first 21 characters are the time stamp and
    // two spaces.
    std::vector<std::string> logged(const TaktwerkRun& run) const {
        std::vector<std::string> lines;
        const std::string log =
            run.files.count("AppData/Taktwerk/log.txt") ? run.files.at("AppData/Taktwerk/log.txt") : "";
        for (std::string_view line : split_lines(log)) {
            if (line.find("CPU-Profil") != std::string_view::npos) lines.emplace_back(line.substr(21));
        }
        return lines;
    }

    TaktwerkSandbox sandbox_;
    ToolsFolder tools_;
    TestFolder driver_;
};

TEST_F(CpuModes, ComparisonPrintsOneLine) {
    write_data_file("CPU.xml",
                    "<CpuProfil>\r\n  <Einstellung alias=\"PERFBOOSTMODE\" wert=\"3\" />\r\n"
                    "  <Einstellung alias=\"PERFEPP1\" wert=\"40\" />\r\n</CpuProfil>\r\n");
    const TaktwerkRun compared = run({"--cpu-vergleich"});
    EXPECT_EQ(compared.output,
              "1 Einstellung(en) anders: PERFBOOSTMODE 2 → 3\n");  // no P cores: PERFEPP1 hidden
    // Differences are a normal result: the exit code is 0 here, and 1 when the comparison itself
    // can't be made.
    EXPECT_EQ(compared.exit_code, 0u);
    EXPECT_EQ(tools_.powercfg()["active"], kBalanced);
}

TEST_F(CpuModes, ComparisonOfAProfileAboveTheMaximumFails) {
    write_data_file("CPU.xml", profile_xml("PERFBOOSTMODE", "7"));
    const TaktwerkRun compared = run({"--cpu-vergleich"});
    EXPECT_EQ(compared.output, "FEHLER: PERFBOOSTMODE: 7 liegt über dem Höchstwert 6\n");
    EXPECT_EQ(compared.exit_code, 1u);
    // The profile is refused before the active plan is looked up, so powercfg isn't started.
    EXPECT_TRUE(tools_.calls().empty());

    ASSERT_TRUE(remove_file(sandbox_.data_file("CPU.xml")));
    const TaktwerkRun without_profile = run({"--cpu-vergleich"});
    EXPECT_EQ(without_profile.output, "FEHLER: Kein CPU-Profil (CPU.xml) vorhanden\n");
    EXPECT_EQ(without_profile.exit_code, 1u);
}

// Takes the sandbox through four stages: switched off, first start, second start and a refused
// profile. Settings, log and plan state carry over from one run to the next.
TEST_F(CpuModes, StartAppliesTheCpuProfileAfterTheCardsWhenSwitchedOn) {
    start_driver();
    write_data_file("CPU.xml", profile_xml("PERFEPP1", "40"));

    // CPU.xml exists but the switch isn't set, so the start neither logs a profile line nor calls
    // powercfg.
    const TaktwerkRun switched_off = run({"--start"});
    EXPECT_EQ(switched_off.exit_code, 0u);
    EXPECT_TRUE(logged(switched_off).empty());
    EXPECT_TRUE(tools_.calls().empty());

    // Replaces the whole settings file, header included, so the switch is its only entry at this
    // point.
    write_data_file("zuordnung.ini", std::string(kSettingsHeader) + "CPU_AUTOSTART=1\r\n");
    const TaktwerkRun first = run({"--start"});
    EXPECT_EQ(first.exit_code, 0u);
    const std::string applied = std::string("CPU-Profil beim Start: Kopie „Taktwerk CPU“ (") + kCopy +
                                ") ist aktiv · 1 Einstellung(en) gesetzt";
    EXPECT_EQ(logged(first), std::vector<std::string>{applied});
    // Class-1 settings are written on every CPU.
    EXPECT_EQ(tools_.calls(), Calls({{"/getactivescheme"},
                                     {"/duplicatescheme", kBalanced},
                                     {"/changename", kCopy, "Taktwerk CPU", ""},
                                     {"/setacvalueindex", kCopy, kSub, kEpp1, "40"},
                                     {"/setdcvalueindex", kCopy, kSub, kEpp1, "40"},
                                     {"/setactive", kCopy}}));
    EXPECT_EQ(parse_settings(first.files.at("AppData/Taktwerk/zuordnung.ini")).get("CPU_VORHER"), kBalanced);

    const TaktwerkRun second = run({"--start"});
    // The log is added to, so the line of the first run appears again in front of the new one.
    EXPECT_EQ(logged(second), std::vector<std::string>({applied, applied}));
    // At the second start the copy was already active; remembering it here would lose the way back
    // to Balanced.
    EXPECT_EQ(parse_settings(second.files.at("AppData/Taktwerk/zuordnung.ini")).get("CPU_VORHER"), kBalanced);

    write_data_file("CPU.xml", profile_xml("PERFBOOSTMODE", "7"));
    // The call record covers all runs so far, so the refused start is checked by the count staying
    // the same.
    const std::size_t calls_before = tools_.calls().size();
    const TaktwerkRun refused = run({"--start"});
    // A refused CPU profile doesn't make the start fail; the log line is where it shows.
    EXPECT_EQ(refused.exit_code, 0u);
    EXPECT_EQ(logged(refused).back(), "CPU-Profil beim Start: FEHLER PERFBOOSTMODE: 7 liegt über dem Höchstwert 6");
    EXPECT_EQ(tools_.calls().size(), calls_before);
}

}  // namespace
}  // namespace tw::testing
