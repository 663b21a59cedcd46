/*
 * Tests the system sampler from its calculation helpers up to whole samples. The first tests feed
 * process counters, graphics adapters, processor times and page file sizes straight to the
 * helpers. The SamplerTest fixture then builds real SystemSampler objects on fake counters and a
 * fake system, whose state a test changes between two samples. Rates and CPU load depend on the
 * previous sample or the interval passed in, so most checks look at the second sample. The daily
 * write amounts go through a file in a test folder, which several samplers share.
 */
#include "ueberwachung/sampler.h"

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/system.h"
#include "support/fake_counters.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using testing::FakeCounter;
using testing::FakeCounterLog;
using testing::FakeCounterQuery;
using testing::valid;

constexpr double kMb = 1024.0 * 1024.0;
constexpr double kGb = kMb * 1024.0;

// The counters deliver bytes per second, so the readable MB value is scaled up here. A non-zero
// status such as the 2 of "gone" makes the item invalid.
CounterItem item(const char* name, double mb_per_s, std::uint32_t status = 0) {
    return {std::string(name), status, mb_per_s * kMb};
}

// The instances of "a" add up to 1 + 2 + 0.5 = 3.5, while "a#b" stays a process of its own.
// _Total, Idle, the nameless item, the one with a bad status and the negative one are dropped. The
// folded list is sorted by amount and leaves out zero, and its first three become the top writers.
TEST(ProcessWrites, InstancesAreFoldedSortedAndNamed) {
    const CounterItem items[] = {
        item("_Total", 50),         item("Idle", 7),     item("a", 1),          item("a#1", 2),
        item("a#12", 0.5),          item("x#", 3.5),     item("a#b", 1),        item("gone", 9, 2),
        {std::nullopt, 0, 8 * kMb}, item("vmmemWSL", 2), item("vmmemWSL#1", 1), item("vmwp", 0),
        item("vmmem", 1.5),         item("b", 1),        item("chrome#3", -1),
    };
    const ProcessWrites writes = aggregate_process_writes(items);
    EXPECT_EQ(
        writes.process_writes,
        (std::vector<ProcessWrite>{{"a", 3.5}, {"x#", 3.5}, {"vmmemWSL", 3}, {"vmmem", 1.5}, {"a#b", 1}, {"b", 1}}));
    EXPECT_EQ(writes.top_writers, (std::vector<ProcessWrite>{{"a", 3.5}, {"x#", 3.5}, {"WSL (vmmemWSL)", 3}}));
    // The VM list is neither folded nor sorted, and it keeps vmwp although it writes nothing.
    EXPECT_EQ(writes.vm_processes,
              (std::vector<ProcessWrite>{{"vmmemWSL", 2}, {"vmmemWSL#1", 1}, {"vmwp", 0}, {"vmmem", 1.5}}));
    // Taken from the instance named exactly vmmemWSL, so it is 2 and not the folded 3.
    EXPECT_EQ(writes.wsl_mb_s, 2);

    // Without an instance named exactly vmmemWSL there is no WSL value at all, which differs from
    // a measured 0.
    const ProcessWrites few =
        aggregate_process_writes(std::vector<CounterItem>{item("vmmem", 1), item("vmmemWSL#1", 0)});
    EXPECT_EQ(few.top_writers, (std::vector<ProcessWrite>{{"Hyper-V-VM (vmmem)", 1}}));
    EXPECT_EQ(few.wsl_mb_s, std::nullopt);
    EXPECT_TRUE(aggregate_process_writes({}).process_writes.empty());
}

// A suffix is cut when it is one '#' followed by digits up to the end of the name. With a second
// '#', a letter or no digit the name stays whole, and "#5" leaves an empty name.
TEST(ProcessWrites, BaseNameDropsOnlyHashDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"chrome", "chrome"}, {"chrome#1", "chrome"}, {"chrome#12", "chrome"},
        {"a#b", "a#b"},       {"x#", "x#"},           {"a#1#2", "a#1#2"},
        {"#5", ""},           {"a#1b", "a#1b"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(process_base_name(name), base) << name;
}

