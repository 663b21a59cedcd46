/*
 * Turns clicks, keys and typed characters into changes of the window's state and into calls to the
 * driver, the settings, the profile files and the system tools. click finds the handler in
 * kClickRoutes by the target's kind and blocks further clicks while it runs; press_key and
 * type_char report whether the input was used. Handlers that change an assignment or a card call
 * fill_profiles and refresh_cards, in that order where both are needed, since the profile status
 * depends on the assigned index. Dialogs and painting go through the host, and results end in
 * status texts and log lines.
 */
#include "gui/window_actions.h"

#include <algorithm>
#include <utility>

#include "adl/gpu_cards.h"
#include "adl/tuning.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings_store.h"
#include "base/system.h"
#include "base/text.h"
#include "energie/cpu_plan.h"
#include "energie/cpu_profile.h"
#include "energie/power_plan.h"
#include "gui/card_actions.h"
#include "gui/cpu_profile_block.h"
#include "gui/frame_actions.h"
#include "gui/games_page.h"
#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/settings_page.h"
#include "gui/smart_task_button.h"
#include "profil/adrenalin_profile.h"
#include "profil/assignment.h"
#include "profil/compare_apply.h"
#include "sicherheitsnetz/safety_net_file.h"
#include "sicherheitsnetz/safety_net_texts.h"
#include "smart/smart_task.h"
#include "strom/electricity.h"
#include "update/autostart.h"
#include "verlauf/history_csv.h"

