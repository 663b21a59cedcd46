// The monitors' arithmetic: the tray and the history recorder run it every
// second for years, over machines with up to 64 logical processors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpu/cpu_monitor.h"
#include "ueberwachung/sampler.h"

namespace tw {
namespace {

// Times three calculations on synthetic input: processor load from two snapshots, process write
// rates gathered from 500 counter instances, and the evaluation of one processor sample from two
// counter lists. Each benchmark builds its input before the timed loop and passes the result to
// DoNotOptimize, so only the calculation is measured and cannot be dropped. This constant sizes
// the first and the third.
constexpr int kProcessors = 64;

void BM_CpuLoadFromTwoSnapshots(benchmark::State& state) {
    std::vector<ProcessorTimes> previous(kProcessors);
    std::vector<ProcessorTimes> current(kProcessors);
    for (int i = 0; i < kProcessors; ++i) {
        previous[i] = {1'000'000LL * i, 3'000'000LL * i, 500'000LL * i};
        // Kernel time advances by 9000 and idle time by at most 7063, which fits Windows' counting
        // of idle time as kernel time. Counted that way, processor 1 is busy for 9000 + 1013 -
        // 7001 = 3012 of 10013 units, about 30 percent.
        current[i] = {previous[i].idle + 7'000 + i, previous[i].kernel + 9'000, previous[i].user + 1'000 + 13 * i};
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(cpu_load(previous, current));
    }
}
BENCHMARK(BM_CpuLoadFromTwoSnapshots);

// 500 instances as Windows names them: many "#digits" copies of a few
// programs (browsers, services), plus _Total, Idle and the VM processes.
std::vector<CounterItem> process_instances() {
    const char* programs[] = {"chrome", "svchost", "msedge", "RuntimeBroker", "code", "explorer", "steam",
                              "Discord", "vmmem", "vmwp", "System", "dwm", "conhost", "SearchHost"};
    std::vector<CounterItem> items = {{"_Total", 0, 80e6}, {"Idle", 0, 0}, {"vmmemWSL", 0, 3e6}};
    // The three fixed entries count towards the 500, so 497 are generated here.
    for (int i = 0; items.size() < 500; ++i) {
        const char* program = programs[i % std::size(programs)];
        // With 14 programs, i = 0 to 13 give plain names, i = 14 gives "chrome#1" and i = 28
        // "chrome#2".
        const int copy = i / static_cast<int>(std::size(programs));
        std::string name = copy == 0 ? program : std::string(program) + "#" + std::to_string(copy);
        // The factor spreads the rates over 0 to 49 steps of 65536: i = 1 gives 19 steps, i = 50
        // gives none.
        items.push_back({std::move(name), 0, static_cast<double>((i * 7919) % 50) * 65536.0});
    }
    return items;
}

void BM_AggregateProcessWrites500(benchmark::State& state) {
    const std::vector<CounterItem> items = process_instances();
    for (auto _ : state) {
        benchmark::DoNotOptimize(aggregate_process_writes(items));
    }
}
BENCHMARK(BM_AggregateProcessWrites500);

void BM_SampleCpuEvaluation64(benchmark::State& state) {
    CpuIdentity identity{"AMD Ryzen Threadripper", "AuthenticAMD", 4000, {}, {}};
    std::vector<CounterItem> utility;
    std::vector<CounterItem> performance;
    // PDH lists the instances by name: "0,0", "0,1", "0,10", ...
    std::vector<int> by_name(kProcessors);
    for (int i = 0; i < kProcessors; ++i) by_name[i] = i;
    // The projection compares the numbers as text, which puts 10 before 2; the items are then
    // created in that order.
    std::ranges::sort(by_name, {}, [](int i) { return std::to_string(i); });
    for (int i : by_name) {
        const auto number = static_cast<std::uint8_t>(i);
        // Two neighbouring processors share the first value (0 to 31) and sixteen share the second
        // (0 to 3).
        identity.topology[number] = {static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(i / 16), 0};
        identity.max_mhz[static_cast<unsigned>(i)] = 5300;
        const std::string name = "0," + std::to_string(i);
        utility.push_back({name, 0, 3.5 * (i % 29)});
        performance.push_back({name, 0, 100.0 + (i % 40)});
    }
    // The totals come last because "_" sorts after the digits.
    utility.push_back({"0,_Total", 0, 40});
    utility.push_back({"_Total", 0, 40});
    performance.push_back({"0,_Total", 0, 120});
    performance.push_back({"_Total", 0, 120});
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate_cpu_sample(identity, utility, performance, {95.5, "Energy Meter"}));
    }
}
BENCHMARK(BM_SampleCpuEvaluation64);

}  // namespace
}  // namespace tw
