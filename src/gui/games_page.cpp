#include "gui/games_page.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "gui/hit_kinds.h"
#include "spiele/game_plan.h"

namespace tw {
namespace {

using namespace palette;

// Left edge of the boxes. Texts inside them start at the literal 56, which is this edge plus 16,
// so both have to move together.
constexpr float kLeft = 40;

// Keeps the order of state.cards, so a position in the result is also the slot number.
std::vector<GpuCard> cards_of(const WindowState& state) {
    std::vector<GpuCard> cards;
    for (const CardView& view : state.cards) cards.push_back(view.card);
    return cards;
}

std::vector<std::int32_t> buses_of(const WindowState& state) {
    std::vector<std::int32_t> buses;
    for (const CardView& view : state.cards) buses.push_back(view.card.bus);
    return buses;
}

// Derived from the current bus numbers on every call, so the answer follows the card list and not
// a fixed position.
bool is_ai_slot(const WindowState& state, std::size_t slot) {
    return slot == ai_card_index(buses_of(state));
}

// Slots count from 0 but are shown from 1: slot 0 reads "GPU-1".
std::string slot_name(std::size_t slot) {
    return "GPU-" + std::to_string(slot + 1);
}

// A slot without a profile gets the same word here as the first option of the open list.
std::string shown_profile(const std::optional<std::string>& profile) {
    return profile ? *profile : "unverändert";
}

// The list as the file holds it now, changed by `change`, written back; the
// window keeps the written list. The error text when anything fails.
using EntryChange = std::function<Status(GamesList&)>;
// Starting from the stored list and not from the window's copy keeps entries that were written
// elsewhere since the last read.
Status change_games_file(WindowState& state, const EntryChange& change) {
    auto games = load_games();
    if (!games) return fail(games.error());
    // `change` can refuse by returning a failure; nothing is written then, and the window's copy
    // stays as it was.
    if (Status changed = change(*games); !changed) return changed;
    if (Status saved = save_games(*games); !saved) return saved;
    // Reached only after a successful save. It replaces the entries, so pointers and references
    // obtained through shown_entry before the call must not be used after it.
    state.games_page.list = std::move(*games);
    return {};
}

// Also serves as a marker: remove_game compares the error text with it to tell a vanished entry
// from a failed load or save.
constexpr std::string_view kEntryGone = "Eintrag nicht mehr in der Liste";

// Looks an entry up by the key of its path, because an index from the window's copy may point
// elsewhere in a freshly loaded list. The first match wins. The pointer leads into `games` and
// lasts only while its entries are not added to, erased or moved.
GameEntry* entry_by_key(GamesList& games, std::string_view key) {
    const auto found = std::ranges::find_if(games.entries, [&](const GameEntry& e) { return game_key(e.path) == key; });
    return found == games.entries.end() ? nullptr : &*found;
}

// Null when no list has been loaded yet or the index is past its end; otherwise a pointer into the
// window's own copy.
const GameEntry* shown_entry(const WindowState& state, std::size_t index) {
    if (!state.games_page.list || index >= state.games_page.list->entries.size()) return nullptr;
    return &state.games_page.list->entries[index];
}

}  // namespace

// The start time doubles as the flag, so arming and disarming mean setting and clearing that one
// value.
bool capture_running(const WindowState& state) {
    return state.games_page.capture_started_s.has_value();
}

// A call during a running countdown does not restart it. The seconds are set here as well, so that
// the page shows the full delay before capture_due has run for the first time.
void arm_capture(WindowState& state, double now_s) {
    if (state.mock || capture_running(state)) return;
    state.games_page.capture_started_s = now_s;
    state.games_page.capture_seconds_left = static_cast<int>(kCaptureDelayS);
}

bool capture_due(WindowState& state, double now_s) {
    GamesPage& page = state.games_page;
    if (!page.capture_started_s) return false;
    const double left = *page.capture_started_s + kCaptureDelayS - now_s;
    // Rounding up keeps 0 from showing while time remains, and the lower bound keeps a late call
    // from showing a negative number.
    page.capture_seconds_left = std::max(0, static_cast<int>(std::ceil(left)));
    if (left > 0) return false;
    // Disarming here makes the result true once per arming; the next call already returns false at
    // the top.
    page.capture_started_s.reset();
    return true;
}

// Without a path only the message changes. Otherwise the program is added with no name of its own,
// since just its path is known at this point.
void finish_capture(WindowState& state, const std::optional<std::string>& foreground_path,
                    const std::string& own_exe_path) {
    if (!foreground_path) {
        state.games_page.message = "Kein Programm im Vordergrund erkannt – nichts hinzugefügt.";
        return;
    }
    add_program_to_page(state, *foreground_path, std::nullopt, own_exe_path);
}

void add_program_to_page(WindowState& state, const std::string& path, const std::optional<std::string>& name,
                         const std::string& own_exe_path) {
    // The settings are loaded anew for each added program, while the cards come from the window's
    // state.
    AddedProgram added = add_program(path, name, own_exe_path, cards_of(state), load_settings());
    // When the result carries no list, the shown one stays and the message alone reports the
    // outcome.
    if (added.games) state.games_page.list = std::move(*added.games);
    state.games_page.message = std::move(added.status);
}

// Flips the stored value, not the shown one. If the window still shows "an" while the file already
// says off, the click switches it on, and the message names that result because now_on is taken
// from the loaded list.
void toggle_automatic(WindowState& state) {
    if (state.mock) return;
    bool now_on = false;
    const Status done = change_games_file(state, [&](GamesList& games) -> Status {
        games.automatic = !games.automatic;
        now_on = games.automatic;
        return {};
    });
    state.games_page.message =
        done ? std::string("Automatisch umschalten ") + (now_on ? "an." : "aus.") : "Nicht geändert: " + done.error();
}

// Whether `suggestions` holds a value is the open or closed state, so a scan without finds still
// counts as open. The scan runs again at every opening; hiding leaves the message alone.
void toggle_suggestions(WindowState& state, const SuggestionScan& scan) {
    if (state.mock) return;
    GamesPage& page = state.games_page;
    if (page.suggestions) {
        page.suggestions.reset();
        return;
    }
    page.suggestions = scan();
    // An empty list says so itself.
    page.message = page.suggestions->empty() ? std::string() : suggestions_summary(page.suggestions->size());
}

void add_suggestion(WindowState& state, std::size_t index, const ChooseProgram& choose_program,
                    const PathExists& exists, const std::string& own_exe_path) {
    GamesPage& page = state.games_page;
    if (state.mock || !page.suggestions || index >= page.suggestions->size()) return;
    // A copy, because choose_program is foreign code that runs before the name is used; a
    // reference would dangle if the suggestions were replaced meanwhile.
    const StoreSuggestion suggestion = (*page.suggestions)[index];
    // Without a program path the choice is up to the caller's callback. When that returns none,
    // list and message both stay as they are.
    if (!suggestion.exe) {
        if (const auto chosen = choose_program(suggestion))
            add_program_to_page(state, *chosen, suggestion.name, own_exe_path);
        return;
    }
    // Checked at the click and not at the scan, as the program may have gone in between.
    if (!exists(*suggestion.exe)) {
        page.message = launcher_missing_text(*suggestion.exe);
        return;
    }
    add_program_to_page(state, *suggestion.exe, suggestion.name, own_exe_path);
}

std::string remove_question(const GameEntry& entry) {
    return "„" + entry.name + "“ aus der Liste nehmen?\n\nDie Profil-Dateien bleiben unverändert.";
}

// The index is valid for the shown list only, so it is turned into a path key before the stored
// list is touched. Every stored entry with that key is erased, duplicates included.
void remove_game(WindowState& state, std::size_t index) {
    const GameEntry* shown = shown_entry(state, index);
    if (!shown) return;
    // Name and key are copied because change_games_file replaces the list that `shown` points
    // into.
    const std::string name = shown->name;
    const std::string key = game_key(shown->path);
    const Status done = change_games_file(state, [&](GamesList& games) -> Status {
        const auto erased = std::erase_if(games.entries, [&](const GameEntry& e) { return game_key(e.path) == key; });
        // Failing here skips the save, so a list in which nothing was erased is not written back.
        if (erased == 0) return fail(std::string(kEntryGone));
        return {};
    });
    if (done) {
        state.games_page.message = "Entfernt: " + name;
    } else if (done.error() == kEntryGone) {
        state.games_page.message = std::string(kEntryGone);
    } else {
        state.games_page.message = "Nicht entfernt: " + done.error();
    }
}

// Index 0 always stands for no profile and files begin at 1; choose_slot_option and
// paint_slot_list both rely on this. A slot without a card gets index 0 alone.
std::vector<std::string> slot_options(const WindowState& state, std::size_t slot, const std::vector<std::string>& files,
                                      const DeviceIdOf& device_id_of) {
    std::vector<std::string> options = {""};
    if (slot >= state.cards.size()) return options;
    const std::string& device = state.cards[slot].card.dev;
    for (const std::string& file : files) {
        const std::optional<std::string> id = device_id_of(file);
        // Files without a readable device id are left out. The case of ASCII letters does not
        // matter: "1A2B" matches "1a2b".
        if (id && equals_ignoring_ascii_case(*id, device)) options.push_back(file);
    }
    return options;
}

// One slot list is open at a time: clicking another slot replaces it, clicking the same one closes
// it. The options are stored with it, so a later choice refers to the list that was painted even
// if the files on disk have changed since.
void click_slot(WindowState& state, std::size_t entry, std::size_t slot, std::vector<std::string> options) {
    GamesPage& page = state.games_page;
    if (page.open_slot && page.open_slot->entry == entry && page.open_slot->slot == slot) {
        page.open_slot.reset();
        return;
    }
    // The overview's list is closed too, so that the two are not open together.
    state.overview.open_card_list.reset();
    page.open_slot = SlotList{entry, slot, std::move(options)};
}

void choose_slot_option(WindowState& state, std::size_t option, const ConfirmAiChange& confirm) {
    GamesPage& page = state.games_page;
    if (!page.open_slot) return;
    // Taking the list out first closes it on every path below, including a declined question and
    // an unchanged choice.
    const SlotList list = std::exchange(page.open_slot, std::nullopt).value();
    const GameEntry* shown = shown_entry(state, list.entry);
    // The slot bound protects the entry's `gpu` and `bus` arrays. A slot without a card passes it
    // and is handled through card_bus.
    if (!shown || option >= list.options.size() || list.slot >= kGameSlots) return;
    // Index 0 becomes an absent value, matching how slot_options builds the list.
    const std::optional<std::string> chosen =
        option == 0 ? std::nullopt : std::optional<std::string>(list.options[option]);
    const std::optional<std::string>& current = shown->gpu[list.slot];
    if (chosen == current) return;

    // Copied before the question and the file change: `shown` and `current` lead into the window's
    // list and must not be read once it may have been replaced.
    const std::string name = shown->name;
    const std::string key = game_key(shown->path);
    const std::string slot = slot_name(list.slot);
    // The bus of the card now at this position is stored beside the profile. With no card there,
    // an earlier stored bus is cleared.
    const std::optional<std::int32_t> card_bus =
        list.slot < state.cards.size() ? std::optional<std::int32_t>(state.cards[list.slot].card.bus) : std::nullopt;
    bool confirmed = false;
    // Only setting a profile on this slot asks first; going back to no profile does not. Declining
    // leaves the file untouched.
    if (chosen && is_ai_slot(state, list.slot)) {
        const std::string question = ai_text(list.slot, card_bus) + "\n\n" + name + ": " + shown_profile(current) +
                                     " → " + shown_profile(chosen) + "\n\nTrotzdem ändern?";
        if (!confirm("Taktwerk – " + slot, question)) {
            page.message = name + ": " + slot + " bleibt unverändert.";
            return;
        }
        confirmed = true;
    }
    // The entry is searched again by key in the loaded list. The confirmation flag is only ever
    // raised here, so a change that needed no question keeps an earlier confirmation.
    const Status done = change_games_file(state, [&](GamesList& games) -> Status {
        GameEntry* entry = entry_by_key(games, key);
        if (!entry) return fail(std::string(kEntryGone));
        entry->gpu[list.slot] = chosen;
        entry->bus[list.slot] = card_bus;
        if (confirmed) entry->schutz_bestaetigt = true;
        return {};
    });
    page.message = done ? name + ": " + slot + " → " + shown_profile(chosen) : done.error();
}

// Takes over only what differs, so an unchanged reading returns false. The active game is handled
// separately and is updated even when the list could not be read.
bool take_games_files(WindowState& state, std::optional<ActiveGame> active, const Result<GamesList>& games) {
    bool changed = false;
    // Two absent games count as the same. The has_value comparison comes first, so the
    // dereferences happen only when both are present.
    const auto same_game = [](const std::optional<ActiveGame>& a, const std::optional<ActiveGame>& b) {
        return a.has_value() == b.has_value() && (!a || (a->name == b->name && a->path == b->path));
    };
    if (!same_game(active, state.header.active_game)) {
        state.header.active_game = std::move(active);
        changed = true;
    }
    // An unreadable file leaves the copy as it was.
    if (games && (!state.games_page.list || *state.games_page.list != *games)) {
        state.games_page.list = *games;
        // A list that lost the entry of the open slot must not keep it open.
        if (state.games_page.open_slot && state.games_page.open_slot->entry >= games->entries.size())
            state.games_page.open_slot.reset();
        changed = true;
    }
    return changed;
}

namespace {

// The row of buttons from `y`; returns the y of its last row.
float games_buttons(Painter& p, const WindowState& state, float y, float right) {
    // During a countdown both buttons that add a program are disabled; the other two stay usable.
    const bool idle = !capture_running(state);
    // Until a list has been loaded, the label follows the default of a new GamesList.
    const bool automatic = state.games_page.list ? state.games_page.list->automatic : GamesList{}.automatic;
    const FlowButton buttons[] = {
        {"Programm wählen …", {hit_kind::kChooseProgram}, ButtonStyle::Normal, idle},
        {"Vordergrund-Programm hinzufügen", {hit_kind::kForegroundProgram}, ButtonStyle::Normal, idle},
        {state.games_page.suggestions ? "Vorschläge ausblenden" : "Vorschläge Steam/Epic", {hit_kind::kSuggestions}},
        {automatic ? "Automatisch umschalten: an" : "Automatisch umschalten: aus",
         {hit_kind::kAutomaticSwitch},
         automatic ? ButtonStyle::Secondary : ButtonStyle::Normal},
    };
    return paint_button_flow(p, buttons, kLeft, y, right, 30, 34);
}

// Chosen as a pair, so that hovering can swap the background and leave the text colour.
struct SlotColours {
    Argb background;
    Argb text;
};

void paint_slot(Painter& p, WindowState& state, const GameEntry& entry, std::size_t index, std::size_t slot,
                const LayoutRect& box) {
    const HitTarget target{hit_kind::kGameSlot, 0, index, slot};
    const bool open = state.games_page.open_slot && state.games_page.open_slot->entry == index &&
                      state.games_page.open_slot->slot == slot;
    const bool ai = is_ai_slot(state, slot);
    const std::optional<std::string>& profile = entry.gpu[slot];
    SlotColours colours = ai        ? SlotColours{kWarningButton, kWarning}
                          : profile ? SlotColours{kSecondary, kPaleAccent}
                                    : SlotColours{kButton, kText};
    if (p.hovered(target)) colours.background = kHover;
    p.fill_round_rect(box.x, box.y, box.width, box.height, 8, colours.background);
    p.outline_round_rect(box.x, box.y, box.width, box.height, 8, open ? kAccent : kOutline);

    // A narrow slot drops the bus, then the KI note, as a whole.
    const std::string name = slot_name(slot);
    const std::optional<std::int32_t> bus = entry.bus[slot]             ? entry.bus[slot]
                                            : slot < state.cards.size() ? std::optional(state.cards[slot].card.bus)
                                                                        : std::nullopt;
    const std::string ai_note = ai ? " · läuft KI" : "";
    const std::string full = name + (bus ? " · Bus " + std::to_string(*bus) : "") + ai_note;
    const std::string without_bus = name + ai_note;
    const float room = box.width - 34;
    p.text(first_fitting(p, {full, without_bus, name}, room, 11, FontKind::Regular), box.x + 10, box.y + 3, room, 18,
           11, FontKind::Regular, colours.text);
    p.text(shown_profile(profile), box.x + 10, box.y + 19, room, 22, 13, FontKind::Semibold, colours.text);
    p.chevron(box.x + box.width - 12, box.y + box.height / 2, open, colours.text);
    p.add_hit(target, box);
    if (open) state.games_page.slot_anchor = box;
}

// The card slots stand side by side, or under each other where three in a
// row would cut "unverändert" or a card's name.
constexpr float kMinSlotWidth = 120;

bool slots_side_by_side(float b) {
    return (b - 48) / 3 >= kMinSlotWidth;
}

float slot_width(float b) {
    return slots_side_by_side(b) ? (b - 48) / 3 : b - 32;
}

std::size_t slots_per_row(float b) {
    return slots_side_by_side(b) ? kGameSlots : 1;
}

float entry_height(float b) {
    const auto rows = static_cast<float>((kGameSlots + slots_per_row(b) - 1) / slots_per_row(b));
    return 60 + rows * 48;
}

void paint_entry(Painter& p, WindowState& state, const GameEntry& entry, std::size_t index, float y, float b) {
    const bool active = state.header.active_game && state.header.active_game->path == game_key(entry.path);
    const float height = entry_height(b) - 4;
    p.fill_round_rect(kLeft, y, b, height, 8, kOpenList);
    if (active) p.outline_round_rect(kLeft, y, b, height, 8, kAccent);

    const float right = 56 + b - 32;
    const float remove_w = button_width(p, "Entfernen");
    const float name_room = b - 32 - remove_w - 8;
    const float name_w = std::min(p.measure_width(entry.name, 13, FontKind::Semibold), name_room);
    p.text(entry.name, 56, y + 4, name_room, 30, 13, FontKind::Semibold, kText);
    if (active) {
        const float badge_w = p.measure_width("aktiv", 11, FontKind::Semibold) + 16;
        const float badge_x = 56 + name_w + 8;
        if (badge_x + badge_w <= right - remove_w - 8) {
            p.fill_round_rect(badge_x, y + 9, badge_w, 20, 10, kSecondary);
            p.text("aktiv", badge_x, y + 9, badge_w, 20, 11, FontKind::Semibold, kPaleAccent, Align::Center);
        }
    }
    p.button(right - remove_w, y + 4, remove_w, 30, "Entfernen", ButtonStyle::Normal, true,
             {hit_kind::kRemoveGame, 0, index});
    p.text(entry.path, 56, y + 36, b - 32, 18, 11.5f, FontKind::Regular, kMuted);

    const float slot_w = slot_width(b);
    const std::size_t per_row = slots_per_row(b);
    for (std::size_t slot = 0; slot < kGameSlots; ++slot) {
        const auto column = static_cast<float>(slot % per_row);
        const auto row = static_cast<float>(slot / per_row);
        paint_slot(p, state, entry, index, slot, {56 + column * (slot_w + 8), y + 60 + row * 48, slot_w, 44});
    }
}

// The shown suggestions from `y`; returns the y below them.
float paint_suggestions(Painter& p, const std::vector<StoreSuggestion>& suggestions, float y, float b) {
    y += 8;
    p.text(first_fitting(p, {kSuggestionsHeader, "Vorschläge aus Steam und Epic"}, b, 13, FontKind::Semibold), kLeft, y,
           b, 22, 13, FontKind::Semibold, kText);
    y += 28;
    if (suggestions.empty()) {
        p.text(kNoSuggestions, kLeft, y, b, 22, 13, FontKind::Regular, kSecondaryText);
        return y + 22;
    }
    const float right = 56 + b - 32;
    const float add_w = button_width(p, kAddSuggestionButton);
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        const StoreSuggestion& s = suggestions[i];
        p.fill_round_rect(kLeft, y, b, 48, 8, kOpenList);
        p.text(suggestion_label(s), 56, y + 4, b - 32 - add_w - 8, 20, 13, FontKind::Semibold, kText);
        p.text(s.folder, 56, y + 24, b - 32 - add_w - 8, 18, 11.5f, FontKind::Regular, kMuted);
        p.button(right - add_w, y + 9, add_w, 30, kAddSuggestionButton, ButtonStyle::Primary, true,
                 {hit_kind::kAddSuggestion, 0, i});
        y += 52;
    }
    return y - 4;
}

}  // namespace