namespace tw {
namespace {

const std::vector<FileFilter> kProgramFilters = {{"Programme (*.exe)", "*.exe"}, {"Alle Dateien", "*.*"}};
const std::vector<FileFilter> kProfileFilters = {{"Adrenalin-Profil (*.xml)", "*.xml"}, {"Alle Dateien", "*.*"}};

// Just the starting folder of the file dialogs; the user may go elsewhere.
std::string documents_folder() {
    return join_path(environment_variable("USERPROFILE").value_or(""), "Documents");
}

const SystemTools& tools(const WindowContext& context) {
    return *context.services.tools;
}

std::string own_exe_path(const WindowContext& context) {
    return tools(context).running_program().value_or("");
}

// split_lines yields views into `text`; copying them lets the lines outlive it.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : split_lines(text)) lines.emplace_back(line);
    return lines;
}

// Copies the cards without their view data, for the calls that take the complete list next to the
// single card they work on.
std::vector<GpuCard> card_list(const WindowState& state) {
    std::vector<GpuCard> cards;
    for (const CardView& view : state.cards) cards.push_back(view.card);
    return cards;
}

// Indexes count from 0, the labels shown to the user from 1: index 0 is labelled as card 1. The
// index must be in range; the callers check it or loop over the cards.
std::string card_name(const WindowState& state, std::size_t card) {
    return card_label(state.cards[card].card, static_cast<int>(card + 1));
}

// An unassigned card gets the default status. A failed tuning read is reported before the file is
// opened, because without the card's values there is nothing to compare. Otherwise the file is
// read anew on each call, so an edit made outside the program shows at the next refresh.
ProfileStatus card_profile_status(const CardView& view, const Result<CardTuning>& tuning) {
    const auto file = assigned_profile(view);
    if (!file) return {};
    if (!tuning) return {ProfileStatus::Kind::Error, 0, tuning.error()};
    const auto profile = read_profile(profile_path(*file));
    if (!profile) return {ProfileStatus::Kind::Error, 0, profile.error()};
    return profile_status(compare_profile(*profile, *tuning, view.card, *file));
}

void set_card_status(CardView& view, CardStatus status, std::string text) {
    view.status = status;
    view.status_text = std::move(text);
}

// --- the frame -----------------------------------------------------------------

void switch_to_page(WindowContext& c, Page page) {
    // Must come first, as the condition below tests the page that has just been set.
    switch_page(c.state, page);
    // Unsaved changes survive a visit to another page.
    if (c.state.page == Page::Settings && !settings_unsaved(c.state)) load_settings_page(c.state, load_settings());
    c.host.start_animation();
}

void show_help(WindowContext& c) {
    c.host.tell(kHelpText, kHelpTitle, BoxIcon::Information);
}

void refresh_all(WindowContext& c) {
    // Before the cards are refreshed at the end, because their profile status is looked up through
    // the assigned index set here.
    fill_profiles(c.state);
    c.state.header.autostart = autostart_state(tools(c));
    read_thresholds_and_price(c.state, load_settings());
    (void)refresh_cards(c);
}

void switch_autostart_action(WindowContext& c) {
    const auto switched = switch_autostart(tools(c), c.state.header.autostart);
    // Read back whether or not the switch succeeded, so the header shows the actual state and not
    // the requested one.
    c.state.header.autostart = autostart_state(tools(c));
    if (!switched) {
        set_log_lines(c.state, {"Autostart: FEHLER – " + switched.error()});
        // Paints the new state and the log line before the box opens and holds up this function.
        c.host.show_now();
        c.host.tell(switched.error(), "Taktwerk", BoxIcon::Error);
        return;
    }
    set_log_lines(c.state, lines_of(*switched));
}

// Compares each card and changes nothing on it. The result goes both into the card's status and
// into the log panel; without cards or without ADL the click has no effect.
void compare_action(WindowContext& c) {
    if (c.state.cards.empty() || c.services.adl == nullptr) return;
    std::vector<std::string> lines = {"Vergleich " + format_time_stamp(local_now()) + " (ändert nichts)", ""};
    const std::vector<GpuCard> cards = card_list(c.state);
    for (std::size_t i = 0; i < c.state.cards.size(); ++i) {
        CardView& view = c.state.cards[i];
        const auto comparison = compare_card(*c.services.adl, view.card, cards);
        set_compare_status(view, comparison);
        for (std::string& line : compare_log_lines(view, static_cast<int>(i + 1), comparison)) {
            lines.push_back(std::move(line));
        }
    }
    set_log_lines(c.state, lines);
}

// A load the user started: its probation, and the note when the profile
// stays held back for automatic loading.
std::optional<std::string> note_load(WindowContext& c, const CardView& view, const std::vector<GpuCard>& cards) {
    // No assigned file or no ADL means there is nothing to record, which the caller sees as "no
    // note".
    const auto file = assigned_profile(view);
    if (!file || c.services.adl == nullptr) return std::nullopt;
    SafetyNetGuard guard;
    // The card is compared anew here, after the load, so the record rests on what the card holds
    // now and not on what the load reported.
    return guard.loaded(view.card, *file, compare_card(*c.services.adl, view.card, cards));
}

void release_profile_action(WindowContext& c, std::size_t card) {
    if (card >= c.state.cards.size()) return;
    CardView& view = c.state.cards[card];
    // An empty result means that nothing was locked, which is a note for the user and not an
    // error. The refresh at the end then takes the lock text off the card.
    const auto released = release_and_log(view.card);
    set_card_status(view, CardStatus::Note,
                    released ? *released + " – die Überwachung lädt es beim nächsten Durchgang"
                             : std::string("Kein Profil gesperrt"));
    (void)refresh_cards(c);
}

// The tray's hour as the window holds it, as a CSV file the user names.
void save_history_action(WindowContext& c) {
    // Works on the copy of the history held in the window's state; an empty one is reported before
    // the user is asked for a file name.
    const HistoryCopy& history = c.state.readings.history;
    if (!history.has_data || history.samples.empty()) {
        c.host.tell(kNoHistoryText, "Taktwerk – Verlauf speichern", BoxIcon::Information);
        return;
    }
    const auto path = c.host.choose_new_file("Verlauf speichern", {{"CSV-Datei (*.csv)", "*.csv"}}, documents_folder(),
                                             history_csv_file_name(local_now()));
    // A cancelled dialog leaves the log and the state as they were.
    if (!path) return;
    if (const Status written = write_history_csv(*path, history, unix_time_now()); !written) {
        c.host.tell(written.error(), "Taktwerk – Verlauf speichern", BoxIcon::Error);
        set_log_lines(c.state, {written.error()});
        return;
    }
    set_log_lines(c.state,
                  {"Verlauf gespeichert: " + *path + " (" + std::to_string(history.samples.size()) + " Sekunden)"});
}

void take_card_back_action(WindowContext& c, std::size_t card) {
    if (card >= c.state.cards.size()) return;
    CardView& view = c.state.cards[card];
    // The service counts cards from 1, so index 0 is asked for as 1, whereas the bits read in
    // refresh_left_alone count from 0.
    const bool asked = c.services.take_card_back(card + 1);
    // Cleared at once so the window responds to the click; the next refresh_left_alone overwrites
    // it with the tray's own word.
    if (asked) view.left_alone = false;
    set_card_status(
        view, CardStatus::Note,
        asked ? std::string("Die Überwachung lädt das Profil wieder") : std::string("Der Tray läuft nicht"));
}

// Loads the assigned profile onto each card in turn, after one question for all of them. A card
// that fails gets its own status and does not stop the cards after it; cards without a profile
// keep their status.
void apply_action(WindowContext& c) {
    WindowState& s = c.state;
    if (s.cards.empty() || c.services.adl == nullptr) return;
    if (std::ranges::none_of(s.cards, [](const CardView& v) { return v.assigned != 0; })) {
        c.host.tell(kNoProfileAssigned, "Taktwerk", BoxIcon::Information);
        return;
    }
    if (!c.host.ask(apply_question(s.cards), "Taktwerk – Anwenden", BoxIcon::Question)) return;
    // Holds the periodic refresh back until every card is written. There is no return between here
    // and the resume at the end; an early exit added in between would have to resume first.
    c.host.pause_card_refresh();
    for (CardView& view : s.cards) {
        if (view.assigned != 0) set_card_status(view, CardStatus::Loading, "Wird geladen …");
    }
    // The loop below runs without returning to the window, so "Wird geladen …" has to be painted
    // now to be seen at all.
    c.host.show_now();
    std::vector<std::string> lines = {"Anwenden " + format_time_stamp(local_now())};
    const std::vector<GpuCard> cards = card_list(s);
    for (std::size_t i = 0; i < s.cards.size(); ++i) {
        CardView& view = s.cards[i];
        if (view.assigned == 0) continue;
        const ApplyReport report = apply_card(*c.services.adl, view.card, cards);
        set_card_status(view, report.ok ? CardStatus::Done : CardStatus::Failed, outcome_text(report));
        const std::string line = card_name(s, i) + " (SUBSYS " + view.card.subsys + "): " + view.status_text;
        // Logged card by card, so the entries of finished cards are already written if a later one
        // hangs.
        append_to_log(line);
        lines.push_back(line);
        if (report.ok) {
            // The note is the user's to read here, not the log's.
            if (const auto note = note_load(c, view, cards)) lines.push_back("    " + *note);
        }
    }
    lines.emplace_back();
    lines.push_back("Protokoll: " + log_path());
    set_log_lines(s, lines);
    (void)refresh_cards(c);
    // Comes after the explicit refresh, so the cards show their new values before the periodic one
    // takes over again.
    c.host.resume_card_refresh();
}

void toggle_all_details(WindowContext& c) {
    // One closed section is enough to make this an "open all": with one of three open, the other
    // two open; with all three open, all three close.
    const bool expand = !all_sections_expanded(c.state);
    for (std::size_t i = 0; i < c.state.animation.sections.size(); ++i) {
        // toggle_section flips, so sections already in the wanted state must be skipped or they
        // would go the wrong way.
        if (section_expanded(c.state, i) != expand) toggle_section(c.state, i);
    }
    // Saved once after the loop rather than for each section.
    save_ui_state(c.state);
    c.host.start_animation();
}

void toggle_section_action(WindowContext& c, std::size_t section) {
    toggle_section(c.state, section);
    save_ui_state(c.state);
    c.host.start_animation();
}

// Both kinds of drop-down close together. This also lets refresh_cards work again, which returns
// at once while a card's list is open.
void close_lists(WindowState& s) {
    s.overview.open_card_list.reset();
    s.games_page.open_slot.reset();
}

// --- a card's profile ----------------------------------------------------------

// After an assignment: every card's list anew and fresh values.
void reread_after_assignment(WindowContext& c) {
    // The assignment is stored as an index into the folder's list, and a new file can shift it:
    // with a and c listed, c is number 2, and it becomes 3 once b is listed between them. Every
    // card's index must therefore be rebuilt before refresh_cards uses it.
    fill_profiles(c.state);
    (void)refresh_cards(c);
}

// Shows the error at the card and logs it under the card's label; boxes are left to the caller.
void card_error(WindowState& s, std::size_t card, const std::string& error) {
    set_card_status(s.cards[card], CardStatus::Failed, error);
    append_to_log(card_name(s, card) + ": " + error);
}

// Assigns a file picked in a dialog. A cancelled dialog changes nothing; a refused file is
// reported in the card's status, in the log and in a box.
void choose_profile_action(WindowContext& c, std::size_t card) {
    if (card >= c.state.cards.size()) return;
    const std::string title = chooser_title(c.state.cards[card].card, static_cast<int>(card + 1));
    const auto chosen = c.host.choose_file(title, kProfileFilters, documents_folder());
    if (!chosen) return;
    const auto assigned = assign_file(c.state.cards[card].card, *chosen);
    if (!assigned) {
        card_error(c.state, card, assigned.error());
        // The status set by card_error has to be painted before the box stops this function.
        c.host.show_now();
        c.host.tell(assigned.error(), kProfileMismatchTitle, BoxIcon::Warning);
        return;
    }
    // Runs before the status text is set, so the lists and indexes already include the chosen file
    // when the message appears.
    reread_after_assignment(c);
    set_card_status(c.state.cards[card], CardStatus::Note, assigned_status(assigned->file_name, assigned->hints));
}

void profile_entry_action(WindowContext& c, std::size_t card, std::size_t entry) {
    // No choice means the click named no usable entry. A choice without a file is valid and
    // removes the assignment.
    const auto choice = take_list_choice(c.state, card, entry);
    if (!choice) return;
    if (choice->file) {
        if (const auto profile = read_profile(profile_path(*choice->file))) {
            const GpuCard& gpu = c.state.cards[card].card;
            // Compares the device id in the profile with the card's own; a refusal text stops the
            // assignment before anything is stored.
            if (const auto refusal = other_card_refusal(*choice->file, profile->dev_id, gpu.dev)) {
                c.host.show_now();
                c.host.tell(*refusal, "Taktwerk", BoxIcon::Warning);
                // Nothing was stored, so filling from the settings brings back the assignment that
                // was there before the click.
                fill_profiles(c.state);
                return;
            }
        }
    }
    // Reached for a file as well as for "no profile"; in the second case the empty optional is
    // passed on.
    if (const Status set = set_assignment(c.state.cards[card].card, choice->file); !set) {
        card_error(c.state, card, set.error());
        return;
    }
    reread_after_assignment(c);
    set_card_status(c.state.cards[card], CardStatus::Note,
                    choice->file ? "Profil zugeordnet: " + *choice->file : std::string(kNoProfileStatus));
}

// --- the value editor ----------------------------------------------------------

void editor_apply_action(WindowContext& c) {
    WindowState& s = c.state;
    if (!s.overview.editor) return;
    // Card and label are copied before the question, because the editor they come from may be gone
    // when the box closes.
    const std::size_t card = s.overview.editor->card;
    const std::string label = card_name(s, card);
    const std::string question = editor_question(*s.overview.editor, label);
    // An empty question means no row was changed, so neither a box nor a write follows.
    if (question.empty()) return;
    if (!c.host.ask(question, "Taktwerk – Übernehmen", BoxIcon::Question)) return;
    c.host.pause_card_refresh();
    // Starts as an error, which stands if the check below finds the editor closed or moved to
    // another card.
    Result<std::string> result = fail("kein Bearbeiten offen");
    // The box's modal loop may have let the editor close or change cards.
    if (s.overview.editor && s.overview.editor->card == card) {
        const auto editor_card = c.services.editor_card(s.cards[card].card);
        // The raw pointer is borrowed: `editor_card` owns the object and has to live until the
        // call returns. If the card could not be opened, its error text takes the pointer's place
        // and apply_value_editor reports it.
        result = apply_value_editor(*s.overview.editor, profile_path(s.overview.editor->file),
                                    editor_card ? Result<EditorCard*>(editor_card->get()) : fail(editor_card.error()),
                                    local_now());
    }
    CardView& view = s.cards[card];
    if (result) (void)note_load(c, view, card_list(s));  // the edited file is a new content on probation
    set_card_status(view, result ? CardStatus::Done : CardStatus::Failed,
                    result ? "OK – " + *result : "FEHLER – " + result.error());
    const std::string line = "Bearbeiten " + label + ": " + view.status_text;
    append_to_log(line);
    set_log_lines(s, {line});
    if (result) (void)refresh_cards(c);
    // Reached on success and on failure alike, since nothing returns after the pause.
    c.host.resume_card_refresh();
}

void step_editor(WindowState& s, std::size_t row, int direction) {
    if (!s.overview.editor) return;
    // A click on plus or minus also moves the focus, so the arrow keys carry on in the same row.
    // step_row checks the row itself and ignores one that does not exist.
    s.overview.editor->focus = row;
    step_row(*s.overview.editor, row, direction);
}

// --- the processor's profile and the SMART task --------------------------------

bool cpu_hybrid(const WindowState& state) {
    // Without a sample yet the answer is false.
    return state.readings.cpu_sample && state.readings.cpu_sample->hybrid;
}

// Opens the processor editor, or closes it with its unsaved edits if it is open. It is built from
// the stored profile, the active plan's values and the performance mode.
void cpu_edit_action(WindowContext& c) {
    CpuProfileControls& cpu = c.state.overview.cpu_profile;
    if (cpu.editor) {
        cpu.editor.reset();
        return;
    }
    const auto scheme = active_scheme(tools(c));
    // A missing scheme is carried along as an error inside the Result, so make_cpu_editor still
    // gets the stored profile and decides what can be edited.
    const Result<ProcessorValues> plan =
        scheme ? read_processor_values(tools(c), *scheme) : Result<ProcessorValues>(fail(scheme.error()));
    std::optional<std::uint32_t> mode;
    if (const auto overlay = active_overlay(tools(c))) {
        for (std::uint32_t i = 0; i < kPerformanceModes.size(); ++i) {
            // The mode is the position in kPerformanceModes whose GUID matches, compared without
            // regard to case. An overlay that is not in the table, or cannot be read, leaves the
            // mode empty.
            if (equals_ignoring_ascii_case(*overlay, kPerformanceModes[i].overlay_guid)) mode = i;
        }
    }
    cpu.editor = make_cpu_editor(read_cpu_profile(), plan, mode, cpu_hybrid(c.state));
    // No editor came back, so the status says so, and neither scrolling nor animation is started.
    if (!cpu.editor) {
        cpu.status = std::string(kNothingToEdit);
        return;
    }
    reveal_next_panel(c.state);
    c.host.start_animation();
}

void cpu_apply_action(WindowContext& c) {
    // A refusal is recorded in the status line too, so the text of an earlier action does not
    // remain there.
    if (!c.host.ask(kCpuApplyQuestion, kCpuTitle, BoxIcon::Question)) {
        c.state.overview.cpu_profile.status = std::string(kCpuCancelled);
        return;
    }
    c.state.overview.cpu_profile.status = cpu_apply_text(tools(c));
}

void cpu_autostart_action(WindowContext& c) {
    CpuProfileControls& cpu = c.state.overview.cpu_profile;
    // The new state is the opposite of what is stored now, not of what the window last showed.
    // Switching on needs the user's consent, switching off does not.
    const bool on = !cpu_autostart();
    if (on && !c.host.ask(kCpuAutostartQuestion, kCpuTitle, BoxIcon::Question)) {
        cpu.status = std::string(kCpuCancelled);
        return;
    }
    const Status switched = set_cpu_autostart(on);
    // Read back even after a failed write, so the switch shows what is stored.
    cpu.autostart = cpu_autostart();
    if (!switched) {
        cpu.status = switched.error();
    } else {
        cpu.status = on ? "CPU-Profil wird beim Start geladen." : "CPU-Profil wird beim Start nicht mehr geladen.";
    }
}

void cpu_editor_save_action(WindowState& s) {
    CpuProfileControls& cpu = s.overview.cpu_profile;
    if (!cpu.editor) return;
    // The writer is passed in and called by save_cpu_editor. Without a returned text the previous
    // status stays.
    if (auto status = save_cpu_editor(*cpu.editor, write_cpu_profile)) cpu.status = std::move(*status);
}

void smart_task_action(WindowContext& c) {
    if (!c.host.ask(kSmartQuestion, kSmartTitle, BoxIcon::Question)) return;
    const auto result = enable_smart_task(tools(c));
    set_log_lines(c.state, {"SMART: " + (result ? *result : result.error())});
    // Looked up again whatever the result was, since the user may have declined the elevation
    // prompt and the button must match the actual state.
    c.state.readings.smart_task_exists = smart_task_exists(tools(c));
    // The copy is examined just when the task exists, so the renew button cannot appear without a
    // task to renew.
    c.state.readings.smart_copy_outdated = c.state.readings.smart_task_exists && smart_copy_outdated(tools(c));
}

// --- settings ------------------------------------------------------------------

void discard_settings(WindowState& s) {
    load_settings_page(s, load_settings());
    // Set after loading, because load_settings_page clears the status message.
    s.settings_page.status = {"Änderungen verworfen.", StatusMessage::Kind::Neutral};
}

void factory_settings_action(WindowContext& c) {
    if (!c.host.ask(kFactoryQuestion, "Taktwerk – Werkseinstellung", BoxIcon::Question)) return;
    // The store is read after the user's answer and not before: it is written as a whole, so a
    // copy from before the box would undo settings saved in the meantime.
    reset_settings_page(c.state, load_settings(), save_settings);
}

// --- games and programs --------------------------------------------------------

void choose_program_action(WindowContext& c) {
    // While the foreground capture is waiting for a program, the chooser stays closed so the two
    // ways of adding one do not overlap.
    if (capture_running(c.state)) return;
    const auto path = c.host.choose_file("Programm für Spiele & Programme wählen", kProgramFilters, documents_folder());
    if (path) add_program_to_page(c.state, *path, std::nullopt, own_exe_path(c));
}

void add_suggestion_action(WindowContext& c, std::size_t index) {
    // Passed as a callback so that add_suggestion can have the user pick a program in the
    // suggestion's own folder without knowing the window's host.
    const auto choose = [&](const StoreSuggestion& suggestion) {
        return c.host.choose_file(choose_program_title(suggestion.name), kProgramFilters, suggestion.folder);
    };
    add_suggestion(c.state, index, choose, file_exists, own_exe_path(c));
}

void remove_game_action(WindowContext& c, std::size_t index) {
    // The list is empty when the games could not be loaded, and the index comes from a drawn
    // target, so both are checked before the question names the entry.
    if (!c.state.games_page.list || index >= c.state.games_page.list->entries.size()) return;
    if (!c.host.ask(remove_question(c.state.games_page.list->entries[index]), "Taktwerk – Entfernen",
                    BoxIcon::Question))
        return;
    remove_game(c.state, index);
}

void slot_action(WindowState& s, std::size_t entry, std::size_t slot) {
    // Gives the device id a profile file was made for; a file that cannot be read yields none.
    // slot_options gets it to judge the files of the profile folder for this slot.
    const auto device_id_of = [](const std::string& file) -> std::optional<std::string> {
        const auto profile = read_profile(profile_path(file));
        return profile ? std::optional<std::string>(profile->dev_id) : std::nullopt;
    };
    click_slot(s, entry, slot, slot_options(s, slot, list_profile_folder(), device_id_of));
}

void slot_entry_action(WindowContext& c, std::size_t option) {
    // The callback receives title and text in this order while ask wants the text first, so the
    // arguments change places here. The user's answer goes back to choose_slot_option.
    choose_slot_option(c.state, option, [&](const std::string& title, const std::string& text) {
        return c.host.ask(text, title, BoxIcon::Warning);
    });
}

// --- the click table -----------------------------------------------------------

using ClickHandler = void (*)(WindowContext& c, const HitTarget& t);
struct ClickRoute {
    std::uint8_t kind;
    ClickHandler handler;
};

// One row for each kind of target, searched from the top, so a kind listed twice would reach its
// first row alone, and a kind without a row does nothing when clicked. The lambdas capture
// nothing, which lets them convert to plain function pointers and the table be constexpr. `sub`
// carries a direction or page, `index` and `index2` the card, row or entry.
constexpr ClickRoute kClickRoutes[] = {
    // The frame
    {hit_kind::kPage, [](WindowContext& c, const HitTarget& t) { switch_to_page(c, static_cast<Page>(t.sub)); }},
    {hit_kind::kHelp, [](WindowContext& c, const HitTarget&) { show_help(c); }},
    {hit_kind::kRefresh, [](WindowContext& c, const HitTarget&) { refresh_all(c); }},
    {hit_kind::kCompare, [](WindowContext& c, const HitTarget&) { compare_action(c); }},
    {hit_kind::kApply, [](WindowContext& c, const HitTarget&) { apply_action(c); }},
    {hit_kind::kAutostart, [](WindowContext& c, const HitTarget&) { switch_autostart_action(c); }},
    {hit_kind::kAllDetails, [](WindowContext& c, const HitTarget&) { toggle_all_details(c); }},
    {hit_kind::kSection, [](WindowContext& c, const HitTarget& t) { toggle_section_action(c, t.index); }},
    {hit_kind::kListCatcher, [](WindowContext& c, const HitTarget&) { close_lists(c.state); }},
    {hit_kind::kLogHeader,
     [](WindowContext& c, const HitTarget&) { c.state.overview.log.expanded = !c.state.overview.log.expanded; }},
    // A card's profile
    {hit_kind::kChooseProfile, [](WindowContext& c, const HitTarget& t) { choose_profile_action(c, t.index); }},
    {hit_kind::kProfileField, [](WindowContext& c, const HitTarget& t) { toggle_card_list(c.state, t.index); }},
    {hit_kind::kCardProfileEntry,
     [](WindowContext& c, const HitTarget& t) { profile_entry_action(c, t.index, t.index2); }},
    // The value editor
    {hit_kind::kEditValues, [](WindowContext& c, const HitTarget& t) { toggle_value_editor(c, t.index); }},
    {hit_kind::kReleaseProfile, [](WindowContext& c, const HitTarget& t) { release_profile_action(c, t.index); }},
    {hit_kind::kTakeCardBack, [](WindowContext& c, const HitTarget& t) { take_card_back_action(c, t.index); }},
    {hit_kind::kSaveHistory, [](WindowContext& c, const HitTarget&) { save_history_action(c); }},
    {hit_kind::kEditorStep,
     [](WindowContext& c, const HitTarget& t) { step_editor(c.state, t.index, t.sub == 1 ? 1 : -1); }},
    {hit_kind::kEditorFocus,
     [](WindowContext& c, const HitTarget& t) {
         // Keeps the focus on an existing row, as step_row and the painting use it as an index.
         if (c.state.overview.editor) c.state.overview.editor->focus = std::min<std::size_t>(t.index, kEditorRows - 1);
     }},
    {hit_kind::kEditorStepSize,
     [](WindowContext& c, const HitTarget& t) {
         // Three step sizes exist, so the index ends at 2.
         if (c.state.overview.editor) c.state.overview.editor->step_index = std::min<std::size_t>(t.index, 2);
     }},
    {hit_kind::kEditorApply, [](WindowContext& c, const HitTarget&) { editor_apply_action(c); }},
    {hit_kind::kEditorDiscard,
     [](WindowContext& c, const HitTarget&) {
         if (c.state.overview.editor) discard_edits(*c.state.overview.editor);
     }},
    {hit_kind::kEditorToProfile,
     [](WindowContext& c, const HitTarget&) {
         if (c.state.overview.editor) back_to_profile(*c.state.overview.editor);
     }},
    // The processor's profile and the SMART task
    {hit_kind::kCpuCompare,
     [](WindowContext& c, const HitTarget&) {
         c.state.overview.cpu_profile.status = cpu_compare_text(tools(c), cpu_hybrid(c.state));
     }},
    {hit_kind::kCpuCapture,
     [](WindowContext& c, const HitTarget&) { c.state.overview.cpu_profile.status = cpu_capture_text(tools(c)); }},
    {hit_kind::kCpuApply, [](WindowContext& c, const HitTarget&) { cpu_apply_action(c); }},
    {hit_kind::kCpuRestore,
     [](WindowContext& c, const HitTarget&) { c.state.overview.cpu_profile.status = restore_previous_plan(tools(c)); }},
    {hit_kind::kCpuEdit, [](WindowContext& c, const HitTarget&) { cpu_edit_action(c); }},
    {hit_kind::kCpuEditorStep,
     [](WindowContext& c, const HitTarget& t) {
         if (c.state.overview.cpu_profile.editor)
             step_cpu_row(*c.state.overview.cpu_profile.editor, t.index, t.sub == 1);
     }},
    {hit_kind::kCpuEditorSave, [](WindowContext& c, const HitTarget&) { cpu_editor_save_action(c.state); }},
    {hit_kind::kCpuEditorDiscard,
     [](WindowContext& c, const HitTarget&) {
         if (c.state.overview.cpu_profile.editor) discard_cpu_edits(*c.state.overview.cpu_profile.editor);
     }},
    {hit_kind::kCpuAutostart, [](WindowContext& c, const HitTarget&) { cpu_autostart_action(c); }},
    {hit_kind::kSmartTask, [](WindowContext& c, const HitTarget&) { smart_task_action(c); }},
    // Settings
    {hit_kind::kThresholdStep,
     [](WindowContext& c, const HitTarget& t) { step_threshold(c.state, t.index, t.sub == 1); }},
    {hit_kind::kSettingsSave,
     [](WindowContext& c, const HitTarget&) { save_settings_page(c.state, load_settings(), save_settings); }},
    {hit_kind::kSettingsDiscard, [](WindowContext& c, const HitTarget&) { discard_settings(c.state); }},
    {hit_kind::kSettingsFactory, [](WindowContext& c, const HitTarget&) { factory_settings_action(c); }},
    {hit_kind::kPriceClear, [](WindowContext& c, const HitTarget&) { clear_price(c.state); }},
    {hit_kind::kPriceField, [](WindowContext& c, const HitTarget&) { c.state.settings_page.editing_price = true; }},
    {hit_kind::kDiskLimits, [](WindowContext& c, const HitTarget&) { use_disk_limits(c.state); }},
    // Games and programs
    {hit_kind::kAutomaticSwitch, [](WindowContext& c, const HitTarget&) { toggle_automatic(c.state); }},
    {hit_kind::kSuggestions,
     [](WindowContext& c, const HitTarget&) { toggle_suggestions(c.state, c.services.store_suggestions); }},
    {hit_kind::kAddSuggestion, [](WindowContext& c, const HitTarget& t) { add_suggestion_action(c, t.index); }},
    {hit_kind::kChooseProgram, [](WindowContext& c, const HitTarget&) { choose_program_action(c); }},
    {hit_kind::kForegroundProgram,
     [](WindowContext& c, const HitTarget&) { arm_capture(c.state, c.host.monotonic_s()); }},
    {hit_kind::kRemoveGame, [](WindowContext& c, const HitTarget& t) { remove_game_action(c, t.index); }},
    {hit_kind::kGameSlot, [](WindowContext& c, const HitTarget& t) { slot_action(c.state, t.index, t.index2); }},
    {hit_kind::kGameSlotEntry, [](WindowContext& c, const HitTarget& t) { slot_entry_action(c, t.index); }},
};

}  // namespace