GpuCard card(const char* subsys) {
    GpuCard card;
    card.subsys = subsys;
    return card;
}

GraphicsAdapter adapter(std::uint32_t vendor, std::uint32_t subsys, std::uint32_t luid_low,
                        std::int32_t luid_high = 0) {
    // The high half of the LUID comes before the low half in the struct, the reverse of this
    // helper's parameters. The last value is 16 GB of dedicated memory.
    return {vendor, subsys, luid_high, luid_low, 16ull << 30};
}

TEST(AdapterMatching, OnlyKeysUniqueOnBothSidesMatch) {
    EXPECT_EQ(card_subsys_key(" 0x0e3a1da2 "), "0E3A1DA2");
    EXPECT_EQ(card_subsys_key("0X0e3a1da2"), "0E3A1DA2");
    // Prefixes are removed repeatedly, not just once.
    EXPECT_EQ(card_subsys_key("0x0X12"), "12");
    // The number is padded to eight digits, otherwise the leading zero in the card's key would
    // prevent a match.
    EXPECT_EQ(adapter_subsys_key(0xE3A1DA2), "0E3A1DA2");
    // A negative high half is printed as its unsigned 32-bit pattern.
    EXPECT_EQ(adapter_instance_name(-1, 0x3F0), "luid_0xFFFFFFFF_0x000003F0_phys_0");

    const std::vector<GpuCard> cards = {card("0x0E3A1DA2"), card("E3661da2"), card("AAAA0001"), card("aaaa0001"),
                                        card("0X0000BEEF")};
    const std::vector<GraphicsAdapter> adapters = {
        adapter(0x10DE, 0xE3A1DA2, 1),   // NVIDIA with an AMD card's key: never listed
        adapter(0x1002, 0xAAAA0001, 2),  // two cards with this key
        adapter(0x1002, 0xE3661DA2, 3), adapter(0x1002, 0x0E3A1DA2, 4),
        adapter(0x1002, 0x0000BEEF, 5), adapter(0x1002, 0x0000BEEF, 6),  // two adapters with this key
        adapter(0x1002, 0x12345678, 7),
    };
    std::vector<AdapterMatch> matches = match_adapters(cards, adapters);
    // Matched cards come first by card number, although GPU 1 belongs to the adapter with LUID 4
    // and GPU 2 to LUID 3. Adapters without a card have number 0 and follow in LUID order.
    sort_adapter_matches(matches);
    std::vector<std::pair<std::uint64_t, std::string>> seen;
    for (const auto& match : matches) seen.emplace_back(match.card_number, match.label);
    const std::string unmatched = "AMD-Adapter (nicht eindeutig zugeordnet, Kennung luid_0x00000000_0x0000000";
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::string>>{{1, "GPU 1"},
                                                                        {2, "GPU 2"},
                                                                        {0, unmatched + "2_phys_0)"},
                                                                        {0, unmatched + "5_phys_0)"},
                                                                        {0, unmatched + "6_phys_0)"},
                                                                        {0, unmatched + "7_phys_0)"}}));
}

