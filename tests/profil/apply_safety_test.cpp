// Property: whatever the profile and whatever the driver's limits, a card is
// written only when every value of its profile is acceptable, and then only
// with values inside the limits. Random cases against an in-memory driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <map>
#include <set>

#include "adl/tuning.h"
#include "base/app_paths.h"
#include "base/system.h"
#include "profil/assignment.h"
#include "profil/compare_apply.h"
#include "support/test_folder.h"

namespace tw {
namespace {

// Position in limits and current is the setting's index, and either list may be shorter than the
// request table.
struct MemoryDriver {
    std::vector<adl::Od8SingleInitSetting> limits;
    std::vector<int> current;
    std::vector<std::vector<std::pair<int, int>>> writes;  // one list per Setting_Set call
};
// Global because the driver entries are plain function pointers and cannot carry state of their
// own. Each random case starts by clearing it.
MemoryDriver g_driver;

// The list is allocated here and handed to the caller, who gives it back through release_memory.
// The extra element keeps the size above zero, since malloc(0) may return null.
int init_settings(adl::Context, int, int* capabilities, int* count, adl::Od8SingleInitSetting** list) {
    *capabilities = 1;
    *count = static_cast<int>(g_driver.limits.size());
    *list = static_cast<adl::Od8SingleInitSetting*>(std::malloc(sizeof(adl::Od8SingleInitSetting) * (*count + 1)));
    if (*count > 0) std::memcpy(*list, g_driver.limits.data(), sizeof(adl::Od8SingleInitSetting) * *count);
    return 0;
}

int current_settings(adl::Context, int, int* count, int** list) {
    *count = static_cast<int>(g_driver.current.size());
    *list = static_cast<int*>(std::malloc(sizeof(int) * (*count + 1)));
    // An empty vector may have a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (*count > 0) std::memcpy(*list, g_driver.current.data(), sizeof(int) * *count);
    return 0;
}

// Records just the entries marked as requested. A call that requests nothing still adds an empty
// list, so the length of writes is the number of calls.
int set_settings(adl::Context, int, adl::Od8SetSetting* request, adl::Od8CurrentSetting*) {
    std::vector<std::pair<int, int>> written;
    for (int i = 0; i < adl::kOd8RequestEntries; ++i) {
        if (request->od8SettingTable[i].requested) written.emplace_back(i, request->od8SettingTable[i].value);
    }
    g_driver.writes.push_back(written);
    for (auto [index, value] : written) {
        // Taking the value over lets a later read see what was set; an index past the end of the
        // list is logged but not stored.
        if (index < static_cast<int>(g_driver.current.size())) g_driver.current[index] = value;
    }
    return 0;
}

AdlLibrary memory_library() {
    AdlLibrary adl;
    adl.init_setting_x2_get = init_settings;
    adl.current_setting_x2_get = current_settings;
    adl.setting_set = set_settings;
    // Must be free, as the two getters allocate with malloc.
    adl.release_memory = std::free;
    return adl;
}

// One value meant for the profile. The pointer refers to an entry of the settings table, which has
// to outlive it.
struct Wanted {
    const TuningSetting* setting;
    int value;
    bool feature_enabled;
};

// As Adrenalin writes them: one FEATURE per id holding all of its STATEs.
std::string profile_xml(const std::string& dev_id, const std::vector<Wanted>& values) {
    std::string xml = "<GPU DevID=\"" + dev_id + "\" RevID=\"C8\">";
    std::set<int> written_features;
    for (const Wanted& first : values) {
        // The outer loop acts only on the first value of each feature, and the inner one then
        // gathers all values of that feature. The switch therefore comes from the first value, and
        // a STATE drawn twice is written twice.
        if (!written_features.insert(first.setting->feature_id).second) continue;
        xml += "<FEATURE ID=\"" + std::to_string(first.setting->feature_id) + "\" Enabled=\"" +
               (first.feature_enabled ? "true" : "false") + "\">";
        for (const Wanted& w : values) {
            if (w.setting->feature_id != first.setting->feature_id) continue;
            xml +=
                "<STATE ID=\"" + std::to_string(w.setting->state_id) + "\" Value=\"" + std::to_string(w.value) + "\"/>";
        }
        xml += "</FEATURE>";
    }
    return xml + "</GPU>";
}

// What the file holds: the first STATE of each id, with its FEATURE's switch.
std::vector<Wanted> effective(std::vector<Wanted> values) {
    std::vector<Wanted> result;
    std::map<int, bool> feature_enabled;
    std::set<std::pair<int, int>> seen;
    for (Wanted w : values) {
        // try_emplace keeps the first switch seen for a feature, just as profile_xml writes it.
        // Given 26/3=500 on and then 26/3=600 off, the result is the single entry 500 on.
        feature_enabled.try_emplace(w.setting->feature_id, w.feature_enabled);
        w.feature_enabled = feature_enabled[w.setting->feature_id];
        if (seen.insert({w.setting->feature_id, w.setting->state_id}).second) result.push_back(w);
    }
    return result;
}

// A setting counts as missing if its featureID is 0 or both bounds are 0. A range from 0 to 5 is
// offered.
bool offered(const adl::Od8SingleInitSetting& limit) {
    return limit.featureID != 0 && !(limit.minValue == 0 && limit.maxValue == 0);
}

// The independent judgement: may this profile be written to this card at all?
bool acceptable(const std::vector<Wanted>& values, bool same_model) {
    if (!same_model) return false;
    std::optional<int> clock_min, clock_max;
    bool any_settable = false;
    for (const Wanted& w : values) {
        // The clocks are noted before any skipping, so the comparison at the end also covers a
        // clock that is switched off or not offered.
        if (w.setting->od8_index == 1) clock_min = w.value;
        if (w.setting->od8_index == 0) clock_max = w.value;
        // A value switched off by its feature is not judged against the limits, and it does not
        // count as something to set either.
        if (w.setting->obeys_enabled && !w.feature_enabled) continue;
        const int index = w.setting->od8_index;
        const bool reachable = index < static_cast<int>(g_driver.limits.size());
        if (!reachable || !offered(g_driver.limits[index])) {
            // A setting the card does not offer is tolerated only with 0 or -1. Any other value
            // would be lost silently, so the whole profile is refused.
            if (w.value != 0 && w.value != -1) return false;
            continue;
        }
        if (w.value < g_driver.limits[index].minValue || w.value > g_driver.limits[index].maxValue) return false;
        any_settable = true;
    }
    // Each clock can lie inside its own limits and the pair still be impossible, for example a
    // minimum of 1500 with a maximum of 1200.
    if (clock_min && clock_max && *clock_min > *clock_max) return false;
    // A profile with nothing left to set is refused too, rather than reported as applied.
    return any_settable;
}

TEST(ApplySafety, NothingIsWrittenUnlessEveryValuePassesAndThenOnlyInsideTheLimits) {
    testing::TestFolder root;
    testing::ScopedEnvironment env("TAKTWERK_INSTALL_WURZEL", root.path());
    ASSERT_TRUE(create_folders(app_paths::profile_folder()));
    // The fixed seed repeats the same sequence on each run, so the case number in a failure
    // message leads back to the same case.
    std::mt19937 random(20261213);
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::span<const TuningSetting> settings = profile_settings();
    const AdlLibrary adl = memory_library();
    GpuCard card;
    card.dev = "744C";
    card.rev = "C8";
    card.od_version = 8;

    constexpr int kCases = 100'000;
    int written_cases = 0;
    for (int n = 0; n < kCases; ++n) {
        g_driver = {};
        // About a quarter of the cases may have a very short list, even an empty one, so that
        // settings beyond its end come up. The others have at least 40 entries.
        const int entries = between(0, 3) == 0 ? between(0, 75) : between(40, 75);
        for (int i = 0; i < entries; ++i) {
            const int min = between(-50, 2000);
            // One entry in ten gets featureID 0 and one in ten a range of 0 to 0, the two ways of
            // not being offered.
            const int kind = between(0, 9);
            g_driver.limits.push_back(
                {kind == 0 ? 0 : 1, kind == 1 ? 0 : min, kind == 1 ? 0 : min + between(0, 3000), min});
            g_driver.current.push_back(between(-100, 5000));
        }
        std::vector<Wanted> values;
        for (int i = between(1, 6); i > 0; --i) {
            const TuningSetting& setting = settings[static_cast<std::size_t>(between(0, 21))];
            const int index = setting.od8_index;
            const bool reachable = index < entries;
            const int base = reachable ? g_driver.limits[index].minValue : 0;
            const int span = reachable ? g_driver.limits[index].maxValue - base : 10;
            // One value in ten is 0 or -1, one lies below the range, one above it, and the rest
            // inside. With limits of 100 to 400, base is 100 and span 300, so the low values run
            // from 0 to 99 and the high ones from 401 to 500.
            const int choice = between(0, 9);
            const int value = choice == 0   ? between(-1, 0)
                              : choice == 1 ? base - between(1, 100)
                              : choice == 2 ? base + span + between(1, 100)
                                            : base + between(0, std::max(span, 0));
            values.push_back({&setting, value, between(0, 4) != 0});
        }
        const bool same_model = between(0, 19) != 0;
        // A plain write: the fixture needs no crash safety, and syncing 100,000 files takes minutes.
        std::ofstream(profile_path("p.xml"), std::ios::binary | std::ios::trunc)
            << profile_xml(same_model ? "744c" : "73BF", values);

        // Reduced only after the file is written: the file keeps its duplicates for the parser to
        // resolve, while the judgement uses what should remain of them.
        values = effective(values);
        const ApplyReport report = apply(adl, card, "p.xml");
        const bool may_write = acceptable(values, same_model);
        // Checked in both directions, so refusing a good profile fails just as accepting a bad one
        // does.
        ASSERT_EQ(report.ok, may_write) << n << ": " << report.text;
        if (!may_write) {
            ASSERT_TRUE(g_driver.writes.empty()) << n << ": " << report.text;
            continue;
        }
        // All values must go out in a single call, since several calls could leave the card half
        // set if one of them failed.
        ASSERT_EQ(g_driver.writes.size(), 1u) << n;
        ++written_cases;
        for (auto [index, value] : g_driver.writes.front()) {
            // Comes first because the next line uses the index to reach into the limits.
            ASSERT_LT(index, entries) << n;
            const adl::Od8SingleInitSetting& limit = g_driver.limits[index];
            ASSERT_TRUE(offered(limit)) << n << ": index " << index;
            ASSERT_GE(value, limit.minValue) << n;
            ASSERT_LE(value, limit.maxValue) << n;
            // Being inside the limits is not enough: the value must also come from the profile,
            // for this very setting, and must not be switched off there.
            const bool from_profile = std::any_of(values.begin(), values.end(), [&](const Wanted& w) {
                return w.setting->od8_index == index && w.value == value &&
                       (w.feature_enabled || !w.setting->obeys_enabled);
            });
            ASSERT_TRUE(from_profile) << n << ": index " << index << " = " << value;
        }
    }
    // Both sides of the property were exercised in earnest.
    EXPECT_GT(written_cases, kCases / 10);
    // Between 10,000 and 90,000 of the 100,000 cases must have been written. Otherwise a change to
    // the generator could leave one side almost untested while the test still passed.
    EXPECT_LT(written_cases, kCases * 9 / 10);
}

}  // namespace
}  // namespace tw