// Wraps the card found through ADLX in the interface the editor works with. The caller owns the
// result and thereby the connection; a failed search passes its error text on.
Result<std::unique_ptr<EditorCard>> adlx_editor_card(const GpuCard& card) {
    auto found = find_editor_card(card);
    if (!found) return fail(found.error());
    return std::unique_ptr<EditorCard>(std::make_unique<AdlxEditorCard>(std::move(*found)));
}

// Runs the one handler that belongs to the target's kind.
void click(WindowContext& context, const HitTarget& target) {
    // Handlers open modal boxes whose message loop can deliver another click. It is dropped here,
    // so no second handler changes the state under the first.
    if (context.busy) return;
    // A click anywhere but in the price field ends the typing. This stands before the lookup, so
    // it also holds for kinds without a route.
    if (target.kind != hit_kind::kPriceField) context.state.settings_page.editing_price = false;
    const auto route = std::ranges::find(kClickRoutes, target.kind, &ClickRoute::kind);
    if (route == std::end(kClickRoutes)) return;
    context.busy = true;
    route->handler(context, target);
    context.busy = false;
}

// Built from the table itself, so the list cannot drift away from what click really handles.
std::vector<std::uint8_t> handled_hit_kinds() {
    std::vector<std::uint8_t> kinds;
    for (const ClickRoute& route : kClickRoutes) kinds.push_back(route.kind);
    return kinds;
}

