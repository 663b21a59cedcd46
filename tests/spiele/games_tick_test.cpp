// Game detection and switching over simulated time: a fake process list and
// a fake driver that records what was loaded onto which card.
#include "spiele/game_switch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/system.h"
#include "profil/assignment.h"
#include "spiele/active_game.h"
#include "support/test_folder.h"
#include "support/tray_fakes.h"

namespace tw {
namespace {

using testing::card_on_bus;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RecordingShell;

// Loads are recorded as "{bus}:{profile}"; profiles named in `refused` fail.
struct FakeDriver : GameDriver {
    // Read by connected() alone. apply() would still record a load while this is false, so an
    // empty `loads` proves that the caller asked first.
    bool online = true;
    std::vector<std::string> loads;
    std::set<std::string> refused;

    bool connected() const override { return online; }
    // Succeeds for any profile and fills in nothing but its name; refusals come from apply()
    // alone.
    Result<ProfileComparison> compare(const GpuCard&, const std::string& profile) override {
        return ProfileComparison{profile, {}, {}, {}};
    }
    ApplyReport apply(const GpuCard& card, const std::string& profile) override {
        // Recorded before the refusal check, so `loads` lists attempts: a refused kaputt.xml still
        // appears as "12:kaputt.xml".
        loads.push_back(std::to_string(card.bus) + ":" + profile);
        if (refused.contains(profile)) return {false, "Treiber lehnt ab"};
        return {true, profile + " geladen (2 Werte)"};
    }
};

// Holds back the profiles named in `held` and records what was loaded.
struct FakeGuard : ProfileGuard {
    std::set<std::string> held;
    std::vector<std::string> loaded_files;

    // The returned text ends up in the shell line behind the card's name; nullopt lets the load go
    // ahead. The card plays no part, so a held profile is held on every card.
    std::optional<std::string> held_back(const GpuCard&, const std::string& profile) override {
        if (!held.contains(profile)) return std::nullopt;
        return profile + " zurückgehalten";
    }
    std::optional<std::string> loaded(const GpuCard& card, const std::string& profile,
                                      const Result<ProfileComparison>&) override {
        // Filled by the caller's report after a load, separately from FakeDriver::loads, so a test
        // can compare the two.
        loaded_files.push_back(std::to_string(card.bus) + ":" + profile);
        return std::nullopt;
    }
};

struct FakeProcesses : ProcessList {
    std::vector<RunningProcess> processes;
    std::set<std::string> asked;

    // Returns the whole list without filtering by the names asked for, and keeps only the latest
    // question in `asked`.
    std::vector<RunningProcess> running(const std::set<std::string>& exe_names) override {
        asked = exe_names;
        return processes;
    }
    // Adds an entry on each call, even if the same path is already in the list.
    void start(const std::string& path) { processes.push_back({exe_name_of(path), path}); }
    // A missing path stands for a process whose path cannot be read, which leaves the exe name as
    // the only clue.
    void start_elevated(const std::string& exe_name) { processes.push_back({exe_name, std::nullopt}); }
    void stop_all() { processes.clear(); }
};

GameEntry game(std::string name, std::string path, GameProfiles gpu) {
    GameEntry entry;
    entry.name = std::move(name);
    entry.path = std::move(path);
    entry.gpu = std::move(gpu);
    return entry;
}

const std::string kRennen = "C:\\Spiele\\Rennen\\Rennen.exe";
// Mixed case matters here: a test starts the same file in another spelling, and the state file is
// expected in lower case.
const std::string kFlug = "D:\\Flug\\FLUG.exe";

// The tests drive the code at two levels. games_tick() reads the saved list and the processes and
// decides about switching; switch_game() is called directly where only the loading matters. Either
// way the outcome shows in shell_, driver_.loads and state_.
class GamesTickTest : public ::testing::Test {
protected:
    // Shell lines number the cards by their place in cards_, recorded loads use the bus: cards_[1]
    // is "GPU 2 (Bus 12)" and its loads start with "12:".
    void SetUp() override {
        // GPU 1-3 have base profiles, GPU 4 has none.
        cards_ = {card_on_bus("A", 3), card_on_bus("B", 12), card_on_bus("C", 10), card_on_bus("D", 8)};
        ASSERT_TRUE(set_assignment(cards_[0], "basis1.xml"));
        ASSERT_TRUE(set_assignment(cards_[1], "basis2.xml"));
        ASSERT_TRUE(set_assignment(cards_[2], "basis3.xml"));
    }

