// The watch cycle against the simulated driver in-process: what it loads,
// logs and announces over many cycles.
#include "tray/watch_cycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/text.h"
#include "profil/assignment.h"
#include "sicherheitsnetz/safety_net_file.h"
#include "spiele/game_switch.h"
#include "support/held_back_profile.h"
#include "support/sim_driver.h"
#include "support/tray_fakes.h"
#include "tray/adl_tray_driver.h"
#include "tray/tray_safety_net.h"

namespace tw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RecordingShell;

const WatchCycle kStart{"Start", true, true};
const WatchCycle kTakt{"Takt", false, false};

// The simulated driver's tray side, with something that happens right after
// each write (another program's write, say).
class HookedTrayDriver : public AdlTrayDriver {
public:
    using AdlTrayDriver::AdlTrayDriver;
    ApplyReport apply(const GpuCard& card, const std::string& profile_file) override {
        ApplyReport report = AdlTrayDriver::apply(card, profile_file);
        if (after_apply) after_apply();
        return report;
    }
    std::function<void()> after_apply;
};

class WatchCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::place_test_profiles({"leise.xml", "zu-hoch.xml"}));
        // Two cards with a profile: the first one loads, its twin is refused.
        AdlLibrary adl = *sim_.connect();
        const auto cards = *list_cards(adl, {});
        ASSERT_TRUE(set_assignment(cards[0], "leise.xml"));
    }

    void cycle(const WatchCycle& cycle) { watch_cycle(state_, driver_, shell_, cycle); }

    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::SimulatedDriver sim_{testing::load_test_json("e2e/daten/karten.json")};
    HookedTrayDriver driver_{{[this] { return sim_.connect(); }, [] { return std::vector<DesktopDisplay>{}; }}};
    RecordingShell shell_;
    TrayState state_;
};

// A profile the driver keeps exactly (no rounding), so it counts as in force.
void exact_profile() {
    ASSERT_TRUE(write_file_atomic(profile_path("leise.xml"),
                                  "<GPU DevID=\"744C\" RevID=\"C8\"><FEATURE ID=\"26\"><STATE ID=\"4\" "
                                  "Value=\"2600\"/></FEATURE><FEATURE ID=\"3\"><STATE ID=\"0\" Value=\"5\"/>"
                                  "</FEATURE></GPU>"));
}

TEST_F(WatchCycleTest, StartLoadsThenQuietUntilTheDriverForgets) {
    exact_profile();
    cycle(kStart);
    EXPECT_THAT(shell_.lines, ElementsAre("Tray (Start): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte)",
                                          "Tray: Meldung – Profile geladen: GPU 1"));
    EXPECT_THAT(shell_.balloons, ElementsAre("Profile geladen: GPU 1"));
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv");

    // Quiet cycles: nothing written, nothing said.
    shell_.clear();
    for (int i = 0; i < 10; ++i) cycle(kTakt);
    EXPECT_THAT(shell_.lines, IsEmpty());
    EXPECT_THAT(shell_.balloons, IsEmpty());
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), 1u);

    // A driver restart resets the card: the next cycle loads it again and says
    // so, timed from the pass that found the factory values.
    ASSERT_TRUE(adl_sim::reset_to_factory(sim_.path()));
    cycle(kTakt);
    EXPECT_THAT(shell_.lines, ElementsAre("Tray (Takt): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte) – nach "
                                          "0,0 s neu geladen",
                                          "Tray: Meldung – Profile geladen: GPU 1"));
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), 2u);
}

