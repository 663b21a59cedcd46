#pragma once
// The page "Spiele & Programme": the games list with its GPU slots, edited
// through "spiele.json" (the tray picks every change up by itself; the page
// never applies a profile).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/window_state.h"
#include "malen/painter.h"

namespace tw {

inline constexpr double kCaptureDelayS = 5;

bool capture_running(const WindowState& state);
// "Vordergrund-Programm hinzufügen": arms the countdown unless one runs.
void arm_capture(WindowState& state, double now_s);
// Timer 5: counts the shown seconds down; true (and disarmed) once they ran out.
bool capture_due(WindowState& state, double now_s);
// The program found in the foreground (none when there was none) goes to
// the list; the outcome becomes the page's message.
void finish_capture(WindowState& state, const std::optional<std::string>& foreground_path,
                    const std::string& own_exe_path);

// Adds a chosen program (file dialog, foreground, suggestion) and keeps the
// written list.
void add_program_to_page(WindowState& state, const std::string& path, const std::optional<std::string>& name,
                         const std::string& own_exe_path);

void toggle_automatic(WindowState& state);

// "Vorschläge Steam/Epic": scans and shows the list, or hides it again.
using SuggestionScan = std::function<std::vector<StoreSuggestion>()>;
void toggle_suggestions(WindowState& state, const SuggestionScan& scan);
// "Hinzufügen": an Epic game adds its program when it still exists; a Steam
// game names none, so `choose_program` asks the user (none: cancelled).
using ChooseProgram = std::function<std::optional<std::string>(const StoreSuggestion& suggestion)>;
using PathExists = std::function<bool(const std::string& path)>;
void add_suggestion(WindowState& state, std::size_t index, const ChooseProgram& choose_program,
                    const PathExists& exists, const std::string& own_exe_path);

// "„{name}“ aus der Liste nehmen? …" for the box before removing.
std::string remove_question(const GameEntry& entry);
void remove_game(WindowState& state, std::size_t entry);

// The profile files a slot may load: those exported from the card model at
// the slot's position. `device_id_of` reads a file's device id (none when it
// does not read as a profile).
using DeviceIdOf = std::function<std::optional<std::string>(const std::string& file)>;
std::vector<std::string> slot_options(const WindowState& state, std::size_t slot, const std::vector<std::string>& files,
                                      const DeviceIdOf& device_id_of);
// Opens the slot's list with these options, or closes it when it is open.
void click_slot(WindowState& state, std::size_t entry, std::size_t slot, std::vector<std::string> options);

// The yes/no question before a change of the AI card's slot; true means go on.
using ConfirmAiChange = std::function<bool(const std::string& title, const std::string& text)>;
void choose_slot_option(WindowState& state, std::size_t option, const ConfirmAiChange& confirm);

// Timer 5's reading of the files: the active game and the list as another
// window or the tray left them. True when anything shown changed.
bool take_games_files(WindowState& state, std::optional<ActiveGame> active, const Result<GamesList>& games);

// The page's content from `y`; returns its height. An open slot records its
// box as the anchor of its list.
float paint_games_page(Painter& painter, WindowState& state, float y, float panel_w);
// The open slot's list, drawn on top of everything by the frame.
void paint_slot_list(Painter& painter, const WindowState& state);

}  // namespace tw