float paint_games_page(Painter& p, WindowState& state, float top, float panel_w) {
    const float b = panel_w - 32;
    float y = games_buttons(p, state, top + 8, kLeft + b) + 38;

    const GamesPage& page = state.games_page;
    if (capture_running(state)) {
        y += p.wrapped_text("Vordergrund-Programm wird in " + std::to_string(page.capture_seconds_left) +
                                " s übernommen – jetzt das Spiel in den Vordergrund holen.",
                            kLeft, y, b, 11.5f, FontKind::Regular, kWarning, kAllLines);
    } else if (!page.message.empty()) {
        y += p.wrapped_text(page.message, kLeft, y, b, 11.5f, FontKind::Regular, kSecondaryText, kAllLines);
    }
    y += 12;

    const std::vector<GameEntry> entries =
        state.games_page.list ? state.games_page.list->entries : std::vector<GameEntry>();
    if (entries.empty()) {
        y += p.wrapped_text(
            "Noch keine Spiele oder Programme. Über „Programm wählen …“, „Vordergrund-Programm "
            "hinzufügen“ oder die Vorschläge aus Steam und Epic einen Eintrag anlegen. Ohne Eintrag "
            "gilt überall das Grundprofil.",
            kLeft, y, b, 13, FontKind::Regular, kSecondaryText, kAllLines);
    } else {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            paint_entry(p, state, entries[i], i, y, b);
            y += entry_height(b);
        }
        y -= 4;
    }
    if (page.suggestions) y = paint_suggestions(p, *page.suggestions, y, b);
    return y + 16 - top;
}

