// The background process under Wine against the simulated driver: start,
// a second start as driver event, a driver restart, and the end by message.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adl_sim/adl_sim.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/wide_win.h"
#include "e2e/taktwerk_run_win.h"
#include "spiele/games_list.h"
#include "support/sim_driver.h"
#include "tray/tray_messages.h"

namespace tw::testing {
namespace {

using ::testing::HasSubstr;

class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(adl_sim::write_scenario(scenario(), load_test_json("e2e/daten/karten.json")));
        ASSERT_TRUE(create_folders(sandbox_.data_file("Profile")));
        ASSERT_TRUE(copy_file(join_path(join_path(join_path(TAKTWERK_TEST_DATA, "e2e"), "daten"), "genau.xml"),
                              join_path(sandbox_.data_file("Profile"), "genau.xml")));
        ASSERT_TRUE(write_file_atomic(sandbox_.data_file("zuordnung.ini"),
                                      "SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019=genau.xml\r\n"));
    }

    std::string scenario() const { return join_path(sandbox_.root(), "karten.json"); }
    EnvironmentChanges environment() const { return {{adl_sim::kScenarioVariable, scenario()}}; }
    std::string log() const { return read_file(sandbox_.data_file("log.txt")).value_or(""); }
    bool log_has(const std::string& text, std::size_t times = 1) const {
        const std::string all = log();
        std::size_t found = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++found;
        return found >= times;
    }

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

    HWND window = FindWindowW(tray_message::kWindowClass, nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, tray_message::kQuit, 0, 0);
    EXPECT_EQ(tray->wait(10'000), 0ul);
}

TEST_F(Tray, SwitchesToTheGameProfileWhileTheGameRuns) {
    ASSERT_TRUE(copy_file(join_path(join_path(join_path(TAKTWERK_TEST_DATA, "e2e"), "daten"), "leise.xml"),
                          join_path(sandbox_.data_file("Profile"), "leise.xml")));
    const std::string game = join_path(parent_path(taktwerk_exe()), "TestSpiel.exe");
    nlohmann::json list = {{"automatisch", true},
                           {"eintraege", {{{"name", "Testspiel"}, {"pfad", game}, {"gpu", {"leise.xml", nullptr, nullptr}},
                                           {"bus", {nullptr, nullptr, nullptr}}, {"schutz_bestaetigt", false}}}}};
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("spiele.json"), list.dump(2)));

    auto tray = sandbox_.start({"--tray"}, environment());
    ASSERT_TRUE(wait_until([&] { return log_has("Tray: Meldung – Profile geladen: GPU 1"); }, 20'000)) << log();
    EXPECT_EQ(read_file(sandbox_.data_file("spiel-aktiv.txt")).value_or("?"), "");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::wstring command_line = L"TestSpiel.exe";
    ASSERT_TRUE(CreateProcessW(to_wide(game).c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &started));
    const std::string to_game = "Spiel Testspiel: GPU 1 (Bus 3) – leise.xml – OK – leise.xml geladen";
    ASSERT_TRUE(wait_until([&] { return log_has(to_game); }, 10'000)) << log();
    EXPECT_TRUE(log_has("  Spiel Testspiel: gestartet\n"));
    EXPECT_EQ(read_file(sandbox_.data_file("spiel-aktiv.txt")).value_or(""),
              "Testspiel\n" + game_key(game) + "\n" + std::to_string(GetProcessId(tray->handle())));
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2605);  // the game profile's clock, rounded

    TerminateProcess(started.hProcess, 0);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    const std::string back = "Spiel Grundprofil: GPU 1 (Bus 3) – genau.xml – OK – genau.xml geladen";
    ASSERT_TRUE(wait_until([&] { return log_has(back); }, 15'000)) << log();
    EXPECT_TRUE(log_has("  Spiel Testspiel: beendet\n"));
    EXPECT_EQ(read_file(sandbox_.data_file("spiel-aktiv.txt")).value_or("?"), "");
    EXPECT_EQ(adl_sim::current_values(scenario())->at(0), 2600);
}

}  // namespace
}  // namespace tw::testing