TEST_F(WatchCycleTest, UnreachableDriverIsLoggedOnceAndRetried) {
    exact_profile();
    cycle(kStart);
    shell_.clear();
    sim_.change([](auto& s) { s["library_missing"] = true; });
    for (int i = 0; i < 20; ++i) cycle({"verzögert", true, false});
    EXPECT_THAT(shell_.lines, ElementsAre("Tray (verzögert): AMD-Treiber nicht gefunden (atiadlxx.dll fehlt) – ist ein "
                                          "AMD-Grafiktreiber installiert?"));
    EXPECT_EQ(shell_.delayed_cycles, std::vector<unsigned>(20, kDriverRetryDelayMs));
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · Warnung: Treiber nicht erreichbar");

    // The driver is back, at factory values after its restart.
    sim_.change([](auto& s) { s["library_missing"] = false; });
    ASSERT_TRUE(adl_sim::reset_to_factory(sim_.path()));
    shell_.clear();
    cycle({"verzögert", true, false});
    EXPECT_THAT(shell_.lines, ElementsAre("Tray (verzögert): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte) – "
                                          "nach 0,0 s neu geladen",
                                          "Tray: Meldung – Profile geladen: GPU 1"));
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv");
}

TEST_F(WatchCycleTest, ProblemsReloadFailuresAndMonitoringOff) {
    // The driver refuses every write: the card is reported and tried again;
    // a profile the card cannot take is never written.
    AdlLibrary adl = *sim_.connect();
    const auto cards = *list_cards(adl, {});
    ASSERT_TRUE(set_assignment(cards[3], "zu-hoch.xml"));
    sim_.change([](auto& s) { s["fail"]["ADL2_Overdrive8_Setting_Set"] = -8; });
    const std::vector<std::string> refused = {
        "Tray (Start): GPU 1 · Bus 3 · PCIe x16 – FEHLER – Treiber lehnt ab (Fehler -8)",
        "Tray: GPU 4 · Bus 8 · PCIe x8 nicht ladbar – Lüfter P3 Temp = 105 °C liegt außerhalb der "
        "Treiber-Grenze 25–100",
        "Tray: Meldung – Profile geladen: GPU 1: Fehler – Treiber lehnt ab (Fehler -8)"};
    cycle(kStart);
    EXPECT_EQ(shell_.take(), refused);
    EXPECT_EQ(tray_tooltip(state_),
              "Taktwerk – Lücke wird gemessen · Warnung: GPU 4: Lüfter P3 Temp = 105 °C liegt außerhalb der "
              "Treiber-Grenze 25–100");
    EXPECT_EQ(state_.profiles_active, 0u);
    EXPECT_EQ(state_.profiles_assigned, 2u);
    // Tried again, but the same failures are no news.
    cycle(kTakt);
    EXPECT_THAT(shell_.take(), IsEmpty());
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), 2u);
    sim_.change([](auto& s) { s["fail"] = nlohmann::json::object(); });

    state_.monitoring = false;
    shell_.clear();
    const auto writes_before = adl_sim::recorded_writes(sim_.path())->size();
    cycle(kTakt);
    EXPECT_THAT(shell_.lines, IsEmpty());
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), writes_before);
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · Überwachung aus");
    cycle({"manuell", true, true});  // "Jetzt neu laden" still loads
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), writes_before + 1);
}

// The driver keeps GPU 1's clocks on a 5-MHz grid: leise.xml asks for 2603
// and the card keeps 2605. That is the profile in force, not a difference.
TEST_F(WatchCycleTest, WhatTheDriverMadeOfTheLastWriteIsInForce) {
    const auto writes = [this] { return adl_sim::recorded_writes(sim_.path())->size(); };
    const auto loaded = [](const std::string& reason, const std::string& rounding) {
        return "Tray (" + reason + "): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen, Treiber rundet: " + rounding;
    };
    const std::string announced = "Tray: Meldung – Profile geladen: GPU 1";
    const auto cycles = [this](int count) {
        for (int i = 0; i < count; ++i) cycle(kTakt);
    };

    cycle(kStart);
    cycles(120);  // an hour
    EXPECT_THAT(shell_.take(), ElementsAre(loaded("Start", "GPU-Takt max 2603→2605"), announced));
    EXPECT_THAT(shell_.balloons, ElementsAre("Profile geladen: GPU 1"));
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv");

    // A driver restart resets the card: one reload, then quiet again.
    ASSERT_TRUE(adl_sim::reset_to_factory(sim_.path()));
    cycles(4);
    EXPECT_THAT(shell_.take(),
                ElementsAre(loaded("Takt", "GPU-Takt max 2603→2605 – nach 0,0 s neu geladen"), announced));
    EXPECT_EQ(writes(), 2u);

    // Another program sets another clock: that is no answer of the driver to our write.
    sim_.change([](auto& s) { s["cards"][0]["od8_current"][0] = 2700; });
    cycles(4);
    EXPECT_THAT(shell_.take(), ElementsAre("Tray: GPU 1 von außen geändert (GPU-Takt max 2605→2700) – kein anderes "
                                           "Programm mit Treiberzugriff gefunden",
                                           loaded("Takt", "GPU-Takt max 2603→2605"), announced));
    EXPECT_EQ(writes(), 3u);

    // The user edits the profile: what the driver made of the old one no longer counts.
    auto text = *read_file(profile_path("leise.xml"));
    text.replace(text.find("2603"), 4, "2608");
    ASSERT_TRUE(write_file_atomic(profile_path("leise.xml"), text));
    cycles(4);
    EXPECT_THAT(shell_.take(), ElementsAre(loaded("Takt", "GPU-Takt max 2608→2610"), announced));
    EXPECT_EQ(writes(), 4u);
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv");
}