// Paints nothing without an anchor or when the entry is no longer in the list. The frame calls it
// after the page so that it covers what lies beneath.
void paint_slot_list(Painter& p, const WindowState& state) {
    const GamesPage& page = state.games_page;
    if (!page.open_slot || !page.slot_anchor) return;
    const GameEntry* entry = shown_entry(state, page.open_slot->entry);
    if (!entry) return;
    const LayoutRect& anchor = *page.slot_anchor;
    const std::vector<std::string>& options = page.open_slot->options;
    const std::optional<std::string>& current = entry->gpu[page.open_slot->slot];
    // Covers the whole surface and is added before the options' own areas, which overlap it. The
    // order relies on later areas taking precedence, so that a click beside the list lands here.
    p.add_hit({hit_kind::kListCatcher}, {0, 0, 100000, 100000});
    const float y = anchor.y + 48;
    // 32 per option plus a margin of 4 above and below: three options make 104.
    const float height = static_cast<float>(options.size()) * 32 + 8;
    p.fill_round_rect(anchor.x, y, anchor.width, height, 8, kOpenList);
    p.outline_round_rect(anchor.x, y, anchor.width, height, 8, kAccent);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const float entry_y = y + 4 + 32 * static_cast<float>(i);
        const HitTarget target{hit_kind::kGameSlotEntry, 0, i};
        // Index 0 is the current choice when the slot has no profile; the others are compared by
        // file name.
        const bool chosen = i == 0 ? !current : current == options[i];
        if (p.hovered(target)) {
            p.fill_round_rect(anchor.x + 4, entry_y + 4, anchor.width - 8, 24, 6, kHover);
        } else if (chosen) {
            p.fill_round_rect(anchor.x + 4, entry_y + 4, anchor.width - 8, 24, 6, kSelectedEntry);
        }
        // Independent of hovering, so the current choice stays recognisable under the pointer.
        const Argb colour = chosen ? kPaleAccent : i == 0 ? kSecondaryText : kText;
        p.text(i == 0 ? std::string_view("unverändert") : std::string_view(options[i]), anchor.x + 14, entry_y,
               anchor.width - 32, 32, 13, FontKind::Regular, colour);
        p.add_hit(target, {anchor.x, entry_y, anchor.width, 32});
    }
}

}  // namespace tw