    // Goes through the file on disk, so a change reaches the code under test with the next tick,
    // not at once.
    void save(const std::vector<GameEntry>& entries, bool automatic = true) {
        ASSERT_TRUE(save_games({entries, automatic}));
    }
    // Ticks every 2 s from `from_s` up to and including `to_s`.
    void ticks(double from_s, double to_s) {
        // Time is only a number handed in, so nothing waits. Each call in a test continues after
        // the last one to keep the clock running forward: ticks(14, 16) runs at 14 and 16,
        // ticks(12, 12) once.
        for (double now = from_s; now <= to_s; now += 2) games_tick(context_, processes_, now);
    }
    // The file must exist. With no game active it is expected to be there and empty.
    std::string active_file() const { return *read_file(app_paths::data_file("spiel-aktiv.txt")); }

    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    std::vector<GpuCard> cards_;
    GameState state_;
    FakeDriver driver_;
    RecordingShell shell_;
    WrittenProfiles written_;
    FakeGuard guard_;
    // Built before SetUp fills cards_, yet switches find the cards, so it works on the members
    // themselves; they have to stay declared above it. The 4711 returns as the last line of
    // spiel-aktiv.txt.
    GameContext context_{state_, cards_, written_, driver_, guard_, shell_, 4711};
    FakeProcesses processes_;
};

TEST_F(GamesTickTest, LastStartedWinsAndTheOtherReturnsAfterTheGraceTime) {
    save({game("Rennen", kRennen, {"rennen.xml", std::nullopt, std::nullopt}),
          game("Flug", kFlug, {"flug.xml", "flug2.xml", std::nullopt})});
    ticks(0, 10);
    EXPECT_THAT(shell_.take(), IsEmpty());
    EXPECT_THAT(driver_.loads, IsEmpty());

    // Both start within the same tick: the later one in the list wins.
    processes_.start(kRennen);
    processes_.start("d:\\flug\\flug.EXE");
    ticks(12, 12);
    EXPECT_EQ(processes_.asked, (std::set<std::string>{"rennen.exe", "flug.exe"}));
    // Both games are announced, but only the winner's profiles are written; rennen.xml never
    // reaches the driver in this tick.
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Rennen: gestartet", "Spiel Flug: gestartet",
                            "Spiel Flug: GPU 1 (Bus 3) – flug.xml – OK – flug.xml geladen (2 Werte)",
                            "Spiel Flug: GPU 2 (Bus 12) – flug2.xml – OK – flug2.xml geladen (2 Werte)"));
    EXPECT_EQ(state_.active_game, "Flug");
    EXPECT_EQ(state_.profiles, (GameProfiles{"flug.xml", "flug2.xml", std::nullopt}));
    EXPECT_EQ(active_file(), "Flug\nd:\\flug\\flug.exe\n4711");

