// Reading an Adrenalin export and comparing it with one card: the tray does
// this for every card every 30 s, for years.
#include <benchmark/benchmark.h>

#include <string>

#include "adl/tuning.h"
#include "base/text.h"
#include "profil/adrenalin_profile.h"
#include "profil/compare_apply.h"

namespace tw {
namespace {

// A export of about 10 KB as Adrenalin writes it: UTF-16 with byte-order
// mark, the tuning features plus many unrelated ones.
std::string typical_export() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<PROFILE Name=\"Spiele\">\r\n";
    xml += "  <GPU DevID=\"744C\" RevID=\"C8\" Name=\"AMD Radeon RX 7900 XTX\">\r\n";
    const auto feature = [&](int id, std::initializer_list<std::pair<int, int>> states) {
        xml += "    <FEATURE ID=\"" + std::to_string(id) + "\" Enabled=\"true\">\r\n";
        for (auto [state, value] : states) {
            xml += "      <STATE ID=\"" + std::to_string(state) + "\" Value=\"" + std::to_string(value) +
                   "\" Enabled=\"true\" />\r\n";
        }
        xml += "    </FEATURE>\r\n";
    };
    feature(26, {{3, 500}, {4, 2600}});
    feature(5, {{0, 2500}});
    feature(12, {{0, 1100}});
    feature(3, {{0, 10}, {1, 0}});
    feature(22, {{0, 40}, {1, 20}, {2, 55}, {3, 30}, {4, 70}, {5, 45}, {6, 85}, {7, 70}, {8, 95}, {9, 100}});
    feature(17, {{0, 1}});
    feature(18, {{1, 60}});
    feature(27, {{0, 2}});
    for (int id = 100; xml.size() < 4700; ++id) feature(id, {{0, id}, {1, -id}});
    xml += "  </GPU>\r\n</PROFILE>\r\n";
    return "\xFF\xFE" + utf8_to_utf16le(xml);
}

CardTuning typical_card() {
    CardTuning tuning;
    tuning.limits.entries.assign(75, TuningLimit{1, 0, 5000, 100});
    tuning.values.values.assign(75, 100);
    tuning.limits.entries[9] = {1, -10, 15, 0};
    tuning.limits.entries[15] = {1, 0, 1, 1};
    return tuning;
}

void BM_ReadAndCompareProfile(benchmark::State& state) {
    const std::string bytes = typical_export();
    const CardTuning tuning = typical_card();
    GpuCard card;
    card.dev = "744C";
    card.rev = "C8";
    for (auto _ : state) {
        auto profile = parse_profile(bytes);
        auto comparison = compare_profile(*profile, tuning, card, "Spiele.xml");
        benchmark::DoNotOptimize(comparison);
    }
    state.counters["export_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadAndCompareProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