// Returns true when the key was used; false lets the caller treat it otherwise. Escape counts just
// while a drop-down is open, the arrows and Tab just while the value editor is.
bool press_key(WindowState& s, WindowKey key) {
    switch (key) {
        case WindowKey::Escape:
            if (!s.overview.open_card_list && !s.games_page.open_slot) return false;
            close_lists(s);
            return true;
        case WindowKey::PageUp:
        case WindowKey::PageDown:
        case WindowKey::End:
        case WindowKey::Home:
            stop_reveal(s);  // the user's own scrolling wins over a glide
            if (key == WindowKey::PageUp || key == WindowKey::PageDown) {
                scroll_by(s, key == WindowKey::PageUp ? -kPageStep : kPageStep);
            } else {
                scroll_to(s, key == WindowKey::Home ? 0 : max_scroll(s));
            }
            return true;
        case WindowKey::Up:
        case WindowKey::Down:
            if (!s.overview.editor) return false;
            step_row(*s.overview.editor, s.overview.editor->focus, key == WindowKey::Up ? 1 : -1);
            return true;
        case WindowKey::Tab:
        case WindowKey::BackTab:
            if (!s.overview.editor) return false;
            // Going back adds one less than the row count, as an unsigned index must not drop
            // below 0: with 15 rows, row 0 goes to (0 + 14) % 15 = 14, and Tab from 14 returns to
            // 0.
            s.overview.editor->focus =
                (s.overview.editor->focus + (key == WindowKey::BackTab ? kEditorRows - 1 : 1)) % kEditorRows;
            return true;
    }
    return false;
}

