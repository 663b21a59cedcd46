// Which running programs have the AMD driver loaded, under Wine: the stand-in
// tuning tools against the simulated driver in System32, the stand-in game
// without it, and this test program itself.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "adl_sim/adl_sim.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "e2e/card_sandbox_win.h"
#include "e2e/taktwerk_run_win.h"
#include "spiele/process_list_win.h"
#include "support/system_dll_win.h"
#include "support/test_folder.h"

namespace tw::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Generous: a Wine process start takes well under a second, a scan less.
constexpr unsigned long kShowsUpMs = 15'000;
constexpr unsigned long kGoneMs = 5'000;

std::string beside_tests(const std::string& name) {
    return join_path(parent_path(taktwerk_exe()), name);
}

std::vector<std::string> scan() {
    return programs_with_driver_libraries(GetCurrentProcessId());
}

bool listed(const std::string& name) {
    return std::ranges::count(scan(), name) > 0;
}

class DriverScan : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(write_one_card_scenario(sandbox_)); }

    std::unique_ptr<RunningProgram> start(const std::string& program, const std::vector<std::string>& args = {}) const {
        return sandbox_.start_program(program, args, card_environment(sandbox_));
    }
    std::string scenario() const { return card_scenario(sandbox_); }
    std::vector<adl_sim::RecordedWrite> writes() const {
        return adl_sim::recorded_writes(scenario()).value_or(std::vector<adl_sim::RecordedWrite>{});
    }

    TaktwerkSandbox sandbox_;
};

const adl_sim::RecordedWrite kClockWrite{0, 0, {{0, 2455}}};

TEST_F(DriverScan, NamesATunerWhileItRunsAndNoLongerOnceItIsEnded) {
    ASSERT_NE(adl_sim::current_values(scenario()).value().at(0), 2455);
    const auto tuner = start(beside_tests("TestTuner.exe"), {"2455", "0", "0"});
    ASSERT_NE(tuner, nullptr);
    ASSERT_TRUE(wait_until([] { return listed("TestTuner.exe"); }, kShowsUpMs));
    ASSERT_TRUE(wait_until([&] { return !writes().empty(); }, kShowsUpMs)) << "no write reached the driver";

    EXPECT_EQ(writes(), std::vector{kClockWrite});
    EXPECT_EQ(adl_sim::current_values(scenario()).value().at(0), 2455);
    EXPECT_EQ(tuner->wait(0), std::nullopt) << "with 0 times it runs until ended";
    EXPECT_THAT(scan(), Contains("TestTuner.exe")) << "still loaded after its write";

    ASSERT_TRUE(TerminateProcess(tuner->handle(), 7));
    ASSERT_EQ(tuner->wait(kGoneMs), 7ul);
    EXPECT_TRUE(wait_until([] { return !listed("TestTuner.exe"); }, kGoneMs)) << ::testing::PrintToString(scan());
}

TEST_F(DriverScan, ACountedTunerWritesItsTimesThenEndsAndLeavesTheList) {
    const auto tuner = start(beside_tests("TestTuner.exe"), {"2455", "3", "1000"});
    ASSERT_NE(tuner, nullptr);
    EXPECT_TRUE(wait_until([] { return listed("TestTuner.exe"); }, kShowsUpMs));
    EXPECT_EQ(tuner->wait(kShowsUpMs), 0ul);
    EXPECT_EQ(writes(), std::vector(3, kClockWrite));
    EXPECT_TRUE(wait_until([] { return !listed("TestTuner.exe"); }, kGoneMs)) << ::testing::PrintToString(scan());
}

// Two instances give one name; a copy named with an umlaut comes back in
// UTF-8; a tool holding only ADLX, which the loader lists in capitals, counts
// too; the stand-in game, without either library, does not.
TEST_F(DriverScan, NamesEachProgramOnceSortedAndOnlyThoseWithALibrary) {
    const TestFolder folder;
    // join_path, not folder.file(): std::filesystem reads a narrow name in the
    // ANSI code page.
    const std::string renamed = join_path(folder.path(), "Übertakter.exe");
    ASSERT_TRUE(copy_file(beside_tests("TestTuner.exe"), renamed));
    // Started first, so the process snapshot lists it before the others.
    const auto first = start(renamed, {"2455", "0", "0"});
    const auto adlx = start(beside_tests("TestAdlxNutzer.exe"));
    const auto second = start(beside_tests("TestTuner.exe"), {"2455", "0", "0"});
    const auto third = start(beside_tests("TestTuner.exe"), {"2455", "0", "0"});
    const auto game = start(beside_tests("TestSpiel.exe"));
    ASSERT_TRUE(first && adlx && second && third && game);

    const std::vector<std::string> expected{"TestAdlxNutzer.exe", "TestTuner.exe", "Übertakter.exe"};
    std::vector<std::string> found;
    const bool all_there = wait_until(
        [&] {
            found = scan();
            return std::ranges::all_of(expected,
                                       [&](const std::string& name) { return std::ranges::count(found, name) > 0; });
        },
        kShowsUpMs);
    ASSERT_TRUE(all_there) << ::testing::PrintToString(found);
    ASSERT_TRUE(wait_until([&] { return writes().size() == 3; }, kShowsUpMs)) << "all three tuners started up";

    found = scan();
    EXPECT_TRUE(std::ranges::is_sorted(found)) << ::testing::PrintToString(found);
    EXPECT_EQ(std::ranges::count(found, "TestTuner.exe"), 1) << ::testing::PrintToString(found);
    EXPECT_THAT(found, Not(Contains("TestSpiel.exe")));
    EXPECT_EQ(game->wait(0), std::nullopt) << "the game must be running to be left out";
}

TEST(DriverScanOwnProcess, LeavesOutTheProcessItIsToldIsItsOwn) {
    const UniqueModule driver = load_system_dll(L"atiadlxx.dll");
    ASSERT_TRUE(driver);
    const std::string own = file_name(own_program_path().value_or(""));

    EXPECT_THAT(programs_with_driver_libraries(0), Contains(own));
    EXPECT_THAT(programs_with_driver_libraries(GetCurrentProcessId()), Not(Contains(own)));
}

}  // namespace
}  // namespace tw::testing