// A game profile the driver rounds: switched to once, then left alone by the
// watch cycle, and the base profile after the game likewise.
TEST_F(WatchCycleTest, RoundedGameProfileDoesNotFlipFlop) {
    exact_profile();
    ASSERT_TRUE(copy_file(testing::e2e_data_file("leise.xml"), profile_path("spiel.xml")));
    GameEntry game;
    game.name = "Rennen";
    game.path = "C:\\Spiele\\Rennen.exe";
    game.gpu[0] = "spiel.xml";
    ASSERT_TRUE(save_games({{game}, true}));
    state_.games.detection.games = {{game}, true};
    const auto writes = [this] { return adl_sim::recorded_writes(sim_.path())->size(); };

    cycle(kStart);
    SafetyNetGuard guard{[this] { return shell_.now(); }};
    GameContext games{state_.games, state_.cards, state_.written, driver_, guard, shell_, 4711};
    switch_game(games, game_key(game.path));
    EXPECT_EQ(writes(), 2u);
    for (int i = 0; i < 10; ++i) cycle(kTakt);
    EXPECT_EQ(writes(), 2u);
    switch_game(games, std::nullopt);
    for (int i = 0; i < 10; ++i) cycle(kTakt);
    EXPECT_EQ(writes(), 3u);
    EXPECT_THAT(shell_.balloons, ElementsAre("Profile geladen: GPU 1"));
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv");
}

TEST_F(WatchCycleTest, GameProfilesTakeTheFirstThreeCards) {
    exact_profile();
    state_.games.profiles[0] = "leise.xml";
    state_.games.profiles[2] = "zu-hoch.xml";  // card 3 is another model: refused, nothing written
    cycle(kStart);
    EXPECT_EQ(state_.profiles_assigned, 2u);
    EXPECT_EQ(state_.profiles_active, 1u);
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), 1u);
}

TEST_F(WatchCycleTest, TheMonitoringStateFollowsTheCardCount) {
    exact_profile();
    cycle(kStart);
    ASSERT_TRUE(state_.monitor);
    const std::size_t cards = state_.cards.size();
    EXPECT_EQ(state_.monitor->card_count, cards);
    state_.monitor->line = "gemerkt";
    cycle(kTakt);
    EXPECT_EQ(state_.monitor->line, "gemerkt");  // same count: the histories stay

    // The driver restarts with one card less.
    sim_.change([](auto& s) { s["cards"].erase(3); });  // the RX 580
    cycle({"verzögert", true, false});
    EXPECT_EQ(state_.monitor->card_count, cards - 1);
    EXPECT_EQ(state_.monitor->line, "noch keine Messung");
}

