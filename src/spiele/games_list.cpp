/*
 * Reads, writes and searches the games list in "spiele.json". Loading is strict about the document
 * and lenient about its contents: text that is not JSON is an error, while an unusable entry is
 * dropped and an unusable field falls back to a default. Saving goes through a temporary file that
 * then replaces the list. Entries are identified by their lower-cased path, so lookups and the
 * duplicate check both go through game_key.
 */
#include "spiele/games_list.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "spiele/lower_case.h"

namespace tw {
namespace {

using nlohmann::json;

constexpr const char* kGamesFile = "spiele.json";

// Entries are written by Windows programs: both separators count.
std::string_view last_path_part(std::string_view path) {
    // "C:\Spiele/foo.exe" gives "foo.exe"; a path ending in a separator gives an empty name.
    const std::size_t pos = path.find_last_of("\\/");
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::optional<std::string> slot_profile(const json& value) {
    if (!value.is_string()) return std::nullopt;
    auto text = value.get<std::string>();
    // An empty name counts like null, so game_plan skips the slot.
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::int32_t> slot_bus(const json& value) {
    // The library keeps non-negative numbers as unsigned. Read as int64, 18446744073709551615
    // would wrap to -1 and pass the range check below, so this case comes first.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    // Floating-point values such as 7.0 end here as no bus.
    if (!value.is_number_integer()) return std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

// Only the first three elements count; shorter arrays leave the rest none.
template <class T, class Read>
void read_slots(const json& object, const char* key, std::array<std::optional<T>, kGameSlots>& slots, Read read) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return;
    // A rejected element leaves its own slot empty and does not shift the others: ["a", 5, "b"]
    // gives "a", none, "b".
    for (std::size_t i = 0; i < kGameSlots && i < found->size(); ++i) slots[i] = read((*found)[i]);
}

std::optional<GameEntry> read_entry(const json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto path = object.find("pfad");
    // The path is the one required field. Trimming serves only this test; the stored path keeps
    // its spaces.
    if (path == object.end() || !path->is_string() || trim(path->get_ref<const std::string&>()).empty()) {
        return std::nullopt;
    }
    GameEntry entry;
    entry.path = path->get<std::string>();
    const auto name = object.find("name");
    const bool has_name =
        name != object.end() && name->is_string() && !trim(name->get_ref<const std::string&>()).empty();
    entry.name = has_name ? name->get<std::string>() : name_from_path(entry.path);
    read_slots(object, "gpu", entry.gpu, slot_profile);
    read_slots(object, "bus", entry.bus, slot_bus);
    const auto confirmed = object.find("schutz_bestaetigt");
    // Only a literal true confirms; 1 or "true" does not, and game_plan then leaves the AI card
    // alone.
    entry.schutz_bestaetigt = confirmed != object.end() && confirmed->is_boolean() && confirmed->get<bool>();
    return entry;
}

template <class T>
json slots_json(const std::array<std::optional<T>, kGameSlots>& slots) {
    json array = json::array();
    // Empty slots are written as null, so the later ones keep their positions when read back.
    for (const auto& slot : slots) array.push_back(slot ? json(*slot) : json(nullptr));
    return array;
}

json entry_json(const GameEntry& entry) {
    // Pairs that begin with a string make the library build an object. These five keys are the
    // ones read_entry looks for; other keys in the file do not survive a load and save.
    return {{"bus", slots_json(entry.bus)},
            {"gpu", slots_json(entry.gpu)},
            {"name", entry.name},
            {"pfad", entry.path},
            {"schutz_bestaetigt", entry.schutz_bestaetigt}};
}

}  // namespace

std::string game_key(std::string_view path) {
    return lower_case(path);
}

std::string exe_name_of(std::string_view path) {
    return lower_case(last_path_part(path));
}

std::string name_from_path(std::string_view path) {
    const std::string_view name = last_path_part(path);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "foo.bar.exe" gives "foo.bar", while ".exe" stays whole
    // instead of becoming empty.
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

Result<GamesList> parse_games(std::string_view json_text) {
    json document;
    try {
        document = json::parse(json_text);
    } catch (const json::exception& error) {
        return fail(error.what());
    }
    GamesList games;
    // Valid JSON of another kind, such as an array, counts as an empty list and not as an error.
    if (!document.is_object()) return games;
    const auto automatic = document.find("automatisch");
    // Automatic switching is off only for a literal false; a missing key or the string "false"
    // leaves it on.
    games.automatic = !(automatic != document.end() && automatic->is_boolean() && !automatic->get<bool>());
    const auto entries = document.find("eintraege");
    if (entries == document.end() || !entries->is_array()) return games;
    for (const json& element : *entries) {
        if (auto entry = read_entry(element)) games.entries.push_back(std::move(*entry));
    }
    return games;
}

std::string serialize_games(const GamesList& games) {
    json entries = json::array();
    for (const GameEntry& entry : games.entries) entries.push_back(entry_json(entry));
    const json document{{"automatisch", games.automatic}, {"eintraege", std::move(entries)}};
    // By default dump throws on invalid UTF-8; `replace` writes a substitute character instead, so
    // one odd name does not block saving.
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

Result<GamesList> load_games() {
    const std::string path = app_paths::data_file(kGamesFile);
    // A missing file is the normal first start, while an unreadable one is an error, so that
    // callers do not save an empty list over it.
    if (!file_exists(path)) return GamesList{};
    const auto text = read_file(path);
    if (!text) return fail("spiele.json nicht lesbar: " + text.error());
    auto games = parse_games(*text);
    if (!games) return fail("spiele.json nicht lesbar: " + games.error());
    return games;
}

Status save_games(const GamesList& games) {
    const std::string path = app_paths::data_file(kGamesFile);
    if (auto folder = create_folders(parent_path(path)); !folder) return folder;
    // The old list stays in place until the new one is completely written and flushed.
    const std::string fresh = temporary_path(path);
    if (auto written = write_file_flushed(fresh, serialize_games(games)); !written) {
        (void)remove_file(fresh);  // no half-written leftover beside the list
        return fail("Schreiben fehlgeschlagen: " + written.error());
    }
    // move_file_over deletes the ".neu" file when the move fails.
    if (auto moved = move_file_over(fresh, path); !moved) return fail("Ersetzen fehlgeschlagen: " + moved.error());
    return {};
}

// `key` must already come from game_key, since only the listed path is lowered here. The pointer
// is valid only until the entries change.
const GameEntry* find_entry(const GamesList& games, std::string_view key) {
    for (const GameEntry& entry : games.entries) {
        if (game_key(entry.path) == key) return &entry;
    }
    return nullptr;
}

Status add_entry(GamesList& games, GameEntry entry) {
    if (entry.path.empty()) return fail("Kein Programm gewählt");
    const std::string key = game_key(entry.path);
    for (const GameEntry& listed : games.entries) {
        // Duplicates are judged by path alone; two entries may share a name.
        if (game_key(listed.path) == key) return fail("„" + entry.name + "“ steht schon in der Liste");
    }
    games.entries.push_back(std::move(entry));
    return {};
}

// `position` counts from 0: 2 with bus 7 gives "GPU-3 (Bus 7)".
std::string ai_text(std::size_t position, std::optional<std::int32_t> bus) {
    const std::string bus_part = bus ? " (Bus " + std::to_string(*bus) + ")" : "";
    return "GPU-" + std::to_string(position + 1) + bus_part + " läuft KI – ein Profilwechsel kann das Modell stören.";
}

}  // namespace tw