// Takes characters for the price field and refuses them while it is not being edited.
bool type_char(WindowState& state, char32_t ch) {
    if (!state.settings_page.editing_price) return false;
    switch (price_char(state, ch)) {
        case PriceKey::Refused: return false;
        // Leaves the switch at once, so the message that saving has set remains visible.
        case PriceKey::Commit: save_settings_page(state, load_settings(), save_settings); break;
        // Ends the typing and goes on into the next case, which clears the status for both.
        case PriceKey::Cancel: state.settings_page.editing_price = false; [[fallthrough]];
        case PriceKey::Taken: state.settings_page.status = {}; break;
    }
    return true;
}

// Fills what the window shows before the first refresh of its cards. Each part stands alone, so a
// failed read of the games leaves its message on that page and the rest is still filled.
void read_start_state(WindowState& state, const SystemTools& tools) {
    state.overview.cpu_profile.autostart = cpu_autostart();
    state.readings.smart_task_exists = smart_task_exists(tools);
    state.readings.smart_copy_outdated = state.readings.smart_task_exists && smart_copy_outdated(tools);
    (void)refresh_electricity(state);
    if (auto games = load_games()) {
        state.games_page.list = std::move(*games);
    } else {
        state.games_page.message = games.error();
    }
    state.header.autostart = autostart_state(tools);
}