    // Flug ends; it still counts as running for 5 s.
    processes_.processes = {{"rennen.exe", kRennen}};
    driver_.loads.clear();
    // The grace time counts from the last sighting at 12 s: 2 s and 4 s have passed at these
    // ticks, below the 5 s. At 18 s it is 6 s, and the game is over.
    ticks(14, 16);
    EXPECT_THAT(shell_.take(), IsEmpty());
    ticks(18, 18);
    // GPU 1 goes straight from flug.xml to rennen.xml, without its base profile in between. Rennen
    // names nothing for GPU 2, so that card must return to basis2.xml or it would keep flug2.xml.
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Flug: beendet",
                            "Spiel Rennen: GPU 1 (Bus 3) – rennen.xml – OK – rennen.xml geladen (2 Werte)",
                            "Spiel Rennen: GPU 2 (Bus 12) – basis2.xml – OK – basis2.xml geladen (2 Werte)"));
    EXPECT_THAT(driver_.loads, ElementsAre("3:rennen.xml", "12:basis2.xml"));
    EXPECT_EQ(state_.active_game, "Rennen");

    // Rennen ends: back to the base profiles.
    processes_.stop_all();
    driver_.loads.clear();
    // Last seen at 18 s, Rennen ends at 24 s. The ticks up to an hour show that nothing is
    // repeated. GPU 2 gets no line, as it is already on its base profile.
    ticks(20, 3600);
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Rennen: beendet",
                            "Spiel Grundprofil: GPU 1 (Bus 3) – basis1.xml – OK – basis1.xml geladen (2 Werte)"));
    EXPECT_EQ(state_.active_game, std::nullopt);
    EXPECT_EQ(state_.profiles, GameProfiles{});
    EXPECT_EQ(active_file(), "");
}

TEST_F(GamesTickTest, RestartWithinTheGraceTimeChangesNothing) {
    save({game("Rennen", kRennen, {"rennen.xml", std::nullopt, std::nullopt})});
    processes_.start(kRennen);
    ticks(0, 0);
    // take() also empties the recorder, so later checks see only what comes after.
    shell_.take();
    driver_.loads.clear();
    // Stopped at 20 s, the game was last seen at 18 s; the tick at 22 s finds it 4 s gone, and at
    // 24 s it is back before the 5 s are noticed as over.
    for (double now = 2; now < 600; now += 2) {
        // Gone for two ticks (4 s) every 20 s.
        if (static_cast<int>(now) % 20 == 0) processes_.stop_all();
        // At 4 s the game has not been stopped yet, so it is listed twice until 20 s; a duplicate
        // must change nothing either.
        if (static_cast<int>(now) % 20 == 4) processes_.start(kRennen);
        games_tick(context_, processes_, now);
    }
    EXPECT_THAT(shell_.take(), IsEmpty());
    EXPECT_THAT(driver_.loads, IsEmpty());
    EXPECT_EQ(state_.active_game, "Rennen");
}

TEST_F(GamesTickTest, UnreadablePathIsMatchedByAUniqueExeName) {
    save({game("Rennen", kRennen, {"rennen.xml", std::nullopt, std::nullopt}),
          game("Flug", kFlug, {"flug.xml", std::nullopt, std::nullopt}),
          game("Flug alt", "E:\\Alt\\flug.exe", {"alt.xml", std::nullopt, std::nullopt})});
    processes_.start_elevated("rennen.exe");
    // Six ticks see the same unreadable process, yet the note about its path is expected once.
    ticks(0, 10);
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiele: Pfad von rennen.exe nicht lesbar (läuft erhöht?) – erkannt am exe-Namen",
                            "Spiel Rennen: gestartet",
                            "Spiel Rennen: GPU 1 (Bus 3) – rennen.xml – OK – rennen.xml geladen (2 Werte)"));

    // Two entries share "flug.exe": an unreadable one cannot be told apart.
    processes_.start_elevated("flug.exe");
    ticks(12, 20);
    EXPECT_THAT(shell_.take(), IsEmpty());
    EXPECT_EQ(state_.active_game, "Rennen");
}

