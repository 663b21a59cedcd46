// The background process under Wine against the simulated driver: start,
// a second start as driver event, a driver restart, and the end by message.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adl_sim/adl_sim.h"
#include "base/paths.h"
#include "base/system.h"
#include "e2e/taktwerk_run_win.h"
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

}  // namespace
}  // namespace tw::testing