// The times are idle, kernel and user, and kernel time includes idle time, so busy is kernel +
// user - idle. The total weighs processors by elapsed time: 145 of 300 is about 48.3 %, not the
// mean of 62.5 and 20. When idle grows by 300 but kernel by just 100, the negative result becomes
// 0.
TEST(CpuLoad, DeltasOfTwoSnapshots) {
    const std::vector<ProcessorTimes> before = {{100, 200, 50}, {0, 0, 0}};
    struct Case {
        const char* name;
        std::vector<ProcessorTimes> previous;
        std::vector<ProcessorTimes> current;
        double total;
        double max;
    };
    const Case cases[] = {
        {"first sample", {}, before, 0, 0},
        {"nothing moved", before, before, 0, 0},
        // 1: kernel +100 (idle +75) user +100: busy 125 of 200. 2: busy 20 of 100.
        {"two processors", before, {{175, 300, 150}, {80, 100, 0}}, 100.0 * 145 / 300, 62.5},
        {"more idle than time is clamped", before, {{400, 300, 50}, {0, 0, 0}}, 0, 0},
        {"processor count changed", before, {{175, 300, 150}}, 0, 0},
    };
    for (const Case& c : cases) {
        const CpuLoad load = cpu_load(c.previous, c.current);
        EXPECT_DOUBLE_EQ(load.total_pct, c.total) << c.name;
        EXPECT_DOUBLE_EQ(load.max_core_pct, c.max) << c.name;
    }
}

// The size is the commit limit minus physical memory. A limit of 15 GB with 16 GB of RAM would
// give -1, so it is held at 0.
TEST(PageFile, SizeIsNeverNegative) {
    EXPECT_EQ(page_file_size_gb({.total_phys = 16ull << 30, .total_page_file = 15ull << 30}), 0);
    EXPECT_EQ(page_file_size_gb({.total_phys = 16ull << 30, .total_page_file = 20ull << 30}), 4);
}

struct FakeSystem {
    // Bit 0 stands for A:, so bits 2 and 3 are C: and D:.
    std::uint32_t drives = 0b1100;  // C: and D:
    std::vector<GraphicsAdapter> adapters;
    std::optional<std::vector<ProcessorTimes>> times = std::vector<ProcessorTimes>{{0, 0, 0}};
    // In order: total and free physical memory, then commit limit and what is left of it. Commit
    // in use is therefore 20 - 12 = 8 GB.
    std::optional<MemoryStatus> memory = MemoryStatus{16ull << 30, 6ull << 30, 20ull << 30, 12ull << 30};
    LocalTime now{2026, 1, 5, 23, 59, 58};
};

class FakeSource : public SystemSource {
public:
    // Keeps a plain pointer, so the FakeSystem must outlive the sampler that owns this source. In
    // return, changes a test makes to it show up in the next sample.
    explicit FakeSource(FakeSystem* system) : system_(system) {}
    std::uint32_t logical_drives() override { return system_->drives; }
    std::vector<GraphicsAdapter> graphics_adapters() override { return system_->adapters; }
    std::optional<std::vector<ProcessorTimes>> processor_times() override { return system_->times; }
    std::optional<MemoryStatus> memory_status() override { return system_->memory; }
    LocalTime now() override { return system_->now; }

private:
    FakeSystem* system_;
};

class SamplerTest : public ::testing::Test {
protected:
    // Each sampler gets its own query and source, but they share the log and the fake system.
    // Counters and adapters must be set up before this call, since the sampler already reports
    // what it could not add right after creation.
    SystemSampler make(SamplerOptions options) {
        return SystemSampler(std::make_unique<FakeCounterQuery>(counters_, &log_),
                             std::make_unique<FakeSource>(&system_), cards_, options);
    }
    std::string day_file() const { return app_paths::data_file("schreib-tag.txt"); }

