#include "ueberwachung/process_cost.h"

#include <gtest/gtest.h>

#include <vector>

namespace tw {
namespace {

// Each case: the samples read once a second or so, then the tile's text.
TEST(ProcessCost, TheLastMinuteOfTheTraysTimes) {
    struct Case {
        const char* what;
        std::vector<ProcessTimes> samples;
        unsigned processors;
        std::optional<std::string> text;
    };
    const std::uint64_t mb3 = 3 * 1024 * 1024 + 300 * 1024;  // 3.29 MB
    const std::vector<Case> cases = {
        {"no tray", {}, 8, std::nullopt},
        {"one sample: memory only", {{7, 10, 1.0, mb3}}, 8, "Taktwerk im Hintergrund: … % CPU · 3,3 MB"},
        {"one core busy for 0.6 s of 60 s",
         {{7, 0, 1.0, mb3}, {7, 60, 1.6, mb3}},
         1,
         "Taktwerk im Hintergrund: 1,00 % CPU · 3,3 MB"},
        {"the same on eight processors",
         {{7, 0, 1.0, mb3}, {7, 60, 1.6, mb3}},
         8,
         "Taktwerk im Hintergrund: 0,13 % CPU · 3,3 MB"},
        {"tiny, but not nothing",
         {{7, 0, 1.0, mb3}, {7, 60, 1.002, mb3}},
         16,
         "Taktwerk im Hintergrund: < 0,01 % CPU · 3,3 MB"},
        {"idle", {{7, 0, 1.0, mb3}, {7, 60, 1.0, mb3}}, 16, "Taktwerk im Hintergrund: 0,00 % CPU · 3,3 MB"},
        {"memory not told",
         {{7, 0, 1.0, std::nullopt}, {7, 60, 1.6, std::nullopt}},
         1,
         "Taktwerk im Hintergrund: 1,00 % CPU"},
        {"a new tray starts afresh",
         {{7, 0, 1.0, mb3}, {9, 60, 0.1, 2 * 1024 * 1024}},
         1,
         "Taktwerk im Hintergrund: … % CPU · 2,0 MB"},
        {"only the last minute counts",
         {{7, 0, 0, mb3}, {7, 30, 30, mb3}, {7, 60, 30, mb3}, {7, 90, 30, mb3}, {7, 120, 36, mb3}},
         1,
         "Taktwerk im Hintergrund: 10,00 % CPU · 3,3 MB"},
    };
    for (const Case& c : cases) {
        ProcessCost cost;
        for (const ProcessTimes& sample : c.samples) cost.add(sample);
        EXPECT_EQ(background_cost_text(cost, c.processors), c.text) << c.what;
    }
}

}  // namespace
}  // namespace tw