// Two driver restarts within the probation: one reload after the first, the
// lock said once after the second, nothing written until the user releases it.
TEST_F(WatchCycleTest, TwoCrashesSoonAfterLoadingHoldTheProfileBackUntilReleased) {
    exact_profile();
    const auto writes = [this] { return adl_sim::recorded_writes(sim_.path())->size(); };
    const auto restart = [this] {
        ASSERT_TRUE(adl_sim::reset_to_factory(sim_.path()));
        note_tray_driver_event(state_, shell_);
        shell_.advance(3);
        cycle({"verzögert", true, false});
    };
    cycle(kStart);
    shell_.clear();

    shell_.advance(120);
    restart();
    EXPECT_THAT(shell_.take(),
                ElementsAre("Tray: Treiber-Ereignis",
                            "Tray (verzögert): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte) – nach 3,0 s "
                            "neu geladen",
                            "Tray: Meldung – Profile geladen: GPU 1"));
    EXPECT_EQ(writes(), 2u);

    shell_.advance(300);
    restart();
    const std::string lock_line =
        "Tray: GPU 1 – leise.xml gesperrt: 2 Treiber-Abstürze kurz nach dem Laden (14:02, 14:07). Auffällig: "
        "Leistungsgrenze 5 % (Standard 0), GPU-Takt max 2600 MHz (Standard 2500, +4 %)";
    EXPECT_THAT(shell_.take(), ElementsAre("Tray: Treiber-Ereignis", lock_line));
    EXPECT_THAT(shell_.balloon_heads,
                ElementsAre(testing::BalloonHead{"Taktwerk", BalloonIcon::Info},
                            testing::BalloonHead{"Taktwerk – Profil gesperrt", BalloonIcon::Error}));
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · Warnung: GPU 1: Profil gesperrt nach Absturz");

    // Watch cycles, "Jetzt neu laden" and the next logon leave it alone and say nothing more.
    for (int i = 0; i < 20; ++i) cycle(kTakt);
    cycle({"manuell", true, true});
    TrayState next_logon;
    watch_cycle(next_logon, driver_, shell_, kStart);
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(join(shell_.lines, "\n").find("gesperrt"), std::string::npos) << join(shell_.lines, "\n");
    EXPECT_EQ(tray_tooltip(next_logon),
              "Taktwerk – Lücke wird gemessen · Warnung: GPU 1: Profil gesperrt nach Absturz");
    shell_.clear();

    // The window or "--freigeben": the next regular pass loads it and watches it anew.
    ASSERT_TRUE(update_safety_net([&](SafetyNet& net) { return release(net, card_key(state_.cards[0])); }));
    cycle(kTakt);
    EXPECT_EQ(writes(), 3u);
    EXPECT_THAT(shell_.take(), ElementsAre("Tray (Takt): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte)",
                                           "Tray: Meldung – Profile geladen: GPU 1"));
    EXPECT_TRUE(load_safety_net().cards.at(card_key(state_.cards[0])).probation);
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv");
}

// A profile loaded by hand while held back stays on the card and counts as
// active; a changed file is a new profile and loads at once.
TEST_F(WatchCycleTest, AHeldBackProfileOnTheCardStaysAndAnEditedOneLoads) {
    exact_profile();
    cycle(kStart);
    const GpuCard card = state_.cards[0];
    ASSERT_TRUE(testing::hold_back_after_two_crashes(card, "leise.xml", driver_.compare(card, "leise.xml")));
    shell_.clear();
    for (int i = 0; i < 4; ++i) cycle(kTakt);
    cycle({"manuell", true, true});
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), 1u);
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv");

    auto text = *read_file(profile_path("leise.xml"));
    text.replace(text.find("2600"), 4, "2550");
    ASSERT_TRUE(write_file_atomic(profile_path("leise.xml"), text));
    cycle(kTakt);
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), 2u);
}

// Ending through "Beenden" closes the probation: the next start counts no crash.
TEST_F(WatchCycleTest, ACleanEndClosesTheProbationAndAnUncleanOneBeforeABootCounts) {
    exact_profile();
    const std::int64_t booted = shell_.now().unix_s - 600;
    start_safety_net(state_, shell_, booted);
    cycle(kStart);
    end_safety_net();
    EXPECT_FALSE(load_safety_net().cards.contains(card_key(state_.cards[0])));

    // Started again, loaded, and the computer stops without the tray ending.
    start_safety_net(state_, shell_, booted);
    cycle(kStart);
    shell_.advance(300);
    start_safety_net(state_, shell_, shell_.now().unix_s - 60);
    const SafetyNet net = load_safety_net();
    const auto& contents = net.cards.at(card_key(state_.cards[0])).contents;
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].failures.size(), 1u);
}

