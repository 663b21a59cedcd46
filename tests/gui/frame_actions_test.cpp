/*
 * Checks the texts and states that the GUI derives from a card and from the comparison of its
 * profile with the current values. The tests build CardView and ProfileComparison values by hand,
 * pass them to the function under test and compare the result word for word. A comparison arrives
 * as a Result, so the tests cover both a failed one and a finished one that carries errors. Among
 * the outcomes, an error outranks a deviation.
 */
#include <gtest/gtest.h>

#include "gui/frame_actions.h"

namespace tw {
namespace {

// The assigned number counts from one, and 0 means no profile: with {"A.xml", "B.xml"} a 2 selects
// B.xml.
CardView card(std::int32_t bus, std::vector<std::string> profiles, std::size_t assigned) {
    CardView view;
    view.card.name = "Radeon RX 7900 XTX";
    view.card.subsys = "0E3A1DA2";
    view.card.bus = bus;
    view.card.link_width = 16;
    view.profiles = std::move(profiles);
    view.assigned = assigned;
    return view;
}

TEST(FrameActions, ApplyQuestionListsEveryCard) {
    const std::vector<CardView> cards = {card(3, {"A.xml", "B.xml"}, 2), card(12, {"A.xml"}, 0)};
    // The labels come from card_label, so a change to the label format does not break this test;
    // only the text around them is fixed here.
    EXPECT_EQ(apply_question(cards),
              "Diese Profile jetzt auf die Karten laden?\n\n"
              "• " +
                  card_label(cards[0].card, 1) +
                  ": B.xml\n"
                  "• " +
                  card_label(cards[1].card, 2) +
                  ": kein Profil – bleibt unverändert\n"
                  "\nJeder Wert wird vorher gegen die Grenzen des Treibers geprüft. Passt ein Wert nicht, bleibt die "
                  "ganze Karte unverändert.");
    EXPECT_FALSE(assigned_profile(card(1, {"A.xml"}, 2)));  // an index beyond the list is none
}

TEST(FrameActions, CompareStatus) {
    // Row 1 keeps its default status and must not be counted, so three rows give "2 Wert(e)
    // anders".
    ProfileComparison differs;
    differs.profile_file = "A.xml";
    differs.rows.resize(3);
    differs.rows[0].status = RowStatus::Different;
    differs.rows[2].status = RowStatus::Different;
    // Keeps the two deviating rows and adds errors, which shows that errors decide the status
    // before deviations are counted.
    ProfileComparison refused = differs;
    refused.errors = {"Takt 3000 über 2800", "Spannung fehlt"};
    struct Case {
        Result<ProfileComparison> comparison;
        CardStatus status;
        std::string text;
    };
    // Two different failure texts end in the same neutral note, while another failure keeps its
    // own text and counts as Failed. Several errors are joined with "; ".
    const Case cases[] = {
        {fail("Kein Profil zugeordnet"), CardStatus::Note, "Kein Profil zugeordnet"},
        {fail("Kein Profil für diese Karte"), CardStatus::Note, "Kein Profil zugeordnet"},
        {fail("Datei fehlt"), CardStatus::Failed, "Datei fehlt"},
        {refused, CardStatus::Failed, "Profil passt nicht: Takt 3000 über 2800; Spannung fehlt"},
        {differs, CardStatus::Note, "Vergleich: 2 Wert(e) anders"},
    };
    for (const Case& c : cases) {
        CardView view = card(3, {}, 0);
        set_compare_status(view, c.comparison);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.status_text, c.text);
    }
    // A failed comparison still gives a full block: the heading, the reason indented by four
    // spaces and an empty line as separator.
    const auto lines = compare_log_lines(card(3, {}, 0), 1, fail("Kein Profil zugeordnet"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], card_label(card(3, {}, 0).card, 1) + " · SUBSYS 0E3A1DA2");
    EXPECT_EQ(lines[1], "    Kein Profil zugeordnet");
    EXPECT_EQ(lines[2], "");
}

// The log lines are views into the report until copied: they must read as the report does.
TEST(FrameActions, CompareLogLinesCarryTheReport) {
    ComparisonRow row;
    row.label = "GPU-Takt max";
    row.unit = "MHz";
    row.current_known = true;
    row.current = 2601;
    row.limits_known = true;
    row.min = 500;
    row.max = 3000;
    row.profile_value = 2500;
    row.settable = true;
    row.status = RowStatus::Different;
    ProfileComparison differs;
    differs.profile_file = "Leise-7900XTX.xml";
    // The same row twice makes the closing count 2. The profile value 2500 differs from the
    // current 2601 but lies within 500–3000, hence ANDERS together with the sentence that all
    // values are within the limits.
    differs.rows = {row, row};
    const CardView view = card(3, {}, 0);
    const std::vector<std::string> expected = {
        card_label(view.card, 1) + " · SUBSYS 0E3A1DA2",
        "    Profil: Leise-7900XTX.xml",
        "    Wert                    Profil   jetzt  Grenze        Ergebnis",
        "    GPU-Takt max              2500    2601  500–3000      ANDERS MHz",
        "    GPU-Takt max              2500    2601  500–3000      ANDERS MHz",
        "    → 2 Wert(e) anders, alle innerhalb der Treiber-Grenzen.",
        "",
    };
    EXPECT_EQ(compare_log_lines(view, 1, differs), expected);
}

TEST(FrameActions, ProfileStatusOfTheRefresh) {
    using Kind = ProfileStatus::Kind;
    // An unsupported row is no deviation: Equal plus Unsupported still gives Matches.
    ProfileComparison equal;
    equal.rows.resize(2);
    equal.rows[0].status = RowStatus::Equal;
    equal.rows[1].status = RowStatus::Unsupported;
    ProfileComparison differs = equal;
    differs.rows[1].status = RowStatus::Different;
    // Contains one deviating row as well, yet the expected Error status carries a count of 0.
    ProfileComparison refused = differs;
    refused.errors = {"Takt 3000 über 2800"};
    struct Case {
        Result<ProfileComparison> comparison;
        ProfileStatus status;
    };
    const Case cases[] = {
        {fail("Kein Profil zugeordnet"), {Kind::NoProfile}},
        {fail("Profil nicht lesbar: A.xml"), {Kind::Error, 0, "Profil nicht lesbar: A.xml"}},
        {refused, {Kind::Error, 0, "Profil passt nicht: Takt 3000 über 2800"}},
        {differs, {Kind::Deviates, 1}},
        {equal, {Kind::Matches}},
    };
    for (const Case& c : cases) {
        const ProfileStatus status = profile_status(c.comparison);
        EXPECT_EQ(status, c.status) << (c.comparison ? "ok" : c.comparison.error());
    }
}

}  // namespace
}  // namespace tw
