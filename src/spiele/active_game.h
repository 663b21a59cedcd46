#pragma once
// "spiel-aktiv.txt": the game the tray switched to, for the window to show,
// and the window's side of adding programs to the list.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adl/gpu_cards.h"
#include "base/settings_store.h"
#include "spiele/games_list.h"

namespace tw {

struct ActiveGame {
    std::string name;
    std::string path;              // lower case
    std::uint32_t process_id = 0;  // of the tray that wrote the file

    bool operator==(const ActiveGame&) const = default;
};

// Three lines: name, lower-case path, process id; empty without an entry.
std::string active_game_text(const GameEntry* entry, std::uint32_t process_id);
// Errors are ignored: the file only informs the window.
void write_active_game(const GameEntry* entry, std::uint32_t process_id);

// Missing lines read as empty; an invalid process id as 0; none when the
// first line is empty.
std::optional<ActiveGame> parse_active_game(std::string_view text);

// The full image path of a process, none when it cannot be read.
using ImagePathOf = std::function<std::optional<std::string>(std::uint32_t process_id)>;

// Only while the tray that wrote the file still runs: a stale file whose
// process id now belongs to another program counts as no game.
std::optional<ActiveGame> read_active_game(const ImagePathOf& image_path_of);

struct AddedProgram {
    std::optional<GamesList> games;  // the list as written, when added
    std::string status;
};

// Adds a program with card 1's base profile in slot 1 and saves the list.
// `own_exe_path` is this program's executable, which must not be listed.
AddedProgram add_program(const std::string& path, const std::optional<std::string>& name,
                         const std::string& own_exe_path, const std::vector<GpuCard>& cards,
                         const SettingsStore& settings);

}  // namespace tw
