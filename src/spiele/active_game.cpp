/*
 * Passes the running game between processes through a small text file and adds programs to the
 * games list. Writing replaces the file as a whole; reading parses it and then accepts it only if
 * the stored process id belongs to an executable with "taktwerk" in its name. Adding a program
 * leaves that file alone: it loads the list, appends the entry, saves it and reports the outcome
 * as status text.
 */
#include "spiele/active_game.h"

#include <charconv>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "profil/assignment.h"

namespace tw {
namespace {

constexpr const char* kActiveGameFile = "spiel-aktiv.txt";

// The digits must fill the whole line: "12x", an empty line and 4294967296 (one too large) all
// give 0.
std::uint32_t parse_process_id(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string added_status(const std::string& name, const std::optional<std::string>& profile) {
    if (!profile) return "Hinzugefügt: " + name + " – GPU-1 hat kein zugeordnetes Profil, alle GPUs unverändert.";
    return "Hinzugefügt: " + name + " – GPU-1 startet mit ihrem Grundprofil " + *profile +
           ". Spielprofil im Feld „GPU-1“ wählen; GPU-2 und GPU-3 unverändert.";
}

}  // namespace

std::string active_game_text(const GameEntry* entry, std::uint32_t process_id) {
    if (!entry) return {};
    return entry->name + "\n" + game_key(entry->path) + "\n" + std::to_string(process_id);
}

void write_active_game(const GameEntry* entry, std::uint32_t process_id) {
    const std::string path = app_paths::data_file(kActiveGameFile);
    // Without an entry the file is still written, but empty, which parse_active_game reads as no
    // game.
    if (!create_folders(parent_path(path))) return;
    (void)write_file_atomic(path, active_game_text(entry, process_id));
}

std::optional<ActiveGame> parse_active_game(std::string_view text) {
    const auto lines = split_lines(text);
    const auto line = [&](std::size_t i) { return i < lines.size() ? std::string(lines[i]) : std::string(); };
    ActiveGame game{line(0), line(1), parse_process_id(line(2))};
    if (game.name.empty()) return std::nullopt;
    return game;
}

std::optional<ActiveGame> read_active_game(const ImagePathOf& image_path_of) {
    const auto text = read_file(app_paths::data_file(kActiveGameFile));
    if (!text) return std::nullopt;
    auto game = parse_active_game(*text);
    if (!game) return std::nullopt;
    const auto image = image_path_of(game->process_id);
    // Only the file name is searched, so a folder called "taktwerk" does not make another program
    // match.
    if (!image || exe_name_of(*image).find("taktwerk") == std::string::npos) return std::nullopt;
    return game;
}

AddedProgram add_program(const std::string& path, const std::optional<std::string>& name,
                         const std::string& own_exe_path, const std::vector<GpuCard>& cards,
                         const SettingsStore& settings) {
    if (game_key(path) == game_key(own_exe_path)) {
        return {std::nullopt, "Der Taktwerk selbst kann nicht als Spiel eingetragen werden."};
    }
    GameEntry entry;
    entry.name = name ? *name : name_from_path(path);
    entry.path = path;
    std::optional<std::string> profile;
    if (!cards.empty()) {
        profile = profile_of_card(cards.front(), cards, settings);
        entry.gpu[0] = profile;
        // The bus is stored even when the card has no profile; game_plan later finds the card by
        // it, whatever its position then is.
        entry.bus[0] = cards.front().bus;
    }
    auto games = load_games();
    // The first failure skips the steps after it, so a list that could not be read is not
    // overwritten by one holding just this entry.
    Status saved = games ? add_entry(*games, entry) : fail(games.error());
    if (saved) saved = save_games(*games);
    if (!saved) return {std::nullopt, "Nicht hinzugefügt: " + saved.error()};
    return {std::move(*games), added_status(entry.name, profile)};
}

}  // namespace tw
