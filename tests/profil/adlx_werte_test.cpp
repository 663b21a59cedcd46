/*
 * Checks the steps around an ADLX write without a driver: building a value set from a parsed
 * export, comparing a written set with one read back, and rendering a set as text. Every test
 * starts from full_export() and the table tests edit a copy of it or of its value set, so a case
 * differs from the good state only by its own change. TDC and Zero-RPM are optional throughout: a
 * profile may lack them, the comparison then skips them, and the text shows a dash.
 */
#include "profil/adlx_apply.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/export_fixture.h"

namespace tw {
namespace {

using testing::full_export;

// Drops the STATE from every FEATURE with this id but keeps the FEATURE itself, even when it ends
// up empty. An id that does not occur changes nothing.
void remove_state(AdrenalinProfile& profile, int feature_id, int state_id) {
    for (ProfileFeature& f : profile.features) {
        if (f.id != feature_id) continue;
        std::erase_if(f.states, [&](const ProfileState& s) { return s.id == state_id; });
    }
}

// Takes text rather than a bool because the profile keeps the attribute as it was written, which
// lets a case set "" or "TRUE".
void set_enabled(AdrenalinProfile& profile, int feature_id, const std::string& enabled) {
    for (ProfileFeature& f : profile.features) {
        if (f.id == feature_id) f.enabled = enabled;
    }
}

TEST(AdlxWerteFromProfile, TakesEveryField) {
    const auto werte = werte_from_profile(full_export());
    ASSERT_TRUE(werte) << werte.error();
    EXPECT_EQ(werte->takt_min, 500);
    EXPECT_EQ(werte->takt_max, 2600);
    EXPECT_EQ(werte->spannung, 1100);
    EXPECT_EQ(werte->vram_max, 1250);
    EXPECT_EQ(werte->leistung, 15);
    EXPECT_EQ(werte->tdc, 10);
    // Each point joins two neighbouring STATEs of FEATURE 22, temperature first: 0 and 1 give {30,
    // 20}, and 8 and 9 give {95, 100}.
    EXPECT_EQ(werte->luefter, (std::vector<FanPoint>{{30, 20}, {50, 35}, {70, 55}, {85, 75}, {95, 100}}));
    EXPECT_EQ(werte->zero_rpm, true);
}

// A missing required value ends the build with an error naming FEATURE/STATE, while a missing
// optional one leaves its field empty. The tdc and zero_rpm columns are compared only for cases
// without an error.
TEST(AdlxWerteFromProfile, MissingAndOptionalValues) {
    struct Case {
        const char* what;
        std::function<void(AdrenalinProfile&)> change;
        const char* error;  // null: the set is built
        std::optional<std::int32_t> tdc;
        std::optional<bool> zero_rpm;
    };
    const Case cases[] = {
        {"both clocks missing: the maximum is looked up first",
         [](auto& p) {
             // With both clocks gone the message can name just one of them, which fixes the lookup
             // order: 26/4 before 26/3.
             remove_state(p, 26, 3);
             remove_state(p, 26, 4);
         },
         "Profil: Wert 26/4 fehlt"},
        {"minimum clock", [](auto& p) { remove_state(p, 26, 3); }, "Profil: Wert 26/3 fehlt"},
        {"VRAM before voltage",
         [](auto& p) {
             // The same trick for two features: 5/0 is reported although 12/0 is missing too, so
             // VRAM is looked up before the voltage.
             remove_state(p, 12, 0);
             remove_state(p, 5, 0);
         },
         "Profil: Wert 5/0 fehlt"},
        {"power limit", [](auto& p) { remove_state(p, 3, 0); }, "Profil: Wert 3/0 fehlt"},
        {"a fan speed in the middle", [](auto& p) { remove_state(p, 22, 5); }, "Profil: Wert 22/5 fehlt"},
        {"the last fan temperature", [](auto& p) { remove_state(p, 22, 8); }, "Profil: Wert 22/8 fehlt"},
        {"no TDC: built without it", [](auto& p) { remove_state(p, 3, 1); }, nullptr, std::nullopt, true},
        {"Zero-RPM feature not enabled: left unchanged", [](auto& p) { set_enabled(p, 17, "false"); }, nullptr, 10,
         std::nullopt},
        {"Zero-RPM feature without Enabled", [](auto& p) { set_enabled(p, 17, ""); }, nullptr, 10, std::nullopt},
        {"Zero-RPM enabled with 0: off", [](auto& p) { p.features.back().states[0].value = 0; }, nullptr, 10, false},
        {"Zero-RPM enabled in other case, value 2: on",
         [](auto& p) {
             // Two rules in one case: the switch is compared without regard to case, and a value
             // other than 0 means on, not just 1.
             set_enabled(p, 17, "TRUE");
             // features.back() is FEATURE 17 in full_export(); a feature appended there later
             // would redirect this edit.
             p.features.back().states[0].value = 2;
         },
         nullptr, 10, true},
        {"no Zero-RPM state", [](auto& p) { remove_state(p, 17, 0); }, nullptr, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        AdrenalinProfile profile = full_export();
        c.change(profile);
        const auto werte = werte_from_profile(profile);
        if (c.error != nullptr) {
            ASSERT_FALSE(werte) << c.what;
            EXPECT_EQ(werte.error(), c.error) << c.what;
            // An error result holds no value set, so the checks below must not be reached.
            continue;
        }
        ASSERT_TRUE(werte) << c.what << ": " << werte.error();
        EXPECT_EQ(werte->tdc, c.tdc) << c.what;
        EXPECT_EQ(werte->zero_rpm, c.zero_rpm) << c.what;
    }
}

// The comparison is not symmetric. The written set decides what counts: an optional value it lacks
// is ignored in the read-back, but one it has must be read back and be equal.
TEST(AdlxWerteMatch, WrittenAgainstReadBack) {
    const Werte written = *werte_from_profile(full_export());
    struct Case {
        const char* what;
        std::function<void(Werte& written, Werte& read)> change;
        bool match;
    };
    // There is no tolerance, so a clock off by 1 or a voltage of 1095 against 1100 is already a
    // mismatch. Fan curves must agree in length, order and both numbers of each point.
    const Case cases[] = {
        {"identical", [](Werte&, Werte&) {}, true},
        {"minimum clock", [](Werte&, Werte& r) { r.takt_min += 1; }, false},
        {"maximum clock", [](Werte&, Werte& r) { r.takt_max -= 2; }, false},
        {"voltage", [](Werte&, Werte& r) { r.spannung = 1095; }, false},
        {"VRAM", [](Werte&, Werte& r) { r.vram_max = 1252; }, false},
        {"power", [](Werte&, Werte& r) { r.leistung = 0; }, false},
        {"TDC differs", [](Werte&, Werte& r) { r.tdc = 9; }, false},
        {"TDC not read back", [](Werte&, Werte& r) { r.tdc.reset(); }, false},
        {"TDC not written: read-back TDC ignored",
         [](Werte& w, Werte& r) {
             // Clearing the written side alone would leave 10 in the read-back; 99 makes plain
             // that its content does not matter.
             w.tdc.reset();
             r.tdc = 99;
         },
         true},
        {"fan speed", [](Werte&, Werte& r) { r.luefter[2].speed_percent = 56; }, false},
        {"fan points swapped", [](Werte&, Werte& r) { std::swap(r.luefter[0], r.luefter[1]); }, false},
        {"one fan point short", [](Werte&, Werte& r) { r.luefter.pop_back(); }, false},
        {"Zero-RPM differs", [](Werte&, Werte& r) { r.zero_rpm = false; }, false},
        {"Zero-RPM not read back", [](Werte&, Werte& r) { r.zero_rpm.reset(); }, false},
        {"Zero-RPM not written: read-back ignored",
         [](Werte& w, Werte& r) {
             w.zero_rpm.reset();
             r.zero_rpm = false;
         },
         true},
    };
    for (const Case& c : cases) {
        // Both sides start as equal copies, so a mismatch can come only from the case's own
        // change, and the shared original stays intact for the next case.
        Werte first = written;
        Werte second = written;
        c.change(first, second);
        EXPECT_EQ(werte_match(first, second), c.match) << c.what;
    }
}

TEST(AdlxWerteText, NamesAllEightFields) {
    Werte werte = *werte_from_profile(full_export());
    EXPECT_EQ(werte_text(werte),
              "takt_min=500 takt_max=2600 spannung=1100 vram_max=1250 leistung=15 tdc=10 "
              "luefter=[30°C/20% 50°C/35% 70°C/55% 85°C/75% 95°C/100%] zero_rpm=an");
    // Every field keeps its place when it has nothing to show: an absent optional prints "-" and
    // an empty curve "[]". Two texts therefore stay comparable side by side, as in the message
    // about deviating values.
    werte.tdc.reset();
    werte.zero_rpm.reset();
    werte.luefter.clear();
    EXPECT_EQ(werte_text(werte),
              "takt_min=500 takt_max=2600 spannung=1100 vram_max=1250 leistung=15 tdc=- "
              "luefter=[] zero_rpm=-");
}

}  // namespace
}  // namespace tw
