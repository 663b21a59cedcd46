// The background process under Wine against the simulated driver: start,
// a second start as driver event, a driver restart, and the end by message.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "adl_sim/adl_sim.h"
#include "base/own_windows.h"
#include "base/own_windows_win.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/wide_win.h"
#include "e2e/card_sandbox_win.h"
#include "e2e/taktwerk_run_win.h"
#include "spiele/games_list.h"
#include "support/sim_driver.h"

namespace tw::testing {
namespace {

using ::testing::HasSubstr;

class Tray : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(prepare_card_sandbox(sandbox_)); }

    std::string scenario() const { return card_scenario(sandbox_); }
    EnvironmentChanges environment() const { return card_environment(sandbox_); }
    std::string log() const { return read_file(sandbox_.data_file("log.txt")).value_or(""); }
    std::size_t log_count(const std::string& text) const {
        const std::string all = log();
        std::size_t found = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++found;
        return found;
    }
    bool log_has(const std::string& text, std::size_t times = 1) const { return log_count(text) >= times; }
    std::size_t writes() const {
        const auto recorded = adl_sim::recorded_writes(scenario());
        return recorded ? recorded->size() : 0;
    }

    // A missing file reads as "?", so a comparison with "" holds only when the file exists and is
    // empty.
    std::string active_game_file() const { return read_file(sandbox_.data_file("spiel-aktiv.txt")).value_or("?"); }
    std::string game_path() const { return join_path(parent_path(taktwerk_exe()), "TestSpiel.exe"); }

    // `game` is set only when every step worked; `tray` may be set although a later step failed,
    // so tests check both. Members are destroyed in reverse order, so the game ends before the
    // tray does.
    struct GameRun {
        std::unique_ptr<RunningProgram> tray;
        std::unique_ptr<RunningProgram> game;
        std::string failure;  // which step did not happen, for the assertion
    };

