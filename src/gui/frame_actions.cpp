/*
 * Turns card and comparison data into the texts and states the window shows. One comparison result
 * feeds three outputs: a profile status, a card's status line and the log. The two status
 * functions test in the same order, first a failed comparison, then profile errors, then the
 * number of differing values, so they agree on the outcome.
 */
#include "gui/frame_actions.h"

#include <algorithm>

#include "base/text.h"

namespace tw {

const std::string_view kHelpText =
    "So geht's:\n\n1. In der AMD-Software (Adrenalin) die Tuning-Einstellungen der Karte einstellen und das Profil "
    "exportieren (Tuning → Profil exportieren → XML-Datei).\n2. Hier bei der passenden Karte „Profil wählen …“ und "
    "die Datei auswählen.\n3. Oben „Beim Start automatisch laden“ einschalten – das Profil wird dann bei jedem "
    "Windows-Start und nach einem Treiber-Neustart geladen.\n\n„Vergleichen“ zeigt Profil gegen jetzige Werte, "
    "„Anwenden …“ lädt sie sofort.\n\nHinweise: nur AMD-Karten. Werte werden nur gesetzt, wenn sie innerhalb der "
    "Treiber-Grenzen liegen; sonst bleibt die Karte unverändert.";

// assigned counts from 1, with 0 for no profile: 2 means profiles[1]. A number past the end of the
// list also counts as none.
std::optional<std::string> assigned_profile(const CardView& view) {
    if (view.assigned == 0 || view.assigned > view.profiles.size()) return std::nullopt;
    return view.profiles[view.assigned - 1];
}

// Lists each card, including those without a profile, numbered from 1. The lock remark appears
// only beside a file name, since a card with nothing to load has nothing to override.
std::string apply_question(const std::vector<CardView>& cards) {
    std::string lines;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const std::string label = card_label(cards[i].card, static_cast<int>(i + 1));
        const auto file = assigned_profile(cards[i]);
        const std::string held = cards[i].lock ? " (nach Treiber-Abstürzen gesperrt – wird trotzdem geladen)" : "";
        lines += "• " + label + ": " + (file ? *file + held : std::string("kein Profil – bleibt unverändert")) + "\n";
    }
    return "Diese Profile jetzt auf die Karten laden?\n\n" + lines +
           "\nJeder Wert wird vorher gegen die Grenzen des Treibers geprüft. Passt ein Wert nicht, bleibt die ganze "
           "Karte unverändert.";
}

namespace {

// Counts only rows marked Different; a row with another status does not make the profile deviate.
long differing_values(const ProfileComparison& comparison) {
    return static_cast<long>(std::ranges::count_if(
        comparison.rows, [](const ComparisonRow& row) { return row.status == RowStatus::Different; }));
}

}  // namespace

ProfileStatus profile_status(const Result<ProfileComparison>& comparison) {
    using Kind = ProfileStatus::Kind;
    if (!comparison) {
        // A missing profile is recognised by the start of the error text alone. Rewording that
        // message at its source would turn this neutral default status into an error, here and in
        // set_compare_status.
        if (comparison.error().starts_with("Kein Profil")) return {};
        return {Kind::Error, 0, comparison.error()};
    }
    // Errors outrank the count: a profile that does not fit is reported as such even if its rows
    // also differ.
    if (!comparison->errors.empty()) return {Kind::Error, 0, "Profil passt nicht: " + join(comparison->errors, "; ")};
    const long different = differing_values(*comparison);
    return different == 0 ? ProfileStatus{Kind::Matches} : ProfileStatus{Kind::Deviates, different};
}

// Unlike profile_status, a full match gets no state of its own here: it is a note reading "0
// Wert(e) anders".
void set_compare_status(CardView& view, const Result<ProfileComparison>& comparison) {
    if (!comparison) {
        const bool no_profile = comparison.error().starts_with("Kein Profil");
        view.status = no_profile ? CardStatus::Note : CardStatus::Failed;
        view.status_text = no_profile ? "Kein Profil zugeordnet" : comparison.error();
        return;
    }
    if (!comparison->errors.empty()) {
        view.status = CardStatus::Failed;
        view.status_text = "Profil passt nicht: " + join(comparison->errors, "; ");
        return;
    }
    view.status = CardStatus::Note;
    view.status_text = "Vergleich: " + std::to_string(differing_values(*comparison)) + " Wert(e) anders";
}

// One log block: a heading with the card, then either the indented error or the profile's file
// name and the report lines, and an empty line to set it off from the next block.
std::vector<std::string> compare_log_lines(const CardView& view, int number,
                                           const Result<ProfileComparison>& comparison) {
    std::vector<std::string> lines = {card_label(view.card, number) + " · SUBSYS " + view.card.subsys};
    if (!comparison) {
        lines.push_back("    " + comparison.error());
    } else {
        lines.push_back("    Profil: " + comparison->profile_file);
        // split_lines returns views: the report must live in a named local for the loop.
        const std::string report = comparison_report(*comparison);
        // emplace_back builds an owning string from each view, so the returned lines stay valid
        // after the report is gone.
        for (std::string_view line : split_lines(report)) lines.emplace_back(line);
    }
    lines.emplace_back();
    return lines;
}

}  // namespace tw