TEST_F(GamesTickTest, EditedEntryIsAppliedAgain) {
    GameEntry rennen = game("Rennen", kRennen, {"rennen.xml", std::nullopt, std::nullopt});
    save({rennen});
    processes_.start(kRennen);
    ticks(0, 4);
    shell_.take();
    driver_.loads.clear();

    // The path stays the same, so this is still the running game with other profiles, not a new
    // one.
    rennen.gpu = {"rennen-neu.xml", std::nullopt, "rennen3.xml"};
    save({rennen});
    ticks(6, 20);
    // GPU 3 needs a confirmation that is not given here, so bus 10 is missing from the loads while
    // GPU 1 is still switched. Eight ticks give these lines once: the skipped card is not asked
    // about again.
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Rennen: Eintrag geändert – neu anwenden",
                            "Spiel Rennen: GPU-3 (Bus 10) läuft KI – ein Profilwechsel kann das Modell stören. – "
                            "ohne Bestätigung nicht angewendet",
                            "Spiel Rennen: GPU 1 (Bus 3) – rennen-neu.xml – OK – rennen-neu.xml geladen (2 Werte)"));
    EXPECT_THAT(driver_.loads, ElementsAre("3:rennen-neu.xml"));
}

TEST_F(GamesTickTest, AutoSwitchOffAndBrokenListFile) {
    save({game("Rennen", kRennen, {"rennen.xml", std::nullopt, std::nullopt})});
    processes_.start(kRennen);
    ticks(0, 2);
    shell_.take();

    // A broken file is reported once; the last good list stays in use.
    ASSERT_TRUE(write_file_atomic(app_paths::data_file("spiele.json"), "{"));
    ticks(4, 30);
    const auto lines = shell_.take();
    // An ASSERT, because lines[0] is read next. Only the start of the line is compared; the rest
    // is the reason for the failure.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Spiele: spiele.json nicht lesbar: ")) << lines[0];
    EXPECT_EQ(state_.active_game, "Rennen");

    // Replaces the broken file with a good one and turns switching off. The game still runs, so
    // GPU 1 returns to its base profile without a "beendet" line and without waiting for the grace
    // time.
    save({game("Rennen", kRennen, {"rennen.xml", std::nullopt, std::nullopt})}, false);
    ticks(32, 40);
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Grundprofil: GPU 1 (Bus 3) – basis1.xml – OK – basis1.xml geladen (2 Werte)"));
    // Must be emptied, or the game would count as known and not be announced as started when
    // switching is turned on again.
    EXPECT_TRUE(state_.detection.running.empty());

    // On again: the still running game is picked up anew.
    save({game("Rennen", kRennen, {"rennen.xml", std::nullopt, std::nullopt})});
    ticks(42, 42);
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Rennen: gestartet",
                            "Spiel Rennen: GPU 1 (Bus 3) – rennen.xml – OK – rennen.xml geladen (2 Werte)"));
}

TEST_F(GamesTickTest, SwitchWithoutDriverLeavesThePlanForTheWatchCycle) {
    save({game("Rennen", kRennen, {"rennen.xml", "rennen2.xml", std::nullopt})});
    driver_.online = false;
    processes_.start(kRennen);
    ticks(0, 0);
    EXPECT_THAT(shell_.take(), ElementsAre("Spiel Rennen: gestartet",
                                           "Spiel Rennen: Treiber nicht erreichbar – folgt beim nächsten Takt"));
    EXPECT_THAT(driver_.loads, IsEmpty());
    // The plan is stored although nothing was loaded, unlike after a refusal by the driver, where
    // the card's slot stays empty.
    EXPECT_EQ(state_.profiles, (GameProfiles{"rennen.xml", "rennen2.xml", std::nullopt}));
    EXPECT_EQ(active_file(), "Rennen\nc:\\spiele\\rennen\\rennen.exe\n4711");
}

