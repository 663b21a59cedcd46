// Every line the window draws fits its box, at every window width a user
// may choose: a figure, unit or status word is never cut, only free names
// (a card's or processor's name, a file name, a log line) may end in "…".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "base/paths.h"
#include "base/text.h"
#include "cpu/cpu_monitor.h"
#include "gui/cpu_profile_block.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/picture_options.h"
#include "gui/value_editor.h"
#include "malen/recording_painter.h"
#include "profil/adrenalin_profile.h"

namespace tw {
namespace {

using Kind = DrawOp::Kind;

// Names the user or the hardware chose: they may be cut with an ellipsis.
std::set<std::string> free_names(const WindowState& s) {
    std::set<std::string> names;
    for (const CardView& view : s.cards) {
        names.insert(view.card.name);
        names.insert(view.profiles.begin(), view.profiles.end());
    }
    // The set holds the cleaned name, because a raw one would not match if the page draws the
    // cleaned form.
    names.insert(clean_cpu_name(s.readings.cpu_name));
    // Blank log lines put an empty string into the set; may_be_cut has to leave it out when it
    // compares endings.
    for (std::string_view line : split_lines(s.overview.log.text)) names.insert(std::string(line));
    if (s.games_page.list) {
        for (const GameEntry& game : s.games_page.list->entries) names.insert({game.name, game.path});
    }
    // value_or returns a vector of its own, which the loop keeps alive; the names are copied into
    // the set before it goes.
    for (const StoreSuggestion& suggestion : s.games_page.suggestions.value_or(std::vector<StoreSuggestion>{})) {
        names.insert({suggestion.name, suggestion.folder});
    }
    return names;
}

// A free name, or a text that ends in one after a part that fits.
bool may_be_cut(RecordingPainter& p, const DrawOp& op, const std::set<std::string>& free) {
    if (free.contains(op.text)) return true;
    // The part before the name must fit together with the ellipsis, so that only the name is lost.
    // At 6 per character, ten characters before it need 66: a box of 66 passes, one of 60 counts
    // as a cut. Sizes are in bytes, but the split lies where the name begins and so never inside a
    // character.
    return std::ranges::any_of(free, [&](const std::string& name) {
        return !name.empty() && op.text.size() > name.size() && op.text.ends_with(name) &&
               p.measure_width(op.text.substr(0, op.text.size() - name.size()) + "…", op.size, op.font) <=
                   op.rect.width;
    });
}

// For a single line needed and room are widths, for wrapped text they are heights.
struct Cut {
    std::string text;
    float needed = 0;
    float room = 0;
};

// Texts that do not fit their box, or whose drawn part leaves the clip or
// the panels' right edge (`right`).
std::vector<Cut> cut_texts(RecordingPainter& p, const std::set<std::string>& free, float right) {
    std::vector<Cut> cuts;
    // Clips nest, so they are kept as a stack in drawing order; a text is compared with the
    // innermost one open at that moment.
    std::vector<LayoutRect> clips;
    for (const DrawOp& op : p.ops()) {
        if (op.kind == Kind::PushClip) clips.push_back(op.rect);
        if (op.kind == Kind::PopClip && !clips.empty()) clips.pop_back();
        if (op.kind != Kind::Text && op.kind != Kind::WrappedText) continue;
        if (op.text.empty() || may_be_cut(p, op, free)) continue;
        if (op.kind == Kind::Text) {
            const float needed = p.measure_width(op.text, op.size, op.font);
            // The 0.01 absorbs rounding in the float sums, here and in the comparisons below.
            if (needed > op.rect.width + 0.01f) {
                cuts.push_back({op.text, needed, op.rect.width});
                // A text too wide for its box is reported once; its position against clip and
                // panel no longer matters.
                continue;
            }
            // The drawn part may be narrower than its box, so its left edge depends on the
            // alignment. In a box at 100 with width 80, a text of 60 starts at 100, 110 or 120.
            const float left = op.align == Align::Near     ? op.rect.x
                               : op.align == Align::Center ? op.rect.x + (op.rect.width - needed) / 2
                                                           : op.rect.x + op.rect.width - needed;
            if (!clips.empty() &&
                (left < clips.back().x - 0.01f || left + needed > clips.back().x + clips.back().width + 0.01f)) {
                cuts.push_back({op.text, needed, clips.back().x + clips.back().width - left});
            } else if (left + needed > right + 0.01f) {
                cuts.push_back({op.text, needed, right - left});
            }
        } else {
            // Wrapped text breaks at the box's width, so only its height can be too large.
            const float needed = p.measure_height(op.text, op.rect.width, op.size, op.font);
            if (needed > op.rect.height + 0.01f) cuts.push_back({op.text, needed, op.rect.height});
        }
    }
    return cuts;
}

// The whole page, scrolled through from top to bottom.
std::vector<Cut> cuts_on_page(WindowState s, float width_px, float height_px, float scale, float char_width) {
    // The state is a copy, so the scrolling and the values painting stores in it stay within this
    // call.
    const std::set<std::string> free = free_names(s);
    std::vector<Cut> cuts;
    s.scrolling.offset = 0;
    // The limit ends the walk even if the offset should stop advancing. Normally the break does:
    // with 2000 of content and 800 of viewport the offsets are 0, 800 and 1600, the last clamped
    // to 1200, where 1200 + 800 reaches the end.
    for (int screen = 0; screen < 40; ++screen) {
        // Each screen gets a new painter, or the operations of earlier screens would be checked
        // again.
        RecordingPainter p(scale, false, char_width);
        paint_page(p, s, width_px, height_px);
        // The width comes in pixels, the operations in layout units: 1200 px at 1.5 give 800, and
        // less the margin of 24 the right edge is 776.
        for (Cut& cut : cut_texts(p, free, width_px / scale - 24)) cuts.push_back(std::move(cut));
        // Read only after painting, which clamps the offset and stores both heights.
        const float next = s.scrolling.offset + s.scrolling.viewport_height;
        if (next >= s.scrolling.content_height) break;
        s.scrolling.offset = next;
    }
    return cuts;
}

WindowState all_details(PictureView view = PictureView::Overview) {
    PictureOptions options;
    options.all_details = true;
    options.view = view;
    return mock_window_state(options);
}

// The state is made by a function, so each run starts from a fresh one. A min_width of 0 sets no
// limit.
struct Fixture {
    const char* name;
    std::function<WindowState()> make;
    float min_width = 0;  // layout units
};

const Fixture kFixtures[] = {
    {"Attrappe", [] { return all_details(); }},
    {"ohne SMART und Messung",
     [] {
         // The readings are emptied before the gauges are updated and settled, so the gauges do
         // not keep values from the full mock data.
         WindowState s = all_details();
         s.readings.smart.clear();
         s.readings.sample.reset();
         s.readings.cpu_sample.reset();
         s.readings.cpu_unmeasurable = std::string(kCpuCountersMissingReason);
         s.readings.history = {};
         for (CardView& view : s.cards) view.sensors.reset();
         (void)update_gauges(s);
         settle_gauges(s);
         return s;
     }},
    {"Fehler und Warnungen",
     [] {
         // The cards 0 to 2 get different states, so the mock must supply at least three cards.
         WindowState s = all_details();
         s.cards[0].status = CardStatus::Failed;
         s.cards[0].status_text = "Nicht geladen: GPU-Takt max 2900 MHz über Grenze 2800 MHz";
         s.cards[1].profile = {ProfileStatus::Kind::Error, 0, "Profil passt nicht: DevID 73BF statt 744C"};
         s.cards[2].status = CardStatus::Loading;
         return s;
     }},
    {"Editoren offen",
     [] {
         // The value editor, with a long message, and the processor profile's editor are open at
         // the same time.
         WindowState s = all_details();
         const std::string fixture =
             join_path(join_path(join_path(TAKTWERK_TEST_DATA, "profil"), "fixtures"), "profile_utf8.xml");
         auto editor = open_value_editor(1, "Spiel-Profil.xml", read_profile(fixture), std::nullopt, std::nullopt);
         EXPECT_TRUE(editor) << editor.error();
         if (editor) s.overview.editor = std::move(*editor);
         s.overview.editor->message = "FEHLER – Lüfterkurve abgelehnt: Punkt 3 liegt über 100 %";
         s.overview.cpu_profile.editor =
             make_cpu_editor(CpuProfile{{"PROCTHROTTLEMAX", 80}, {"LEISTUNGSMODUS", 2}}, ProcessorValues{}, 1, true);
         s.overview.cpu_profile.editor->rows[0].value = 1;
         return s;
     },
     // The value editor's columns need a panel of 552 (a window of 600).
     600},
    {"Spiele", [] { return all_details(PictureView::GamesWithEntries); }},
    {"Spiele leer", [] { return all_details(PictureView::GamesEmpty); }},
    {"Einstellungen", [] { return all_details(PictureView::Settings); }},
};

std::string describe(const std::vector<Cut>& cuts) {
    std::ostringstream out;
    std::set<std::string> seen;
    for (const Cut& cut : cuts) {
        // The same text can turn up on several screens; only its first measurement is printed.
        if (!seen.insert(cut.text).second) continue;
        out << "\n  \"" << cut.text << "\" braucht " << cut.needed << ", hat " << cut.room;
    }
    return out.str();
}

TEST(TextFit, NothingButFreeNamesIsCutAtAnyWidthOrScale) {
    // These are pixels: at 144 dpi a width of 560 is only about 373 layout units. With two
    // character widths, two dpi values, two aspects and seven fixtures this makes 672
    // combinations, less those below a fixture's minimum width.
    const int widths_px[] = {560, 640, 760, 900, 1100, 1200, 1400, 1500, 1592, 1700, 1920, 2400};
    // 0.5 is about Segoe UI; 0.6 is wider than DejaVu Sans, Wine's stand-in.
    for (const float char_width : {0.5f, 0.6f}) {
        for (const int dpi : {96, 144}) {
            const float scale = static_cast<float>(dpi) / 96.0f;
            for (const int width : widths_px) {
                // Landscape and portrait: the grid takes one column in a tall window.
                for (const float aspect : {0.7f, 1.3f}) {
                    const float height = std::round(static_cast<float>(width) * aspect);
                    for (const Fixture& f : kFixtures) {
                        // The minimum is in layout units, so the pixels are divided first: at 144
                        // dpi 760 px are about 507 and skipped for a minimum of 600, while 900 px
                        // are exactly 600 and run.
                        if (static_cast<float>(width) / scale < f.min_width) continue;
                        const auto cuts = cuts_on_page(f.make(), static_cast<float>(width), height, scale, char_width);
                        // A failure does not stop the loops, so one run lists every failing
                        // combination.
                        EXPECT_TRUE(cuts.empty()) << f.name << " bei " << width << "×" << height << " px, " << dpi
                                                  << " dpi, Zeichenbreite " << char_width << ":" << describe(cuts);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tw
