/*
 * Drives the CPU plan functions against a simulated powercfg and checks three things: the exact
 * commands issued, the plan state left behind and the German texts returned. The simulated state
 * is one JSON object holding the active plan, the overlay and the schemes; a test edits it, calls
 * a function, then reads back state and call log. What apply remembers for a later restore sits in
 * the settings store, under a temporary folder that an environment variable points to. Several
 * tests run apply, restore and apply in sequence, so a step's expectation depends on what earlier
 * steps stored.
 */
#include "energie/cpu_plan.h"

#include <gtest/gtest.h>

#include <map>

#include "base/app_paths.h"
#include "base/settings_store.h"
#include "base/system.h"
#include "base/text.h"
#include "support/simulated_tools.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using nlohmann::json;
using Calls = std::vector<std::vector<std::string>>;

constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* kHighPerformance = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
// Ids the simulated tool gives to the first and second duplicate made in a test. Expecting
// kSecondCopy therefore proves that a new copy was made and the old one not reused.
constexpr const char* kFirstCopy = "c0b1e5a0-0000-4000-8000-000000000001";
constexpr const char* kSecondCopy = "c0b1e5a0-0000-4000-8000-000000000002";
// Goes in front of the setting id in the value-writing commands and is also the subgroup that the
// compare query asks for.
constexpr const char* kSub = "54533251-82be-4824-96c1-47b60b740d00";
constexpr const char* kBoost = "be337238-0d82-4146-a960-4f3749d470c7";
constexpr const char* kMaxState = "bc5038f7-23e0-4960-96da-33abaf5935ec";
constexpr const char* kEpp = "36687f9e-e3a5-4dbf-b1dc-15eb381c6863";
// The tests pair this overlay with LEISTUNGSMODUS 1 and the next one with LEISTUNGSMODUS 2.
constexpr const char* kBalancedOverlay = "00000000-0000-0000-0000-000000000000";
constexpr const char* kBestPerformanceOverlay = "ded574b5-45a0-4f42-8737-46345c09c238";

// Builds the starting state for the simulated powercfg. AC and DC differ for boost and EPP so that
// a mix-up of the two shows in the results. The second plan has no values at all, which serves the
// case where nothing can be read.
json user_plans(const char* language = "de") {
    return {{"language", language},
            {"active", kBalanced},
            {"overlay", kBalancedOverlay},
            {"schemes",
             {{{"guid", kBalanced},
               {"name", "Ausbalanciert"},
               {"values",
                {{kBoost, {{"ac", 2}, {"dc", 1}}},
                 {kMaxState, {{"ac", 100}, {"dc", 100}}},
                 {kEpp, {{"ac", 33}, {"dc", 50}}}}}},
              {{"guid", kHighPerformance}, {"name", "Höchstleistung"}, {"values", json::object()}}}}};
}

// Gives each test its own data folder and a simulated tool set loaded with the two user plans. The
// helpers go through the stored settings and the simulated state, not through internals of the
// tested functions.
class CpuPlanTest : public ::testing::Test {
protected:
    CpuPlanTest() { tools_.set_powercfg(user_plans()); }