// Gives every card the folder's file list and the position of its assigned file, counted from 1,
// with 0 for none. With a.xml and b.xml in the folder and B.XML stored, the match ignores case and
// the card gets 2. A stored file that is no longer in the folder gives 0.
void fill_profiles(WindowState& state) {
    const std::vector<std::string> files = list_profile_folder();
    const SettingsStore store = load_settings();
    const std::vector<GpuCard> cards = card_list(state);
    for (CardView& view : state.cards) {
        view.profiles = files;
        // Reset first, so a card whose assignment was removed does not keep its old index.
        view.assigned = 0;
        if (const auto file = profile_of_card(view.card, cards, store)) {
            const auto found =
                std::ranges::find_if(files, [&](const std::string& f) { return equals_ignoring_ascii_case(f, *file); });
            if (found != files.end()) view.assigned = static_cast<std::size_t>(found - files.begin()) + 1;
        }
    }
}

void read_thresholds_and_price(WindowState& state, const SettingsStore& store) {
    state.readings.thresholds = load_thresholds(store);
    state.header.price_per_kwh = electricity_price(store);
}

// Takes over the counters and tells whether the display has to change.
bool refresh_electricity(WindowState& state) {
    auto figures = electricity_figures(load_counters());
    // The first test settles the case that just one side has figures. If it finds no difference
    // and `figures` is set, the old ones are set as well, so they can be compared without touching
    // an empty optional.
    const bool changed = figures.has_value() != state.header.electricity.has_value() ||
                         (figures && (figures->today_kwh != state.header.electricity->today_kwh ||
                                      figures->month_kwh != state.header.electricity->month_kwh ||
                                      figures->time != state.header.electricity->time));
    state.header.electricity = std::move(figures);
    return changed;
}