// Another program writes the card: named once, loaded back, and after the
// third undone load within 10 minutes left alone until it ends or the user
// asks (tray menu or the window's card button). Each row: what happens, then
// one pass 60 s later.
TEST_F(WatchCycleTest, AnotherProgramIsNamedAndATugOfWarEnds) {
    exact_profile();
    cycle(kStart);
    shell_.clear();
    shell_.driver_users = {"Tuner.exe"};
    shell_.running = {"Tuner.exe"};
    const auto writes = [this] { return adl_sim::recorded_writes(sim_.path())->size(); };
    const auto foreign_clock = [this] { sim_.change([](auto& s) { s["cards"][0]["od8_current"][0] = 2700; }); };
    const std::string loaded = "Tray (Takt): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte)";
    const std::string announced = "Tray: Meldung – Profile geladen: GPU 1";
    const std::string named =
        "Tray: GPU 1 von außen geändert (GPU-Takt max 2600→2700) – Programme mit "
        "Treiberzugriff: Tuner.exe";
    const std::string active = "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv";
    const std::string stopped =
        "Tray: Tuner.exe stellt GPU 1 immer wieder um (GPU-Takt max 2600→2700) – Taktwerk lädt "
        "das Profil nicht mehr neu, bis Tuner.exe beendet ist";
    const std::string tug =
        "Taktwerk – Lücke wird gemessen · Warnung: GPU 1: anderes Programm stellt die Karte um "
        "(Tuner.exe)";
    struct Row {
        const char* what;
        std::function<void()> action;
        WatchCycle cycle;
        std::size_t written;
        std::vector<std::string> lines;
        std::size_t balloons;
        std::string tooltip;
        int scans;
    };
    const std::vector<Row> rows = {
        {"driver reset",
         [&] { ASSERT_TRUE(adl_sim::reset_to_factory(sim_.path())); },
         kTakt,
         1,
         {loaded + " – nach 0,0 s neu geladen", announced},
         1,
         active,
         0},
        {"a foreign change", foreign_clock, kTakt, 1, {named, loaded, announced}, 2, active, 1},
        {"the same change undoes the second load", foreign_clock, kTakt, 1, {loaded, announced}, 1, active, 0},
        {"and the third: Taktwerk stops", foreign_clock, kTakt, 0, {stopped}, 1, tug, 0},
        {"while it runs: quiet", [] {}, kTakt, 0, {}, 0, tug, 0},
        {"the writer ends",
         [&] { shell_.running.clear(); },
         kTakt,
         1,
         {"Tray: GPU 1 wieder überwacht – Tuner.exe beendet", loaded, announced},
         1,
         active,
         0},
        {"it runs again: first undone load",
         [&] {
             shell_.running = {"Tuner.exe"};
             foreign_clock();
         },
         kTakt,
         1,
         {named, loaded, announced},
         2,
         active,
         1},
        {"second", foreign_clock, kTakt, 1, {loaded, announced}, 1, active, 0},
        {"third: stop", foreign_clock, kTakt, 0, {stopped}, 1, tug, 0},
        {"\"Jetzt neu laden\" loads at once",
         [] {},
         {"manuell", true, true},
         1,
         {named, "Tray (manuell): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte)", announced},
         2,
         active,
         1},
        {"second again", foreign_clock, kTakt, 1, {loaded, announced}, 1, active, 0},
        {"third again: stop", foreign_clock, kTakt, 0, {stopped}, 1, tug, 0},
        {"the window's \"Wieder laden\" loads it",
         [&] { ASSERT_TRUE(take_card_back(state_, 1)); },
         {"Fenster", false, false},
         1,
         {named, "Tray (Fenster): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte)", announced},
         2,
         active,
         1},
        {"a different change is news",
         [&] { sim_.change([](auto& s) { s["cards"][0]["od8_current"][9] = -5; }); },
         kTakt,
         1,
         {"Tray: GPU 1 von außen geändert (Leistungsgrenze 5→-5) – Programme mit Treiberzugriff: Tuner.exe", loaded,
          announced},
         2,
         active,
         1},
    };
    for (const Row& row : rows) {
        const std::size_t before = writes();
        const int scans_before = shell_.scans;
        shell_.advance(60);
        row.action();
        cycle(row.cycle);
        EXPECT_EQ(writes() - before, row.written) << row.what;
        EXPECT_EQ(shell_.take(), row.lines) << row.what;
        EXPECT_EQ(shell_.balloons.size(), row.balloons) << row.what;
        EXPECT_EQ(tray_tooltip(state_), row.tooltip) << row.what;
        EXPECT_EQ(shell_.scans - scans_before, row.scans) << row.what;  // the costly scan only for news
        EXPECT_EQ(cards_left_alone(state_), row.tooltip == tug ? 1u : 0u) << row.what;
        shell_.clear();
    }
    EXPECT_FALSE(take_card_back(state_, 1));  // not left alone
    EXPECT_FALSE(take_card_back(state_, 2));  // no such card
}