    // The tray with the test game listed for GPU 1; the game started once
    // the tray has loaded the base profile, and switched to.
    GameRun start_tray_and_game() {
        GameRun run;
        // The export is copied before the list that refers to it, and both are in place before the
        // tray starts. The extra pair of braces after "eintraege" makes the value an array holding
        // one object.
        const bool listed =
            copy_file(e2e_data_file("leise.xml"), join_path(sandbox_.data_file("Profile"), "leise.xml")) &&
            write_file_atomic(sandbox_.data_file("spiele.json"),
                              nlohmann::json{{"automatisch", true},
                                             {"eintraege",
                                              {{{"name", "Testspiel"},
                                                {"pfad", game_path()},
                                                {"gpu", {"leise.xml", nullptr, nullptr}},
                                                {"bus", {nullptr, nullptr, nullptr}},
                                                {"schutz_bestaetigt", false}}}}}
                                  .dump(2));
        if (!listed) {
            run.failure = "Spieleliste nicht geschrieben";
            return run;
        }
        run.tray = sandbox_.start({"--tray"}, environment());
        if (!run.tray || !wait_until([&] { return log_has("Tray: Meldung – Profile geladen: GPU 1"); }, 20'000)) {
            run.failure = "Tray hat das Grundprofil nicht geladen";
            return run;
        }
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // GameRun. Hence this check is non-fatal, and the steps that must succeed report through
        // `failure`.
        EXPECT_EQ(active_game_file(), "");

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        // CreateProcessW may write to its command line, so it gets a modifiable buffer and not a
        // literal. The program itself is named by the first argument, which needs no quotes for a
        // path with spaces.
        std::wstring command_line = L"TestSpiel.exe";
        if (!CreateProcessW(to_wide(game_path()).c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &started)) {
            run.failure = "Spiel nicht gestartet, Fehler " + std::to_string(GetLastError());
            return run;
        }
        CloseHandle(started.hThread);
        // Owned from here on: if the tray does not switch in time, the local object goes on return
        // and the game is killed with it.
        auto game = std::make_unique<RunningProgram>(started.hProcess);
        const std::string to_game = "Spiel Testspiel: GPU 1 (Bus 3) – leise.xml – OK – leise.xml geladen";
        // The tray logs the switch first and then names the game in its file.
        if (wait_until([&] { return log_has(to_game) && !active_game_file().empty(); }, 10'000)) {
            run.game = std::move(game);
        } else {
            run.failure = "Tray hat nicht aufs Spielprofil gewechselt";
        }
        return run;
    }

    // Ends the tray as the installer and "Beenden" do.
    static void quit(RunningProgram& tray) {
        HWND window = FindWindowW(tray_message::kWindowClass, nullptr);
        ASSERT_NE(window, nullptr);
        PostMessageW(window, tray_message::kQuit, 0, 0);
        EXPECT_EQ(tray.wait(10'000), 0ul);
    }

    static constexpr const char* kBackToBase = "Spiel Grundprofil: GPU 1 (Bus 3) – genau.xml – OK – genau.xml geladen";

    // The programs are locals of the test bodies, so they are gone before the fixture destroys
    // this sandbox.
    TaktwerkSandbox sandbox_;
};

TEST_F(Tray, KeepsTheProfileLoadedUntilToldToQuit) {
    auto tray = sandbox_.start({"--tray"}, environment());
    ASSERT_NE(tray, nullptr);
    const std::string loaded = "GPU 1 · Bus 3 · PCIe x16 – genau.xml geladen (2 Werte)";
    ASSERT_TRUE(wait_until([&] { return log_has("Tray: Meldung – Profile geladen: GPU 1"); }, 20'000)) << log();
    EXPECT_THAT(log(), HasSubstr("  Tray gestartet\n"));
    EXPECT_THAT(log(), HasSubstr("  Tray (Start): " + loaded + "\n"));
    EXPECT_EQ(sandbox_.run({"--tray"}, environment()).exit_code, 0u);  // only one tray: the second hands over

    // The driver restarts and forgets the profile; the driver event brings it back 3 s later.
    ASSERT_TRUE(adl_sim::reset_to_factory(scenario()));
    EXPECT_EQ(sandbox_.run({"--tray"}, environment()).exit_code, 0u);
    ASSERT_TRUE(wait_until([&] { return log_has("Tray (verzögert): " + loaded); }, 20'000)) << log();
    EXPECT_TRUE(log_has("  Tray: Treiber-Ereignis\n", 2));
    EXPECT_TRUE(log_has("Tray: Meldung – Profile geladen: GPU 1", 2));
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2600);

    quit(*tray);
}

// With a one-minute probation: two driver restarts soon after loading hold
// the profile back after one reload; "--freigeben" gives it to the next pass.
TEST_F(Tray, TwoCrashesSoonAfterLoadingHoldTheProfileBackUntilReleased) {
    ASSERT_TRUE(write_one_card_scenario(sandbox_));
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("zuordnung.ini"),
                                  "SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019=genau.xml\r\nSICHERHEITSNETZ_MINUTEN=1\r\n"));
    auto tray = sandbox_.start({"--tray"}, environment());
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(wait_until([&] { return log_has("Tray: Meldung – Profile geladen: GPU 1"); }, 20'000)) << log();
    ASSERT_EQ(writes(), 1u);
    const auto driver_restart = [&] {
        ASSERT_TRUE(adl_sim::reset_to_factory(scenario()));
        EXPECT_EQ(sandbox_.run({"--tray"}, environment()).exit_code, 0u);
    };

    driver_restart();
    ASSERT_TRUE(wait_until([&] { return log_has(" s neu geladen\n"); }, 20'000)) << log();
    EXPECT_EQ(writes(), 2u);
    // The reload answers the restart: "… – nach 3,0 s neu geladen".
    EXPECT_TRUE(log_has("Tray (verzögert): GPU 1 · Bus 3 · PCIe x16 – genau.xml geladen (2 Werte) – nach ")) << log();

    driver_restart();
    const std::string locked = "Tray: GPU 1 – genau.xml gesperrt: 2 Treiber-Abstürze kurz nach dem Laden (";
    ASSERT_TRUE(wait_until([&] { return log_has(locked); }, 20'000)) << log();
    Sleep(8'000);  // the delayed cycle after the event, and more
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(log_count("gesperrt"), 1u) << log();
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2500);  // the factory clock stays

    const TaktwerkRun released = sandbox_.run({"--freigeben", "0E3A1DA2"}, environment());
    EXPECT_EQ(released.exit_code, 0u);
    EXPECT_THAT(released.output, HasSubstr("Freigegeben: SUBSYS 0E3A1DA2 – genau.xml wird wieder automatisch geladen"));
    // The next regular pass; its line follows the write, so it is waited for.
    const std::string reloaded = "Tray (Takt): GPU 1 · Bus 3 · PCIe x16 – genau.xml geladen (2 Werte)\n";
    ASSERT_TRUE(wait_until([&] { return log_has(reloaded); }, 40'000)) << log();
    EXPECT_EQ(writes(), 3u);
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2600);

    const auto record = nlohmann::json::parse(read_file(sandbox_.data_file("sicherheitsnetz.json")).value_or("{}"));
    ASSERT_EQ(record["neustarts"].size(), 2u) << record.dump(2);
    EXPECT_TRUE(record["neustarts"][0]["karten"][0]["sekunden"].is_number()) << record.dump(2);

    quit(*tray);
}

// Another tuning tool writes a clock while the tray runs: the log names it;
// writing again and again, it makes Taktwerk stop after the third undone
// load, and once it has ended the next pass loads the profile again.
TEST_F(Tray, AnotherToolIsNamedAndTheTugOfWarEndsWithIt) {
    ASSERT_TRUE(write_one_card_scenario(sandbox_));
    auto tray = sandbox_.start({"--tray"}, environment());
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(wait_until([&] { return log_has("Tray: Meldung – Profile geladen: GPU 1"); }, 20'000)) << log();

    // Every 5 s the tool sets 2700 MHz again; the tray looks every 30 s.
    const std::string tuner_exe = join_path(parent_path(taktwerk_exe()), "TestTuner.exe");
    auto tuner = sandbox_.start_program(tuner_exe, {"2700", "1000", "5000"}, environment());
    ASSERT_NE(tuner, nullptr);
    const std::string named =
        "Tray: GPU 1 von außen geändert (GPU-Takt max 2600→2700) – Programme mit "
        "Treiberzugriff: TestTuner.exe\n";
    ASSERT_TRUE(wait_until([&] { return log_has(named); }, 40'000)) << log();
    const std::string stopped =
        "Tray: TestTuner.exe stellt GPU 1 immer wieder um (GPU-Takt max 2600→2700) – Taktwerk "
        "lädt das Profil nicht mehr neu, bis TestTuner.exe beendet ist\n";
    ASSERT_TRUE(wait_until([&] { return log_has(stopped); }, 100'000)) << log();
    EXPECT_EQ(log_count("von außen geändert"), 1u) << log();
    EXPECT_EQ(log_count("Tray (Takt): GPU 1 · Bus 3 · PCIe x16 – genau.xml geladen"), 2u) << log();

    // The window sees the card left alone and its "Wieder laden" takes it back
    // at once; the tool, still running, wins the tug-of-war again.
    EXPECT_EQ(tray_cards_left_alone(), 1u);
    ASSERT_TRUE(take_card_back_in_tray(1));
    ASSERT_TRUE(
        wait_until([&] { return log_has("Tray (Fenster): GPU 1 · Bus 3 · PCIe x16 – genau.xml geladen"); }, 10'000))
        << log();
    EXPECT_EQ(tray_cards_left_alone(), 0u);
    ASSERT_TRUE(wait_until([&] { return log_has(stopped, 2); }, 100'000)) << log();
    EXPECT_EQ(tray_cards_left_alone(), 1u);

    tuner.reset();  // ended
    ASSERT_TRUE(wait_until([&] { return log_has("Tray: GPU 1 wieder überwacht – TestTuner.exe beendet\n"); }, 40'000))
        << log();
    ASSERT_TRUE(wait_until([&] { return adl_sim::current_values(scenario())->at(0) == 2600; }, 5'000)) << log();

    quit(*tray);
}

// leise.xml asks for 2603 MHz; the driver keeps clocks on a 5-MHz grid. The
// tray loads it once and then counts the rounded clock as in force.
TEST_F(Tray, LeavesARoundedProfileAloneOnceLoaded) {
    ASSERT_TRUE(copy_file(e2e_data_file("leise.xml"), join_path(sandbox_.data_file("Profile"), "leise.xml")));
    ASSERT_TRUE(
        write_file_atomic(sandbox_.data_file("zuordnung.ini"), "SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019=leise.xml\r\n"));
    const DWORD started_ms = GetTickCount();
    auto tray = sandbox_.start({"--tray"}, environment());
    ASSERT_NE(tray, nullptr);
    const std::string announced = "  Tray: Meldung – Profile geladen: GPU 1\n";
    ASSERT_TRUE(wait_until([&] { return log_has(announced); }, 20'000)) << log();
    const std::size_t writes_after_load = adl_sim::recorded_writes(scenario())->size();

    // Two watch cycles and more.
    Sleep(70'000 - std::min<DWORD>(GetTickCount() - started_ms, 70'000));
    EXPECT_EQ(adl_sim::recorded_writes(scenario())->size(), writes_after_load);
    EXPECT_TRUE(
        log_has("  Tray (Start): GPU 1 · Bus 3 · PCIe x16 – leise.xml geladen, Treiber rundet: "
                "GPU-Takt max 2603→2605\n"))
        << log();
    EXPECT_FALSE(log_has("  Tray (Takt)")) << log();
    EXPECT_FALSE(log_has(announced, 2)) << log();
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2605);

    quit(*tray);
}

TEST_F(Tray, SwitchesToTheGameProfileWhileTheGameRuns) {
    GameRun run = start_tray_and_game();
    ASSERT_TRUE(run.tray && run.game) << run.failure << "\n" << log();
    EXPECT_TRUE(log_has("  Spiel Testspiel: gestartet\n"));
    // Three lines without a final line break: the game's name, its key, and the process ID of the
    // tray, not of the game.
    EXPECT_EQ(active_game_file(),
              "Testspiel\n" + game_key(game_path()) + "\n" + std::to_string(GetProcessId(run.tray->handle())));
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2605);  // the game profile's clock, rounded

    // Destroying the object kills the game, which is the end the tray has to notice.
    run.game.reset();
    // Waits for the log line and the emptied file together, as one may appear before the other.
    ASSERT_TRUE(wait_until([&] { return log_has(kBackToBase) && active_game_file().empty(); }, 15'000))
        << active_game_file() << "\n"
        << log();
    EXPECT_TRUE(log_has("  Spiel Testspiel: beendet\n"));
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2600);
}

TEST_F(Tray, QuittingDuringAGameGoesBackToTheBaseProfileFirst) {
    GameRun run = start_tray_and_game();
    ASSERT_TRUE(run.tray && run.game) << run.failure << "\n" << log();

    quit(*run.tray);
    EXPECT_THAT(log(), HasSubstr("  Tray beendet: zurück aufs Grundprofil\n"));
    EXPECT_TRUE(log_has(kBackToBase)) << log();
    EXPECT_EQ(active_game_file(), "");
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2600);
}

}  // namespace
}  // namespace tw::testing