namespace {

// Locks and driver restarts as the tray recorded them.
bool refresh_safety_net(WindowState& s) {
    // A mock state keeps the values it was given instead of reading the real files.
    if (s.mock) return false;
    const SafetyNet net = load_safety_net();
    const LocalTime today = local_now();
    bool changed = false;
    for (CardView& view : s.cards) {
        std::optional<std::string> lock;
        if (const auto file = assigned_profile(view)) {
            // Without a record `lock` stays empty, and storing it below removes a lock that has
            // since been released.
            if (const ContentRecord* content = held_back(net, view.card, *file)) {
                lock = content->profile_file + ": " + lock_reason(*content);
            }
        }
        auto restarts = restart_summary(net, card_key(view.card), today);
        // Compared before the moves, which would leave nothing to compare. Both texts are stored
        // below even when `changed` was already true.
        changed = changed || lock != view.lock || restarts != view.restarts;
        view.lock = std::move(lock);
        view.restarts = std::move(restarts);
    }
    return changed;
}

}  // namespace

// The cards the tray leaves alone, as it last said.
bool refresh_left_alone(WindowContext& context) {
    if (context.state.mock) return false;
    const std::uint32_t left_alone = context.services.cards_left_alone();
    bool changed = false;
    for (std::size_t i = 0; i < context.state.cards.size(); ++i) {
        // Card i is bit i, so a value of 5 marks the cards 0 and 2. A shift by 32 or more is
        // undefined for this type, hence the bound; a card past it counts as not left alone.
        const bool now = i < 32 && (left_alone & (std::uint32_t{1} << i)) != 0;
        changed = changed || now != context.state.cards[i].left_alone;
        context.state.cards[i].left_alone = now;
    }
    return changed;
}

