// The 30-second verdict over scripted samples: spilling graphics memory,
// page output at full memory, heavy writing on C:, SSD wear, and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "base/system.h"
#include "support/test_folder.h"
#include "ueberwachung/verdict.h"

namespace tw {
namespace {

SystemSample sample(double used_gb, double shared_gb, bool first = false) {
    SystemSample s;
    s.first = first;
    s.gpu_memory = {
        {.label = "GPU 1", .dedicated_used_gb = used_gb, .shared_used_gb = shared_gb, .dedicated_total_gb = 8}};
    return s;
}

class VerdictTest : public ::testing::Test {
protected:
    std::optional<Verdict> judge(const SystemSample& s) { return judge_sample(history_, s); }
    // The first sample of a sampler and `count` quiet ones at the normal level.
    void settle(int count, double shared_gb = 1.0) {
        EXPECT_FALSE(judge(sample(4, shared_gb, true)));
        for (int i = 0; i < count; ++i) judge(sample(4, shared_gb));
    }

    MonitoringHistory history_{1};
};

TEST_F(VerdictTest, FullMemorySpillingIntoSharedMemoryIsRed) {
    settle(3);
    const auto quiet = judge(sample(4, 1.0));
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->level, 0);
    EXPECT_EQ(quiet->text, "keine Auffälligkeit");

    const auto spill = judge(sample(7.8, 1.6));  // 97.5 % full, 0.6 GB above normal
    ASSERT_TRUE(spill);
    EXPECT_EQ(spill->level, 2);
    EXPECT_EQ(spill->text, "GPU 1 lagert aus (VRAM voll, geteilt +0.6 GB)");
    // Not full: the same shared memory is no finding.
    EXPECT_EQ(judge(sample(7.0, 1.6))->level, 0);
}

TEST_F(VerdictTest, PageOutputInTwoTicksAtFullMemoryIsRed) {
    settle(2);
    SystemSample paging = sample(7.9, 1.0);
    paging.page_output_per_s = 120;
    EXPECT_EQ(judge(paging)->level, 0);  // one tick is not enough
    const auto second = judge(paging);
    EXPECT_EQ(second->level, 2);
    EXPECT_EQ(second->text, "Seitenausgabe läuft bei voller GPU mit wachsendem geteiltem Speicher");
    SystemSample not_full = sample(4, 1.0);
    not_full.page_output_per_s = 120;
    EXPECT_EQ(judge(not_full)->level, 0);
}

TEST_F(VerdictTest, ASharedLevelThatHoldsForTwelveTicksBecomesTheNewNormal) {
    settle(3);
    for (int i = 0; i < 11; ++i) judge(sample(4, 2.0 + (i % 2) * 0.1));
    EXPECT_EQ(history_.baseline[0].back(), 1.0);  // still growing
    judge(sample(4, 2.05));
    EXPECT_EQ(history_.baseline[0].size(), 12u);
    EXPECT_TRUE(history_.growth[0].empty());
    // 0.4 GB above the new normal is no spill (it would be 1.4 above the old one).
    EXPECT_EQ(judge(sample(7.9, 2.5))->level, 0);
}

TEST_F(VerdictTest, HeavyWritingOnCForFifteenMinutesNamesTheTopWriter) {
    settle(0);
    SystemSample writing = sample(4, 1.0);
    writing.drives = {{'C', 25}, {'D', 90}};
    writing.process_writes = {{"vmmem", 12}, {"steam", 8}};
    // The first sample counted 0 MB/s: 29 more fill the 15 minutes.
    for (int tick = 1; tick < 29; ++tick) EXPECT_EQ(judge(writing)->level, 0) << tick;
    const auto yellow = judge(writing);
    EXPECT_EQ(yellow->level, 1);
    EXPECT_EQ(yellow->text,
              "hohe SSD-Schreiblast (C: über 15 min im Schnitt > 20 MB/s) – Hauptverursacher (Ein-/Ausgabe, "
              "Platte und Netz gemischt): Hyper-V-VM (vmmem) (11.6 MB/s im Schnitt über 15 min)");
    // With the WSL VM running its share cannot be assigned; a process that
    // stopped writing leaves once its whole window holds zeros.
    writing.wsl_vm_write_mb_s = 3;
    writing.process_writes = {{"steam", 8}};
    EXPECT_EQ(judge(writing)->text,
              "hohe SSD-Schreiblast (C: über 15 min im Schnitt > 20 MB/s) – Hauptverursacher (Ein-/Ausgabe, "
              "Platte und Netz gemischt): WSL-VM läuft (ihre Ein-/Ausgabe ist nicht zuordenbar); größter "
              "sonstiger Ein-/Ausgabe-Prozess: Hyper-V-VM (vmmem) (11.6 MB/s im Schnitt über 15 min)");
    for (int tick = 0; tick < 30; ++tick) judge(writing);
    EXPECT_FALSE(history_.writers.contains("vmmem"));
    EXPECT_LE(history_.writers.at("steam").size(), 30u);
    EXPECT_LE(history_.c_ring.size(), kLongRingValues);
}

TEST(VerdictMerge, DriveWearRaisesTheLevelOrAddsItsText) {
    struct Case {
        Verdict verdict;
        DriveAlarm drive;
        Verdict merged;
    };
    const std::string wear = "SSD-Verschleiß Evo: 91 % verbraucht (ROT)";
    const std::vector<Case> cases = {
        {{0, "keine Auffälligkeit"}, {}, {0, "keine Auffälligkeit"}},
        {{0, "keine Auffälligkeit"}, {SmartAlarmLevel::Red, wear}, {2, wear + "; keine Auffälligkeit"}},
        {{2, "GPU 1 lagert aus"}, {SmartAlarmLevel::Yellow, "gelb"}, {2, "GPU 1 lagert aus; gelb"}},
        {{2, "GPU 1 lagert aus"}, {SmartAlarmLevel::Red, wear}, {2, "GPU 1 lagert aus; " + wear}},
        {{1, ""}, {SmartAlarmLevel::Red, wear}, {2, wear}},
    };
    for (const Case& c : cases) {
        Verdict verdict = c.verdict;
        merge_drive_alarm(verdict, c.drive);
        EXPECT_EQ(verdict.level, c.merged.level) << c.verdict.text << " + " << c.drive.text;
        EXPECT_EQ(verdict.text, c.merged.text);
    }
}

// The boundary itself is the shared rotation's (tests/base); here only that
// this log goes through it under its own old name.
TEST(MonitoringLog, MovesAsideBeforeALinePassesFiveMebibytes) {
    testing::TestFolder folder;
    const std::string log = folder.file("ueberwachung.log");
    const std::string old_log = folder.file("ueberwachung.alt.log");
    const LocalTime time{2026, 12, 14, 9, 5, 7};
    ASSERT_TRUE(write_file_atomic(log, std::string(kLogLimitBytes - 27, 'x')));
    append_monitoring_log(log, time, "ROT a");
    EXPECT_FALSE(file_exists(old_log));  // exactly the limit still fits
    EXPECT_EQ(file_size(log), kLogLimitBytes);
    append_monitoring_log(log, time, "GRÜN keine Auffälligkeit");
    EXPECT_EQ(file_size(old_log), kLogLimitBytes);
    EXPECT_EQ(read_file(log).value_or(""), "2026-12-14 09:05:07  GRÜN keine Auffälligkeit\n");
}

}  // namespace
}  // namespace tw