// A program that changes the card right after each load of ours: the read-back
// is its doing, not the driver's rounding, and the tug-of-war still ends.
TEST_F(WatchCycleTest, AChangeRightAfterOurLoadIsNoRounding) {
    exact_profile();
    cycle(kStart);
    const auto foreign_clock = [this] { sim_.change([](auto& s) { s["cards"][0]["od8_current"][0] = 2700; }); };
    foreign_clock();
    shell_.advance(60);
    cycle(kTakt);  // named and loaded back
    driver_.after_apply = foreign_clock;
    shell_.clear();

    foreign_clock();
    shell_.advance(60);
    cycle(kTakt);
    EXPECT_THAT(shell_.take(),
                ElementsAre("Tray (Takt): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen (2 Werte) – gleich danach "
                            "wieder umgestellt (GPU-Takt max 2600→2700)",
                            "Tray: Meldung – Profile geladen: GPU 1: Fehler – Werte weichen ab"));
    const std::size_t writes = adl_sim::recorded_writes(sim_.path())->size();
    shell_.advance(60);
    cycle(kTakt);
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), writes);
    EXPECT_THAT(shell_.take(), ElementsAre(::testing::HasSubstr("Taktwerk lädt das Profil nicht mehr neu")));
    EXPECT_EQ(cards_left_alone(state_), 1u);
}

// Three undone loads spread over more than 10 minutes are no tug-of-war; a
// game switch is no foreign change.
TEST_F(WatchCycleTest, SlowChangesAndGameSwitchesAreNoTugOfWar) {
    exact_profile();
    cycle(kStart);
    for (int i = 0; i < 4; ++i) {
        shell_.advance(330);
        sim_.change([](auto& s) { s["cards"][0]["od8_current"][0] = 2700; });
        cycle(kTakt);
    }
    EXPECT_EQ(adl_sim::recorded_writes(sim_.path())->size(), 5u);
    EXPECT_EQ(tray_tooltip(state_), "Taktwerk – Lücke wird gemessen · 1/1 Profile aktiv");

    ASSERT_TRUE(copy_file(testing::e2e_data_file("leise.xml"), profile_path("spiel.xml")));
    SafetyNetGuard guard{[this] { return shell_.now(); }};
    GameContext games{state_.games, state_.cards, state_.written, driver_, guard, shell_, 4711};
    GameEntry game;
    game.name = "Rennen";
    game.path = "C:\\Spiele\\Rennen.exe";
    game.gpu[0] = "spiel.xml";
    state_.games.detection.games = {{game}, true};
    shell_.clear();
    switch_game(games, game_key(game.path));
    cycle(kTakt);
    switch_game(games, std::nullopt);
    cycle(kTakt);
    for (const std::string& line : shell_.lines) EXPECT_EQ(line.find("von außen"), std::string::npos) << line;
}