// Reads sensors, tuning, locks and the electricity figures and returns true when something shown
// has changed. Without ADL the cards' own values are skipped, while the rest is still updated.
bool refresh_cards(WindowContext& context) {
    WindowState& s = context.state;
    // An open list must not change under the pointer, so the whole refresh is skipped and the next
    // one catches up.
    if (s.overview.open_card_list) return false;
    bool changed = refresh_electricity(s);
    if (const AdlLibrary* adl = context.services.adl) {
        for (CardView& view : s.cards) {
            const GpuSensors sensors = read_sensors(*adl, view.card.adapter_index);
            const Result<CardTuning> tuning = read_tuning(*adl, view.card);
            std::optional<TuningValues> values;
            if (tuning) values = tuning->values;
            // The same line shows either the settings or the reason why they could not be read; in
            // the second case `values` stays empty.
            const std::string settings = tuning ? settings_summary(tuning->limits, tuning->values) : tuning.error();
            changed = settings != view.settings_text || changed;
            view.settings_text = settings;
            // The call stands to the left of || on purpose: written the other way round, it would
            // be skipped as soon as `changed` is true, and the card would keep old values. The
            // same order is used for the two calls after the loop.
            changed = update_card(view, sensors, std::move(values), card_profile_status(view, tuning)) || changed;
        }
    }
    changed = refresh_safety_net(s) || changed;
    changed = refresh_left_alone(context) || changed;
    // Follows once all readings are in, with the gauges after it, so both work on this round's
    // values.
    update_hotspot_levels(s);
    follow_readings(context);
    s.now = local_now();
    return changed;
}

// Starts the animation just when update_gauges reports that something has to move.
void follow_readings(WindowContext& context) {
    if (update_gauges(context.state)) context.host.start_animation();
}

void save_ui_state(WindowState& state) {
    if (state.mock) return;
    // The previously saved state goes in together with the current one, and the result is kept, so
    // the next save builds on it.
    state.ui_state = ui_state_to_save(state.ui_state, state);
    save_window_state(state.ui_state);
}

// Opens the editor for a card, or closes it when it already belongs to that card; unsaved edits
// are then dropped without a question. There is one editor for the window, so opening it for a
// second card replaces the first.
void toggle_value_editor(WindowContext& c, std::size_t card) {
    WindowState& s = c.state;
    if (card >= s.cards.size()) return;
    if (s.overview.editor && s.overview.editor->card == card) {
        s.overview.editor.reset();
        return;
    }
    const CardView& view = s.cards[card];
    // `assigned` counts from 1, so both 0 and a number past the end of the list mean that there is
    // no file to edit.
    if (view.assigned == 0 || view.assigned > view.profiles.size()) {
        c.host.tell(kEditorNeedsProfile, kEditorTitle, BoxIcon::Information);
        return;
    }
    const std::string file = view.profiles[view.assigned - 1];
    // A card that cannot be opened or read is no error here: the value stays empty and
    // open_value_editor starts from the profile's numbers.
    std::optional<Werte> on_card;
    if (const auto editor_card = c.services.editor_card(view.card)) {
        if (auto read = (*editor_card)->read()) on_card = *read;
    }
    // Stays empty without ADL or after a failed read; the rows then keep their built-in ranges.
    std::optional<TuningLimits> limits;
    if (c.services.adl != nullptr) {
        if (auto tuning = read_tuning(*c.services.adl, view.card)) limits = tuning->limits;
    }
    auto editor = open_value_editor(card, file, read_profile(profile_path(file)), on_card, limits);
    // Returns before the state is touched, so an editor open for another card survives the
    // failure.
    if (!editor) {
        c.host.tell(editor.error(), kEditorTitle, BoxIcon::Warning);
        return;
    }
    s.overview.editor = std::move(*editor);
    close_lists(s);
    // A card's section has the same index as the card. It is opened if necessary, because the
    // editor's panel belongs to the card's row, and the view then scrolls to it.
    if (!section_expanded(s, card)) toggle_section(s, card);
    reveal_next_panel(s);
    save_ui_state(s);
    c.host.start_animation();
}

}  // namespace tw