TEST_F(GamesTickTest, SwitchKeepsWhatIsLoadedAndRecordsFailures) {
    // GPU 1's game profile is its base profile; GPU 2's is refused by the driver.
    GameEntry rennen = game("Rennen", kRennen, {"basis1.xml", "kaputt.xml", std::nullopt});
    driver_.refused = {"kaputt.xml"};
    // Puts the list straight into the state; switch_game() takes the entry from there, with no
    // file or tick involved.
    state_.detection.games = {{rennen}, true};
    switch_game(context_, game_key(kRennen));
    EXPECT_THAT(shell_.take(), ElementsAre("Spiel Rennen: GPU 1 (Bus 3) – basis1.xml gilt schon, nichts geschrieben",
                                           "Spiel Rennen: GPU 2 (Bus 12) – kaputt.xml – FEHLER – Treiber lehnt ab"));
    EXPECT_THAT(driver_.loads, ElementsAre("12:kaputt.xml"));
    // GPU 2 still counts as being on its base profile.
    EXPECT_EQ(state_.profiles, (GameProfiles{"basis1.xml", std::nullopt, std::nullopt}));
    EXPECT_EQ(state_.detection.active_entry, rennen);

    // nullopt means no game. GPU 2 gets no line, since its failed load left it counted as on its
    // base profile.
    switch_game(context_, std::nullopt);
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Grundprofil: GPU 1 (Bus 3) – basis1.xml gilt schon, nichts geschrieben"));
    EXPECT_EQ(state_.profiles, GameProfiles{});
    EXPECT_EQ(state_.active_game, std::nullopt);
    // One refresh per switch, even though one of them had a failing card and the other wrote
    // nothing.
    EXPECT_EQ(shell_.icon_refreshes, 2);
}

TEST_F(GamesTickTest, AFailedSwitchBackLeavesTheBaseProfileToTheWatchCycle) {
    state_.detection.games = {{game("Rennen", kRennen, {"rennen.xml", std::nullopt, std::nullopt})}, true};
    switch_game(context_, game_key(kRennen));
    ASSERT_EQ(state_.profiles, (GameProfiles{"rennen.xml", std::nullopt, std::nullopt}));
    shell_.take();

    // Set only after the first switch, so that the way into the game succeeds and just the way
    // back fails.
    driver_.refused = {"basis1.xml"};
    switch_game(context_, std::nullopt);
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Grundprofil: GPU 1 (Bus 3) – basis1.xml – FEHLER – Treiber lehnt ab"));
    // No game runs, so no card may keep a game profile: the next cycle
    // sees the card off its base profile and loads it again.
    EXPECT_EQ(state_.profiles, GameProfiles{});
}

// A profile held back after crashes is not written by a switch, either way;
// the card then counts as staying where it was.
TEST_F(GamesTickTest, AHeldBackProfileIsNotWrittenBySwitching) {
    state_.detection.games = {{game("Rennen", kRennen, {"rennen.xml", "rennen2.xml", std::nullopt})}, true};
    // One profile for each direction: rennen.xml blocks GPU 1 on the way in, basis2.xml blocks GPU
    // 2 on the way back.
    guard_.held = {"rennen.xml", "basis2.xml"};
    switch_game(context_, game_key(kRennen));
    EXPECT_THAT(shell_.take(),
                ElementsAre("Spiel Rennen: GPU 1 (Bus 3) – rennen.xml zurückgehalten",
                            "Spiel Rennen: GPU 2 (Bus 12) – rennen2.xml – OK – rennen2.xml geladen (2 Werte)"));
    EXPECT_THAT(driver_.loads, ElementsAre("12:rennen2.xml"));
    // The guard hears only of profiles that were really written, so rennen.xml is missing here
    // too.
    EXPECT_THAT(guard_.loaded_files, ElementsAre("12:rennen2.xml"));
    EXPECT_EQ(state_.profiles, (GameProfiles{std::nullopt, "rennen2.xml", std::nullopt}));

    switch_game(context_, std::nullopt);
    // GPU 1 never left its base profile and needs no line. `loads` was not cleared, so the single
    // entry checked next means that this switch wrote nothing.
    EXPECT_THAT(shell_.take(), ElementsAre("Spiel Grundprofil: GPU 2 (Bus 12) – basis2.xml zurückgehalten"));
    EXPECT_THAT(driver_.loads, ElementsAre("12:rennen2.xml"));
}

}  // namespace
}  // namespace tw