// The same problem is one line, not one every 30 s; a failing load is
// tried at the usual pace three times, then every 10 minutes.
TEST_F(WatchCycleTest, AQuietLogAndTheRetryPace) {
    AdlLibrary adl = *sim_.connect();
    const auto cards = *list_cards(adl, {});
    ASSERT_TRUE(set_assignment(cards[3], "zu-hoch.xml"));
    exact_profile();
    cycle(kStart);
    const auto lines_about = [this](const std::string& part) {
        return std::ranges::count_if(shell_.lines,
                                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    for (int i = 0; i < 120; ++i) {
        shell_.advance(30);
        cycle(kTakt);
    }
    EXPECT_EQ(lines_about("GPU 4 · Bus 8 · PCIe x8 nicht ladbar"), 1);

    // Loadable for a while (fine), then broken again: a second line.
    ASSERT_TRUE(set_assignment(cards[3], "leise.xml"));
    cycle(kTakt);
    cycle(kTakt);
    ASSERT_TRUE(set_assignment(cards[3], "zu-hoch.xml"));
    cycle(kTakt);
    EXPECT_EQ(lines_about("GPU 4 · Bus 8 · PCIe x8 nicht ladbar"), 2);

    // The driver refuses GPU 1's writes from now on.
    shell_.clear();
    sim_.change([](auto& s) { s["fail"]["ADL2_Overdrive8_Setting_Set"] = -8; });
    ASSERT_TRUE(adl_sim::reset_to_factory(sim_.path(), 0));
    const auto attempts = [this] { return adl_sim::recorded_writes(sim_.path())->size(); };
    const std::size_t before = attempts();
    std::vector<std::size_t> attempts_by_minute;
    for (int pass = 1; pass <= 44; ++pass) {  // 22 minutes
        shell_.advance(30);
        cycle(kTakt);
        if (pass % 2 == 0) attempts_by_minute.push_back(attempts() - before);
    }
    // Three quick tries (30, 60, 90 s), then one every 10 minutes (690 s, 1290 s).
    EXPECT_EQ(attempts_by_minute[0], 2u);
    EXPECT_EQ(attempts_by_minute[1], 3u);
    EXPECT_EQ(attempts_by_minute[10], 3u);
    EXPECT_EQ(attempts_by_minute[11], 4u);
    EXPECT_EQ(attempts_by_minute[21], 5u);
    EXPECT_EQ(lines_about("FEHLER – Treiber lehnt ab"), 1);
    EXPECT_EQ(lines_about("Tray: Meldung"), 1);
    EXPECT_THAT(tray_tooltip(state_), ::testing::HasSubstr("Warnung: GPU"));
}

TEST(TrayTooltip, PartsAndLength) {
    TrayState state;
    EXPECT_EQ(tray_tooltip(state), "Taktwerk – Lücke wird gemessen · keine Profile zugeordnet");
    state.monitor.emplace(MonitoringSources{}, 0);
    EXPECT_EQ(tray_tooltip(state), "Taktwerk – Lücke wird gemessen · keine Profile zugeordnet");
    state.monitor->level = 1;
    state.traffic_light = 2;
    state.games.active_game = "Spiel";
    state.profiles_assigned = 2;
    state.profiles_active = 1;
    EXPECT_EQ(tray_tooltip(state),
              "Taktwerk – Lücke GELB · Temperatur ROT · aktiv: Spiel · Warnung: 1/2 Profile aktiv");
    const auto units = [](const std::string& text) { return utf8_to_utf16le(text).size() / 2; };
    const std::string prefix = "Taktwerk – Lücke GELB · Temperatur ROT · aktiv: ";
    state.games.active_game = std::string(200, 'x');
    EXPECT_EQ(units(tray_tooltip(state)), 127u);
    // One unit left for a character that needs two: it goes, never half of it.
    const std::string filler(126 - units(prefix), 'x');
    state.games.active_game = filler + "🎮🎮";
    EXPECT_EQ(tray_tooltip(state), prefix + filler);
}

}  // namespace
}  // namespace tw