    // Covers the different outcomes of a read: a valid value, new data, which also counts, a
    // status without valid data, and no value at all. A path that is absent here stands for a
    // counter that cannot be added.
    std::map<std::string, FakeCounter> counters_ = {
        {"\\Memory\\Pages Output/sec", {valid(12.5)}},
        {"\\Paging File(_Total)\\% Usage", {CounterValue{kCounterNewData, 25}}},
        {"\\Paging File(_Total)\\% Usage Peak", {CounterValue{2, 40}}},  // no valid data
        {"\\LogicalDisk(C:)\\Disk Write Bytes/sec", {valid(10 * kMb)}},
        {"\\LogicalDisk(D:)\\Disk Write Bytes/sec", {std::nullopt}},
        {"\\Process(*)\\IO Write Bytes/sec", {std::nullopt, {item("svchost", 1), item("svchost#2", 2)}}},
        {"\\GPU Adapter Memory(luid_0x00000000_0x00000002_phys_0)\\Dedicated Usage", {valid(4 * kGb)}},
        {"\\GPU Adapter Memory(luid_0x00000000_0x00000002_phys_0)\\Shared Usage", {valid(0.5 * kGb)}},
        {"\\GPU Adapter Memory(luid_0x00000000_0x00000003_phys_0)\\Dedicated Usage", {valid(1 * kGb)}},
        {"\\GPU Adapter Memory(luid_0x00000000_0x00000003_phys_0)\\Shared Usage", {std::nullopt}},
    };
    std::vector<GpuCard> cards_ = {card("11111111"), card("22222222")};
    FakeSystem system_;
    FakeCounterLog log_;
    // Must stay above env_, which is initialised from its path.
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
};

TEST_F(SamplerTest, MeasuresWhatCouldBeAddedAndNamesTheRest) {
    // Listed out of LUID order to show that the result is sorted. Adapter 1 has no counters and
    // ends up in the errors, adapter 3 matches no card, and adapter 2 belongs to the second card.
    system_.adapters = {adapter(0x1002, 0x99999999, 3), adapter(0x1002, 0x99999999, 1), adapter(0x1002, 0x22222222, 2)};
    counters_.erase("\\Memory\\Pages Output/sec");
    SystemSampler sampler = make({.with_process_counter = true});
    EXPECT_EQ(sampler.errors(),
              (std::vector<std::string>{"Seitenausgabe nicht messbar",
                                        "GPU-Speicher für luid_0x00000000_0x00000001_phys_0 nicht messbar"}));
    EXPECT_EQ(log_.collects, 1);  // primed at creation

    SystemSample first = sampler.sample(1.0);
    EXPECT_TRUE(first.first);
    EXPECT_EQ(first.cpu_total_pct, 0);
    EXPECT_EQ(first.time, "2026-01-05 23:59:58");

    // Against the zeros of the first sample this is 50 idle in 200 elapsed, so 75 % busy.
    system_.times = std::vector<ProcessorTimes>{{50, 100, 100}};
    const SystemSample second = sampler.sample(1.0);
    EXPECT_FALSE(second.first);
    EXPECT_DOUBLE_EQ(second.cpu_total_pct, 75);
    EXPECT_DOUBLE_EQ(second.cpu_max_core_pct, 75);
    EXPECT_EQ(second.ram_free_gb, 6);
    EXPECT_EQ(second.commit_used_gb, 8);
    EXPECT_EQ(second.commit_limit_gb, 20);
    EXPECT_EQ(second.paging_usage_pct, 25);
    EXPECT_EQ(second.paging_peak_pct, std::nullopt);
    EXPECT_EQ(second.pagefile_used_gb, 1);  // (20 - 16) GB × 25 %
    EXPECT_EQ(second.page_output_per_s, std::nullopt);
    // D: has a counter without a value and is listed with 0, not left out.
    EXPECT_EQ(second.drives, (std::vector<DriveWrite>{{'C', 10}, {'D', 0}}));
    EXPECT_EQ(second.process_writes, (std::vector<ProcessWrite>{{"svchost", 3}}));
    EXPECT_EQ(second.wsl_vm_write_mb_s, std::nullopt);
    ASSERT_EQ(second.gpu_memory.size(), 2u);
    EXPECT_EQ(second.gpu_memory[0], (GpuMemoryUse{"GPU 2", 4, 0.5, 16, 2, true}));
    // The shared counter of this adapter exists but gives no value, so it counts as 0 and is no
    // error.
    EXPECT_EQ(second.gpu_memory[1],
              (GpuMemoryUse{"AMD-Adapter (nicht eindeutig zugeordnet, Kennung luid_0x00000000_0x00000003_phys_0)", 1, 0,
                            16, 0, false}));
    EXPECT_EQ(log_.array_reads.size(), 2u);
}