    // Loads the settings anew on every call, so a check sees what was really saved. A missing key
    // gives nullopt, which differs from a stored empty string.
    std::optional<std::string> setting(std::string_view key) const { return load_settings().get(key); }
    // Loads before setting, so the other keys survive. A failed ASSERT leaves this helper but not
    // the calling test, which runs on with the failure recorded.
    void store(std::string_view key, std::string_view value) const {
        SettingsStore settings = load_settings();
        settings.set(key, value);
        ASSERT_TRUE(save_settings(settings));
    }
    void write_profile(const CpuProfile& profile) const { ASSERT_TRUE(write_cpu_profile(profile)); }
    // Reads, edits and writes back the whole state, so everything the edit does not touch is kept,
    // including copies made earlier and a "fail" entry set before.
    void change_plans(const std::function<void(json&)>& edit) const {
        json state = tools_.powercfg();
        edit(state);
        tools_.set_powercfg(state);
    }
    // Returns a copy of the plan, or JSON null if no plan has this guid, so a later comparison
    // with expected values fails instead of reading another plan.
    json scheme(const std::string& guid) const {
        const json state = tools_.powercfg();
        for (const json& entry : state["schemes"]) {
            if (entry["guid"] == guid) return entry;
        }
        return nullptr;
    }
    // The calls since the last look.
    Calls new_calls() {
        const Calls all = tools_.powercfg_calls();
        // Needs a log that only grows: were it shorter than seen_, the start iterator would lie
        // past the end. The tests therefore rely on change_plans leaving the log alone.
        const Calls fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    // The order of these members matters. env_ takes its value from root_, so root_ must be built
    // first; on destruction the variable is put back before the folder object goes away.
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::SimulatedTools tools_;
    std::size_t seen_ = 0;
};

// The two commands expected for one setting: AC first, then DC, both with the same value. A
// profile holds one number per setting, so DC does not keep its own.
Calls setting_writes(const std::string& copy, const char* setting, const char* value) {
    return {{"/setacvalueindex", copy, kSub, setting, value}, {"/setdcvalueindex", copy, kSub, setting, value}};
}

// Takes the left side by value and appends to it, so expected call lists can be chained in the
// order the commands must appear.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Walks through a full cycle: first apply, repeated apply, restore, change of plan by the user,
// apply and restore again.
TEST_F(CpuPlanTest, ApplyTwiceThenRestoreKeepsTheUsersPlanUntouched) {
    // Two of the three entries are plan settings; LEISTUNGSMODUS selects an overlay instead. That
    // is why the text below counts 2 settings and names the mode separately.
    const CpuProfile profile{{"PERFBOOSTMODE", 3}, {"PROCTHROTTLEMAX", 90}, {"LEISTUNGSMODUS", 2}};

    EXPECT_EQ(apply_cpu_profile(tools_, profile).value(),
              std::string("Kopie „Taktwerk CPU“ (") + kFirstCopy +
                  ") ist aktiv · 2 Einstellung(en) gesetzt · Leistungsmodus Beste Leistung");
    // The order is part of the contract. Values go into the copy before it is activated, so the
    // user's plan is never written and a half-filled copy is not switched on. The overlay is read
    // before it is replaced, since afterwards the earlier one could no longer be remembered.
    EXPECT_EQ(new_calls(), Calls({{"/getactivescheme"},
                                  {"/duplicatescheme", kBalanced},
                                  {"/changename", kFirstCopy, "Taktwerk CPU", ""}}) +
                               setting_writes(kFirstCopy, kBoost, "3") + setting_writes(kFirstCopy, kMaxState, "90") +
                               Calls({{"/setactive", kFirstCopy},
                                      {"/getactiveoverlayscheme"},
                                      {"/overlaysetactive", kBestPerformanceOverlay}}));
    EXPECT_EQ(setting("CPU_KOPIE"), kFirstCopy);
    EXPECT_EQ(setting("CPU_VORHER"), kBalanced);
    EXPECT_EQ(setting("CPU_OVERLAY_VORHER"), kBalancedOverlay);
    const json copy = scheme(kFirstCopy);
    EXPECT_EQ(copy["name"], "Taktwerk CPU");
    EXPECT_EQ(copy["values"][kBoost], json({{"ac", 3}, {"dc", 3}}));
    EXPECT_EQ(copy["values"][kMaxState], json({{"ac", 90}, {"dc", 90}}));
    EXPECT_EQ(copy["values"][kEpp], json({{"ac", 33}, {"dc", 50}}));  // not in the profile: as copied
    // Compared with a freshly built state, so a change to any field of the user's plan would show.
    EXPECT_EQ(scheme(kBalanced), user_plans()["schemes"][0]);
    EXPECT_EQ(tools_.powercfg()["active"], kFirstCopy);
    EXPECT_EQ(tools_.powercfg()["overlay"], kBestPerformanceOverlay);

    // Second apply: the copy is found and already active, so CPU_VORHER stays.
    ASSERT_TRUE(apply_cpu_profile(tools_, profile));
    // /list confirms that the remembered copy still exists, so nothing is duplicated or renamed.
    // /getactiveoverlayscheme is absent because an overlay is already remembered; reading again
    // would store the one set by the first apply and lose the user's.
    EXPECT_EQ(new_calls(), Calls({{"/getactivescheme"}, {"/list"}}) + setting_writes(kFirstCopy, kBoost, "3") +
                               setting_writes(kFirstCopy, kMaxState, "90") +
                               Calls({{"/setactive", kFirstCopy}, {"/overlaysetactive", kBestPerformanceOverlay}}));
    EXPECT_EQ(setting("CPU_VORHER"), kBalanced);
    EXPECT_EQ(setting("CPU_OVERLAY_VORHER"), kBalancedOverlay);
    // The two user plans plus one copy: the second apply added none.
    EXPECT_EQ(tools_.powercfg()["schemes"].size(), 3u);

    EXPECT_EQ(restore_previous_plan(tools_), std::string("Plan ") + kBalanced +
                                                 " ist wieder aktiv (Kopie „Taktwerk CPU“ bleibt "
                                                 "erhalten) · Leistungsmodus zurückgesetzt");
    // The remembered plan is looked up in the list before activation, and the overlay follows
    // after the plan.
    EXPECT_EQ(new_calls(), Calls({{"/list"}, {"/setactive", kBalanced}, {"/overlaysetactive", kBalancedOverlay}}));
    EXPECT_EQ(tools_.powercfg()["active"], kBalanced);
    EXPECT_EQ(tools_.powercfg()["overlay"], kBalancedOverlay);
    // With the remembered overlay cleared, the next apply that sets a mode can record the then
    // current one. CPU_KOPIE stays, so that apply reuses the copy.
    EXPECT_EQ(setting("CPU_OVERLAY_VORHER"), std::nullopt);
    EXPECT_EQ(setting("CPU_KOPIE"), kFirstCopy);

    // The user picks another plan; the next apply remembers that one.
    change_plans([](json& state) { state["active"] = kHighPerformance; });
    ASSERT_TRUE(apply_cpu_profile(tools_, {{"PERFBOOSTMODE", 4}}));
    // This profile has no LEISTUNGSMODUS, so no overlay command is issued, and the restore text
    // further down has no part about the mode.
    EXPECT_EQ(new_calls(), Calls({{"/getactivescheme"}, {"/list"}}) + setting_writes(kFirstCopy, kBoost, "4") +
                               Calls({{"/setactive", kFirstCopy}}));
    EXPECT_EQ(setting("CPU_VORHER"), kHighPerformance);
    EXPECT_EQ(restore_previous_plan(tools_),
              std::string("Plan ") + kHighPerformance + " ist wieder aktiv (Kopie „Taktwerk CPU“ bleibt erhalten)");
}

TEST_F(CpuPlanTest, ADeletedCopyIsMadeAgain) {
    ASSERT_TRUE(apply_cpu_profile(tools_, {{"PERFEPP", 10}}));
    change_plans([](json& state) {
        state["active"] = kBalanced;
        // Index 2 is the copy, which was appended after the two user plans. The active plan is set
        // back first, so the state does not name a deleted plan as active.
        state["schemes"].erase(2);
    });
    // Drops the calls of the first apply, so the next check sees the second one alone.
    new_calls();
    EXPECT_EQ(apply_cpu_profile(tools_, {{"PERFEPP", 10}}).value(),
              std::string("Kopie „Taktwerk CPU“ (") + kSecondCopy + ") ist aktiv · 1 Einstellung(en) gesetzt");
    // The remembered copy is missing from /list, so apply duplicates the active plan again and
    // stores the new id over the old one.
    EXPECT_EQ(new_calls(), Calls({{"/getactivescheme"},
                                  {"/list"},
                                  {"/duplicatescheme", kBalanced},
                                  {"/changename", kSecondCopy, "Taktwerk CPU", ""}}) +
                               setting_writes(kSecondCopy, kEpp, "10") + Calls({{"/setactive", kSecondCopy}}));
    EXPECT_EQ(setting("CPU_KOPIE"), kSecondCopy);
}

TEST_F(CpuPlanTest, ARememberedPlanThatIsNoGuidIsNeverUsed) {
    // The last entry is a valid guid with extra text behind it: a check that looked at the start
    // alone would let it through and pass the rest on to powercfg.
    for (const char* junk : {"", "meinplan", "381b4222-f694-41f0-9685-ff5bb260df2e /x"}) {
        store("CPU_KOPIE", junk);
        store("CPU_VORHER", junk);
        // An empty value counts as nothing remembered, while other junk is named in the message as
        // a plan that does not exist.
        EXPECT_EQ(restore_previous_plan(tools_),
                  std::string(*junk ? "Der gemerkte Plan " + std::string(junk) + " existiert nicht mehr"
                                    : "Nichts gemerkt – der Plan wurde noch nie gewechselt"));
        new_calls();
        ASSERT_TRUE(apply_cpu_profile(tools_, {{"PERFEPP", 10}}));
        const Calls calls = new_calls();
        // Guards the index below. Call 0 reads the active plan; finding the duplicate at 1 shows
        // that the malformed id was dropped without asking for /list.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[1], std::vector<std::string>({"/duplicatescheme", kBalanced})) << junk;
        // Apply has just activated its copy. Without this reset the next round would not start
        // from kBalanced, which the expected duplicate command names.
        change_plans([](json& state) { state["active"] = kBalanced; });
    }
}

TEST_F(CpuPlanTest, OnlyAPerformanceModeMakesTheCopyWithNoSettings) {
    // Starts from a different overlay than the profile asks for, so both the switch and the
    // remembered value can be told apart from the default state.
    change_plans([](json& state) { state["overlay"] = kBestPerformanceOverlay; });
    EXPECT_EQ(apply_cpu_profile(tools_, {{"LEISTUNGSMODUS", 1}}).value(),
              std::string("Kopie „Taktwerk CPU“ (") + kFirstCopy +
                  ") ist aktiv · 0 Einstellung(en) gesetzt · Leistungsmodus Ausgewogen");
    EXPECT_EQ(tools_.powercfg()["active"], kFirstCopy);
    EXPECT_EQ(tools_.powercfg()["overlay"], kBalancedOverlay);
    EXPECT_EQ(setting("CPU_OVERLAY_VORHER"), kBestPerformanceOverlay);
}

// Runs apply with one obstacle at a time and checks the result together with the last command that
// reached powercfg, which shows where it stopped.
TEST_F(CpuPlanTest, ApplyStopsAtTheFirstFailure) {
    struct Case {
        const char* name;
        // Maps a powercfg command to the error text the simulated tool answers with; an empty
        // object means every command succeeds and the profile itself is the obstacle.
        json failing;
        CpuProfile profile;
        Result<std::string> expected;
        std::vector<std::string> last_call;
    };
    const std::string copy_text =
        std::string("Kopie „Taktwerk CPU“ (") + kFirstCopy + ") ist aktiv · 1 Einstellung(en) gesetzt";
    // Error texts join the arguments with blanks, so the empty description of /changename leaves a
    // blank before the colon. An unknown alias is noticed after the copy was made and renamed;
    // mode 5 is noticed after the copy was activated. With a refused DC value, SCHEDPOLICY is not
    // tried any more. A refused overlay is the exception: apply still succeeds and appends a note.
    const Case cases[] = {
        {"active plan unreadable",
         {{"/getactivescheme", "Fehler"}},
         {{"PERFEPP", 1}},
         fail("Aktiver Energieplan nicht lesbar"),
         {"/getactivescheme"}},
        {"duplicate refused",
         {{"/duplicatescheme", "Zugriff verweigert"}},
         {{"PERFEPP", 1}},
         fail(std::string("powercfg /duplicatescheme ") + kBalanced + ": Zugriff verweigert"),
         {"/duplicatescheme", kBalanced}},
        {"rename refused",
         {{"/changename", "Name ungültig"}},
         {{"PERFEPP", 1}},
         fail(std::string("powercfg /changename ") + kFirstCopy + " Taktwerk CPU : Name ungültig"),
         {"/changename", kFirstCopy, "Taktwerk CPU", ""}},
        {"DC value refused",
         {{"/setdcvalueindex", "Wert ungültig"}},
         {{"PERFEPP", 7}, {"SCHEDPOLICY", 1}},
         fail(std::string("powercfg /setdcvalueindex ") + kFirstCopy + " " + kSub + " " + kEpp + " 7: Wert ungültig"),
         {"/setdcvalueindex", kFirstCopy, kSub, kEpp, "7"}},
        {"unknown alias",
         json::object(),
         {{"TURBO", 1}},
         fail("Unbekannte Einstellung TURBO"),
         {"/changename", kFirstCopy, "Taktwerk CPU", ""}},
        {"activation refused",
         {{"/setactive", "nein"}},
         {{"PERFEPP", 1}},
         fail(std::string("powercfg /setactive ") + kFirstCopy + ": nein"),
         {"/setactive", kFirstCopy}},
        {"mode out of range",
         json::object(),
         {{"LEISTUNGSMODUS", 5}, {"PERFEPP", 1}},
         fail("Leistungsmodus unbekannt"),
         {"/setactive", kFirstCopy}},
        {"overlay refused is only noted",
         {{"/overlaysetactive", "Overlay gesperrt"}},
         {{"LEISTUNGSMODUS", 0}, {"PERFEPP", 1}},
         copy_text + " · Leistungsmodus Beste Energieeffizienz NICHT gesetzt: powercfg /overlaysetactive "
                     "961cc777-2547-4f9d-8174-7d86181b8a7a: Overlay gesperrt",
         {"/overlaysetactive", "961cc777-2547-4f9d-8174-7d86181b8a7a"}},
    };
    for (const Case& c : cases) {
        // A new folder per case keeps CPU_KOPIE and the other remembered values of one case out of
        // the next, where they would add a /list call or change the path taken.
        testing::TestFolder fresh_root;
        testing::ScopedEnvironment fresh("TAKTWERK_INSTALL_WURZEL", fresh_root.path());
        json plans = user_plans();
        plans["fail"] = c.failing;
        tools_.set_powercfg(plans);
        EXPECT_EQ(apply_cpu_profile(tools_, c.profile), c.expected) << c.name;
        EXPECT_EQ(tools_.powercfg_calls().back(), c.last_call) << c.name;
    }
}

// There is no rollback. AC is written first and becomes 7, DC is refused and stays 50. The copy's
// id was stored before the values were written, so a later apply can find the copy, and the user's
// plan is still the active one.
TEST_F(CpuPlanTest, AValueWrittenBeforeAFailureStaysWritten) {
    change_plans([](json& state) { state["fail"] = {{"/setdcvalueindex", "Wert ungültig"}}; });
    ASSERT_FALSE(apply_cpu_profile(tools_, {{"PERFEPP", 7}}));
    EXPECT_EQ(scheme(kFirstCopy)["values"][kEpp], json({{"ac", 7}, {"dc", 50}}));
    EXPECT_EQ(setting("CPU_KOPIE"), kFirstCopy);
    EXPECT_EQ(tools_.powercfg()["active"], kBalanced);
}

TEST_F(CpuPlanTest, PowercfgMissing) {
    tools_.missing.insert("powercfg");
    EXPECT_EQ(apply_cpu_profile(tools_, {{"PERFEPP", 7}}).error(), "Aktiver Energieplan nicht lesbar");
    store("CPU_VORHER", kBalanced);
    // The remembered plan is well formed, but without powercfg no list can be read, and restore
    // reports this like a list that lacks the plan.
    EXPECT_EQ(restore_previous_plan(tools_), std::string("Der gemerkte Plan ") + kBalanced + " existiert nicht mehr");
}

TEST_F(CpuPlanTest, RestoreReportsEveryOutcomeAsText) {
    EXPECT_EQ(restore_previous_plan(tools_), "Nichts gemerkt – der Plan wurde noch nie gewechselt");
    // With nothing remembered, restore returns before it runs any command.
    EXPECT_TRUE(new_calls().empty());

    // A well-formed guid that no plan has, so it passes the format check and fails at the list.
    store("CPU_VORHER", "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(restore_previous_plan(tools_),
              "Der gemerkte Plan 11111111-2222-3333-4444-555555555555 existiert nicht mehr");

    store("CPU_VORHER", kHighPerformance);
    change_plans([](json& state) { state["fail"] = {{"/setactive", "gesperrt"}}; });
    EXPECT_EQ(restore_previous_plan(tools_), std::string("powercfg /setactive ") + kHighPerformance + ": gesperrt");

    store("CPU_OVERLAY_VORHER", kBestPerformanceOverlay);
    // Assigning "fail" replaces the whole object, so /setactive works again and restore gets as
    // far as the overlay.
    change_plans([](json& state) { state["fail"] = {{"/overlaysetactive", "kein Overlay"}}; });
    EXPECT_EQ(restore_previous_plan(tools_), std::string("Plan ") + kHighPerformance +
                                                 " ist wieder aktiv (Kopie „Taktwerk CPU“ bleibt "
                                                 "erhalten) · Leistungsmodus nicht zurückgesetzt: "
                                                 "powercfg /overlaysetactive " +
                                                 kBestPerformanceOverlay + ": kein Overlay");
    // The remembered overlay is cleared even though the reset was refused, so a further restore
    // would not try it again. The plan switch before it stands.
    EXPECT_EQ(setting("CPU_OVERLAY_VORHER"), std::nullopt);
    EXPECT_EQ(tools_.powercfg()["active"], kHighPerformance);
}

TEST_F(CpuPlanTest, CompareReadsGermanAndEnglishPlansAlike) {
    // PERFEPP is wanted as 50, which equals the plan's DC value but not its AC value of 33. The
    // expected difference therefore proves that compare reads AC.
    write_profile(
        {{"LEISTUNGSMODUS", 2}, {"PERFBOOSTMODE", 2}, {"PERFEPP", 50}, {"PERFEPP1", 40}, {"PROCTHROTTLEMIN", 5}});
    for (const char* language : {"de", "en"}) {
        tools_.set_powercfg(user_plans(language));
        // Fields are: readable, current, alias, label, wanted. PERFEPP1 is left out because the
        // flag says the CPU is not hybrid. PROCTHROTTLEMIN is not in the plan, so it is unreadable
        // and its current 0 carries no meaning.
        EXPECT_EQ(compare_cpu_profile(tools_, false).value(),
                  (std::vector<CpuSettingCheck>{
                      {true, 1, "LEISTUNGSMODUS", "Leistungsmodus (Energieplan-Overlay)", 2},
                      {true, 2, "PERFBOOSTMODE", "Boost-Modus (0–6, laut Windows)", 2},
                      {true, 33, "PERFEPP", "Energie-Vorgabe (EPP), alle Kerne %", 50},
                      {false, 0, "PROCTHROTTLEMIN", "Min. Zustand, alle Kerne %", 5},
                  }))
            << language;
        // The hybrid flag adds the row for the second core class and changes the PERFEPP label
        // from all cores to class 0.
        const auto hybrid = compare_cpu_profile(tools_, true).value();
        ASSERT_EQ(hybrid.size(), 5u) << language;
        EXPECT_EQ(hybrid[3],
                  (CpuSettingCheck{false, 0, "PERFEPP1", "Energie-Vorgabe (EPP), P-Kerne (Klasse 1) %", 40}));
        EXPECT_EQ(hybrid[2].label, "Energie-Vorgabe (EPP), E-Kerne (Klasse 0) %");
    }
    EXPECT_EQ(format_comparison(compare_cpu_profile(tools_, false).value()),
              "2 Einstellung(en) anders: LEISTUNGSMODUS 1 → 2 · PERFEPP 33 → 50 · nicht lesbar: "
              "PROCTHROTTLEMIN");
    EXPECT_EQ(tools_.powercfg()["active"], kBalanced);  // comparing changes nothing
}

// An overlay that matches no known mode makes the row unreadable, not different. Unreadable rows
// do not spoil a match, hence "passt" with 0 equal settings.
TEST_F(CpuPlanTest, CompareWithAnUnknownOverlayCannotReadTheMode) {
    write_profile({{"LEISTUNGSMODUS", 0}});
    change_plans([](json& state) { state["overlay"] = "12345678-1234-1234-1234-123456789abc"; });
    EXPECT_EQ(format_comparison(compare_cpu_profile(tools_, false).value()),
              "CPU-Profil passt: 0 Einstellung(en) gleich · nicht lesbar: LEISTUNGSMODUS");
}

TEST_F(CpuPlanTest, CompareErrorsAreReturnedAsTheyAre) {
    EXPECT_EQ(compare_cpu_profile(tools_, false).error(), "Kein CPU-Profil (CPU.xml) vorhanden");
    write_profile({{"PERFEPP", 50}});
    // The active plan can still be read here, so the failure comes from the value query, and its
    // powercfg message is passed on unchanged.
    change_plans([](json& state) { state["fail"] = {{"/qh", "kaputt"}}; });
    EXPECT_EQ(compare_cpu_profile(tools_, false).error(),
              std::string("powercfg /qh ") + kBalanced + " " + kSub + ": kaputt");
    change_plans([](json& state) { state["fail"] = {{"/getactivescheme", "kaputt"}}; });
    EXPECT_EQ(compare_cpu_profile(tools_, false).error(), "Aktiver Energieplan nicht lesbar");
}

TEST(CpuComparisonText, CountsDifferentEqualAndUnreadable) {
    // Readability is checked before the values: C with 7 and 7 is listed as unreadable, not
    // counted as equal, while a readable 0 that is wanted as 0 does count. Once something differs,
    // the number of equal settings is no longer mentioned.
    const std::pair<std::vector<CpuSettingCheck>, const char*> cases[] = {
        {{}, "CPU-Profil passt: 0 Einstellung(en) gleich"},
        {{{true, 5, "A", "", 5}, {true, 0, "B", "", 0}}, "CPU-Profil passt: 2 Einstellung(en) gleich"},
        {{{true, 5, "A", "", 5}, {false, 0, "B", "", 3}, {false, 7, "C", "", 7}},
         "CPU-Profil passt: 1 Einstellung(en) gleich · nicht lesbar: B, C"},
        {{{true, 5, "A", "", 6}, {true, 1, "B", "", 1}}, "1 Einstellung(en) anders: A 5 → 6"},
        {{{true, 100, "A", "", 0}, {true, 1, "B", "", 2}, {false, 0, "C", "", 1}},
         "2 Einstellung(en) anders: A 100 → 0 · B 1 → 2 · nicht lesbar: C"},
    };
    for (const auto& [checks, expected] : cases) EXPECT_EQ(format_comparison(checks), expected);
}

// Takes the AC side of the active plan: boost 2 and EPP 33, not the DC values 1 and 50.
TEST_F(CpuPlanTest, CaptureTakesTheTableRowsOfTheActivePlan) {
    EXPECT_EQ(capture_active_plan(tools_).value(),
              (CpuProfile{{"PERFBOOSTMODE", 2}, {"PROCTHROTTLEMAX", 100}, {"PERFEPP", 33}}));

    // One value above its limit rejects the whole capture, so no partial profile results.
    change_plans([](json& state) { state["schemes"][0]["values"][kBoost]["ac"] = 7; });
    EXPECT_EQ(capture_active_plan(tools_).error(),
              "PERFBOOSTMODE: Windows meldet 7, über dem Höchstwert 6 – nicht gemerkt");

    // The high performance plan has no values; capture reports an error here instead of returning
    // an empty profile that could later be saved.
    change_plans([](json& state) { state["active"] = kHighPerformance; });
    EXPECT_EQ(capture_active_plan(tools_).error(), "Keine Prozessor-Einstellungen im aktiven Plan lesbar");
}

TEST_F(CpuPlanTest, StatusBlockForTheCpuReport) {
    write_profile({{"PERFBOOSTMODE", 2}});
    EXPECT_EQ(cpu_plan_status_text(tools_, false),
              std::string("Energieplan aktiv: ") + kBalanced +
                  " (wird nicht verändert)\n"
                  "CPU-Profil (CPU.xml): CPU-Profil passt: 1 Einstellung(en) gleich\n"
                  "Beim Start automatisch laden: aus\n"
                  "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n");

    ASSERT_TRUE(set_cpu_autostart(true));
    // The plan line and the profile line each report the failure on their own, and the lines after
    // them still appear.
    change_plans([](json& state) { state["fail"] = {{"/getactivescheme", "x"}}; });
    EXPECT_EQ(cpu_plan_status_text(tools_, false),
              "Energieplan: Aktiver Energieplan nicht lesbar\n"
              "CPU-Profil (CPU.xml): Aktiver Energieplan nicht lesbar\n"
              "Beim Start automatisch laden: an\n"
              "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n");
}

TEST_F(CpuPlanTest, StatusBlockAsJson) {
    write_profile({{"PERFBOOSTMODE", 2}, {"PROCTHROTTLEMAX", 90}, {"PERFEPP", 33}});
    // Takes EPP out of the active plan while the profile still asks for it, which produces the
    // unreadable row checked below.
    change_plans([](json& state) { state["schemes"][0]["values"].erase(kEpp); });
    // Dumping and parsing again checks the text a reader of the output would get, not the object
    // in memory.
    const json status = json::parse(cpu_plan_status_json(tools_, false).dump());
    EXPECT_EQ(status["power_plan"], json({{"active_guid", kBalanced}, {"error", nullptr}}));
    EXPECT_EQ(status["cpu_profile"]["error"], nullptr);
    EXPECT_EQ(status["cpu_profile"]["matches"], false);
    const json& settings = status["cpu_profile"]["settings"];
    ASSERT_EQ(settings.size(), 3u) << settings;
    // Indexed by alias so that the checks do not depend on the order of the rows.
    std::map<std::string, json> by_alias;
    for (const json& setting : settings) by_alias[setting["alias"]] = setting;
    EXPECT_EQ(by_alias["PERFBOOSTMODE"]["current"], 2);
    EXPECT_EQ(by_alias["PERFBOOSTMODE"]["status"], "equal");
    EXPECT_EQ(by_alias["PROCTHROTTLEMAX"]["current"], 100);
    EXPECT_EQ(by_alias["PROCTHROTTLEMAX"]["desired"], 90);
    EXPECT_EQ(by_alias["PROCTHROTTLEMAX"]["status"], "different");
    // Not reported by Windows: null, not 0.
    ASSERT_TRUE(by_alias["PERFEPP"].contains("current"));
    // The contains check has to come first: operator[] on a non-const JSON object inserts null for
    // a missing key, so this line alone would also pass if the field were absent.
    EXPECT_TRUE(by_alias["PERFEPP"]["current"].is_null());
    EXPECT_EQ(by_alias["PERFEPP"]["status"], "unreadable");
    EXPECT_EQ(status["cpu_profile_autostart"], false);

    ASSERT_TRUE(set_cpu_autostart(true));
    change_plans([](json& state) { state["fail"] = {{"/getactivescheme", "x"}}; });
    // Without a comparison "matches" is null, not false, so a failed query can be told apart from
    // a profile that really differs.
    EXPECT_EQ(json::parse(cpu_plan_status_json(tools_, false).dump()), json::parse(R"j({
        "power_plan": {"active_guid": null, "error": "Aktiver Energieplan nicht lesbar"},
        "cpu_profile": {"error": "Aktiver Energieplan nicht lesbar", "matches": null, "settings": []},
        "cpu_profile_autostart": true
    })j"));
}

TEST_F(CpuPlanTest, AutostartSwitchIsOneSettingsKey) {
    EXPECT_FALSE(cpu_autostart());
    ASSERT_TRUE(set_cpu_autostart(true));
    EXPECT_EQ(setting("CPU_AUTOSTART"), "1");
    EXPECT_TRUE(cpu_autostart());
    // Just the exact text "1" means on; another non-empty value such as this one reads as off.
    // Switching off removes the key instead of storing a 0.
    store("CPU_AUTOSTART", "ja");
    EXPECT_FALSE(cpu_autostart());
    ASSERT_TRUE(set_cpu_autostart(false));
    EXPECT_EQ(setting("CPU_AUTOSTART"), std::nullopt);
}

TEST_F(CpuPlanTest, ApplyAtStartOnlyWhenSwitchedOnAndAlwaysLogged) {
    write_profile({{"PERFBOOSTMODE", 3}});
    // Switched off, the start step leaves no trace: no result, no powercfg call and no log file.
    EXPECT_EQ(apply_cpu_profile_at_start(tools_), std::nullopt);
    EXPECT_TRUE(new_calls().empty());
    EXPECT_FALSE(file_exists(app_paths::default_log_file()));

    ASSERT_TRUE(set_cpu_autostart(true));
    const std::string applied = std::string("CPU-Profil beim Start: Kopie „Taktwerk CPU“ (") + kFirstCopy +
                                ") ist aktiv · 1 Einstellung(en) gesetzt";
    EXPECT_EQ(apply_cpu_profile_at_start(tools_), applied);

    ASSERT_TRUE(create_folders(app_paths::data_folder()));
    // Writes the XML directly to get a value of 7, above the limit of 6, into the stored profile.
    // It is refused while reading, before powercfg is called, which the empty call list below
    // confirms.
    ASSERT_TRUE(
        write_file_atomic(app_paths::data_file("CPU.xml"),
                          "<CpuProfil>\r\n<Einstellung alias=\"PERFBOOSTMODE\" wert=\"7\" />\r\n</CpuProfil>\r\n"));
    const std::string refused = "CPU-Profil beim Start: FEHLER PERFBOOSTMODE: 7 liegt über dem Höchstwert 6";
    new_calls();
    EXPECT_EQ(apply_cpu_profile_at_start(tools_), refused);
    EXPECT_TRUE(new_calls().empty());

    std::vector<std::string> logged;
    const std::string log = read_file(app_paths::default_log_file()).value();
    for (std::string_view line : split_lines(log)) {
        // The timestamp has 19 characters and two blanks follow, so the text starts at 21. A line
        // shorter than that would make substr throw and fail the test.
        logged.emplace_back(line.substr(21));  // after "YYYY-MM-DD HH:MM:SS  "
    }
    // Exactly two lines: the success and the refusal, each with the same text that was returned to
    // the caller.
    EXPECT_EQ(logged, (std::vector<std::string>{applied, refused}));
}

}  // namespace
}  // namespace tw
