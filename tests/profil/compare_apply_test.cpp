/*
 * Compares profiles with a card's limits and current values held in memory, without a driver or
 * profile files. A builder makes the profile, rdna_card and card_744c supply the card's side, and
 * compare_profile turns both into rows, errors and hints. The last test feeds such a comparison to
 * comparison_report and checks the text. Errors refuse the whole card, while hints leave it
 * settable.
 */
#include "profil/compare_apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tw {
namespace {

// A card whose driver offers the GPU clocks, VRAM, power and the fan curve.
CardTuning rdna_card() {
    CardTuning tuning;
    // Slots that are not offered below keep their default entry. Rows such as Zero-RPM rely on
    // that to come out as unsupported.
    tuning.limits.entries.resize(48);
    tuning.values.values.assign(48, 0);
    const auto offer = [&](int index, int min, int max, int current) {
        // The last field is the midpoint of the limits, for example 1250 for the range 1000 to
        // 1500.
        tuning.limits.entries[index] = {1, min, max, (min + max) / 2};
        tuning.values.values[index] = current;
    };
    // One above the 2600 used in the profiles, so that the clock tolerance has something to
    // absorb.
    offer(0, 500, 3000, 2601);  // GPU clock max
    offer(1, 500, 3000, 500);   // GPU clock min
    offer(8, 1000, 1500, 1252);
    offer(9, -10, 15, 0);
    // Temperature and speed alternate from index 19. Point 2 has its temperature at 23 with a
    // current value of 60, which the report shows as "Lüfter P3 Temp", since its labels count from
    // 1.
    for (int point = 0; point < 5; ++point) {
        offer(19 + 2 * point, 25, 100, 40 + 10 * point);  // temperature
        offer(20 + 2 * point, 0, 100, 30 + 10 * point);   // speed
    }
    return tuning;
}

GpuCard card_744c() {
    GpuCard card;
    card.dev = "744C";
    card.rev = "C8";
    return card;
}

// Builds a profile in one expression. Each feature call appends and returns the builder, and the
// tests copy .profile out before the temporary builder is gone. Features keep the order of the
// calls, and the same id may be added twice.
struct ProfileBuilder {
    AdrenalinProfile profile{"744C", "C8", {}};
    ProfileBuilder& feature(int id, std::vector<std::pair<int, int>> states, std::string enabled = "true") {
        ProfileFeature feature{id, enabled, {}};
        for (auto [state, value] : states) feature.states.push_back({state, value, true});
        profile.features.push_back(feature);
        return *this;
    }
};

// The pointer leads into comparison.rows, so it is valid only while that comparison lives and its
// rows are unchanged. An unknown label gives null.
const ComparisonRow* row_for(const ProfileComparison& comparison, const std::string& label) {
    for (const ComparisonRow& row : comparison.rows) {
        if (row.label == label) return &row;
    }
    return nullptr;
}

TEST(Compare, StatusPerRowWithClockTolerance) {
    // In feature 26, state 3 is the minimum clock and state 4 the maximum. The minimum is given
    // first here to show that the rows do not follow the profile's order.
    const auto profile = ProfileBuilder().feature(26, {{3, 500}, {4, 2600}}).feature(5, {{0, 1250}}).profile;
    const ProfileComparison comparison = compare_profile(profile, rdna_card(), card_744c(), "p.xml");
    EXPECT_TRUE(comparison.errors.empty());
    ASSERT_EQ(comparison.rows.size(), 3u);
    // Rows come in comparison order: max clock, min clock, VRAM.
    EXPECT_EQ(comparison.rows[0].label, "GPU-Takt max");
    EXPECT_EQ(comparison.rows[0].status, RowStatus::Equal);  // 2601 against 2600
    EXPECT_EQ(comparison.rows[1].status, RowStatus::Equal);
    // Two off counts as a difference for VRAM, while one off was still equal for the GPU clock.
    EXPECT_EQ(comparison.rows[2].status, RowStatus::Different);  // 1252 against 1250
    EXPECT_TRUE(comparison.rows[2].settable);
}

TEST(Compare, OneBadValueRefusesTheCardWithExactTexts) {
    struct Case {
        const char* name;
        AdrenalinProfile profile;
        std::vector<std::string> errors;
    };
    // Most cases pair one good clock with one bad value, since a single bad value has to refuse
    // the card. The whole error list is compared, so a second, follow-on error would fail the case
    // as well. The fan case is just over the edge: 101 against a limit of 100.
    const Case cases[] = {
        {"fan temperature above the limit",
         ProfileBuilder().feature(26, {{4, 2500}}).feature(22, {{4, 101}}).profile,
         {"Lüfter P3 Temp = 101 °C liegt außerhalb der Treiber-Grenze 25–100"}},
        {"unsupported value",
         ProfileBuilder().feature(26, {{4, 2500}}).feature(17, {{0, 1}}).profile,
         {"Zero-RPM = 1 0/1: diese Karte/dieser Treiber unterstützt den Wert nicht"}},
        {"min above max",
         ProfileBuilder().feature(26, {{3, 2700}, {4, 2600}}).profile,
         {"GPU-Takt min 2700 liegt über max 2600"}},
        {"nothing settable", ProfileBuilder().feature(17, {{0, 0}}).profile, {"Im Profil steht kein setzbarer Wert"}},
        {"another model",
         [] {
             // The builder has a fixed DevID, so the lambda changes it afterwards, inside the
             // initialiser.
             auto p = ProfileBuilder().feature(26, {{4, 2500}}).profile;
             p.dev_id = "73BF";
             return p;
         }(),
         {"Profil ist für eine andere Karte (Datei DevID 73BF, Karte 744C)"}},
    };
    for (const Case& c : cases) {
        const ProfileComparison comparison = compare_profile(c.profile, rdna_card(), card_744c(), "p.xml");
        EXPECT_EQ(comparison.errors, c.errors) << c.name;
    }
}

TEST(Compare, SwitchedOffAndUnsupportedZeroAreNoErrors) {
    const auto profile = ProfileBuilder()
                             .feature(26, {{4, 2500}})
                             .feature(17, {{0, 0}})            // Zero-RPM off, card lacks it
                             .feature(18, {{1, 60}}, "false")  // stop temperature, switched off
                             .feature(12, {{0, -1}})           // voltage unset
                             .profile;
    const ProfileComparison comparison = compare_profile(profile, rdna_card(), card_744c(), "p.xml");
    EXPECT_TRUE(comparison.errors.empty());
    // A card without Zero-RPM already does what a profile value of 0 asks for, so there is no
    // error. The value 1 for the same feature is an error in the test above.
    EXPECT_EQ(row_for(comparison, "Zero-RPM")->status, RowStatus::Unsupported);
    // Being switched off takes precedence: the row is Disabled and the value 60 is not held
    // against the card.
    EXPECT_EQ(row_for(comparison, "Zero-RPM Stopp-Temp")->status, RowStatus::Disabled);
    EXPECT_FALSE(row_for(comparison, "Zero-RPM Stopp-Temp")->settable);
    // The value -1 stands for an unset voltage, so the missing support does no harm.
    EXPECT_EQ(row_for(comparison, "Spannung max")->status, RowStatus::Unsupported);
}

TEST(Compare, RevisionDifferenceIsOnlyAHint) {
    auto profile = ProfileBuilder().feature(26, {{4, 2500}}).profile;
    profile.rev_id = "C0";
    const ProfileComparison comparison = compare_profile(profile, rdna_card(), card_744c(), "p.xml");
    EXPECT_TRUE(comparison.errors.empty());
    // The DevID still matches. Only C0 against C8 differs, and that leaves the error list empty.
    EXPECT_EQ(comparison.hints, std::vector<std::string>{"RevID weicht ab (Datei C0, Karte C8)"});
}

TEST(ComparisonReport, ColumnsAndClosingLine) {
    const auto profile = ProfileBuilder().feature(26, {{4, 2600}}).feature(5, {{0, 1250}}).profile;
    const ProfileComparison comparison = compare_profile(profile, rdna_card(), card_744c(), "p.xml");
    // The layout is compared character by character, including the CR LF line ends. A row with
    // nothing after its result still ends in the separating space, as after "gleich".
    EXPECT_EQ(comparison_report(comparison),
              "    Wert                    Profil   jetzt  Grenze        Ergebnis\r\n"
              "    GPU-Takt max              2600    2601  500–3000      gleich \r\n"
              "    VRAM-Takt max             1250    1252  1000–1500     ANDERS MHz\r\n"
              "    → 1 Wert(e) anders, alle innerhalb der Treiber-Grenzen.\r\n");

    const auto bad = ProfileBuilder().feature(22, {{4, 101}}).profile;
    // Only the end of the report is compared. Padding counts characters, not bytes: the two-byte
    // "ü" takes one column, so 101 ends in the same column as 2600 above. An error also replaces
    // the closing line that counts differences.
    EXPECT_THAT(comparison_report(compare_profile(bad, rdna_card(), card_744c(), "p.xml")),
                ::testing::EndsWith(
                    "    Lüfter P3 Temp             101      60  25–100        AUSSERHALB – wird nicht gesetzt \r\n"
                    "    FEHLER: Lüfter P3 Temp = 101 °C liegt außerhalb der Treiber-Grenze 25–100\r\n"
                    "    → Diese Karte würde NICHT gesetzt (siehe Fehler).\r\n"));
}

}  // namespace
}  // namespace tw