TEST_F(SamplerTest, NothingMeasurableStillGivesSamples) {
    system_.times.reset();
    system_.memory.reset();
    // A null query means that no counter can be added. Sampling must still work, and the daily
    // file is still created with its date line and no drives.
    SystemSampler sampler(nullptr, std::make_unique<FakeSource>(&system_), cards_,
                          {.track_daily_writes = true, .with_process_counter = true});
    EXPECT_EQ(sampler.errors(),
              (std::vector<std::string>{"Seitenausgabe nicht messbar", "Prozess-Schreiblast nicht messbar"}));
    sampler.sample(30);
    const SystemSample sample = sampler.sample(30);
    EXPECT_EQ(sample.ram_free_gb, 0);
    EXPECT_EQ(sample.paging_usage_pct, std::nullopt);
    EXPECT_TRUE(sample.drives.empty());
    EXPECT_TRUE(sample.written_today.empty());
    EXPECT_EQ(read_file(day_file()).value(), "2026-01-05 heute\n");
}

TEST_F(SamplerTest, DailyAmountsAcrossMidnightAndARestart) {
    SystemSampler tray = make({.track_daily_writes = true});
    EXPECT_TRUE(tray.sample(30).written_today.empty());  // the first sample adds nothing
    // The rate times the interval: 10 MB/s over 30 s is 300 MB, the 314572800 bytes in the file.
    // D: has no value and is kept as 0.
    EXPECT_EQ(tray.sample(30).written_today.at('C'), 300 * kMb);
    EXPECT_EQ(read_file(day_file()).value(), "2026-01-05 heute\nC=314572800\nD=0\n");

    // A window's sampler reads the tray's file.
    SystemSampler window = make({});
    EXPECT_EQ(window.sample(5).written_today, (WrittenToday{{'C', 300 * kMb}, {'D', 0}}));

    // A restarted tray on the same day continues from the file.
    SystemSampler restarted = make({.track_daily_writes = true});
    // This first sample adds nothing either; the next one puts its 300 MB on top of the 300 MB
    // read from the file.
    restarted.sample(30);
    EXPECT_EQ(restarted.sample(30).written_today.at('C'), 600 * kMb);

    // The sample that first sees the new day counts nothing of its interval.
    system_.now = {2026, 1, 6, 0, 0, 28};
    EXPECT_TRUE(restarted.sample(30).written_today.empty());
    EXPECT_EQ(read_file(day_file()).value(), "2026-01-06 heute\n");
    EXPECT_EQ(restarted.sample(30).written_today, (WrittenToday{{'C', 300 * kMb}, {'D', 0}}));

    // Yesterday's file counts as nothing for a reader.
    system_.now = {2026, 1, 7, 8, 0, 0};
    EXPECT_TRUE(window.sample(5).written_today.empty());
}

TEST_F(SamplerTest, DamagedFileIsNoMeasurementAndReplacedWhole) {
    ASSERT_TRUE(create_folders(app_paths::data_folder()));
    // Each line is bad in another way: not a number, negative, infinite, and digits with trailing
    // text. None may become an amount, not even the 12 of the last one.
    ASSERT_TRUE(write_file_atomic(day_file(), "2026-01-05 heute\nC=nan\nD=-5\nE=inf\nF=12x\n"));
    SystemSampler window = make({});
    EXPECT_TRUE(window.sample(5).written_today.empty());

    SystemSampler tray = make({.track_daily_writes = true});
    tray.sample(30);
    tray.sample(30);
    // The damaged entries, E and F among them, are gone: the tray starts from nothing and writes
    // the whole file anew.
    EXPECT_EQ(read_file(day_file()).value(), "2026-01-05 heute\nC=314572800\nD=0\n");
    EXPECT_FALSE(file_exists(day_file() + ".neu"));
}

}  // namespace
}  // namespace tw
