#pragma once
// Suggestions for the games list, read from what the Steam client and the Epic
// Games Launcher have installed. Reading only: nothing in the stores' files or
// in the games list changes. Paths are Windows paths ("\") on every build, so
// the scan runs the same natively over a test's stand-in files.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::string_view kSteam = "Steam";
inline constexpr std::string_view kEpic = "Epic";

struct StoreSuggestion {
    std::string name;                // as the store records it
    std::string folder;              // installation folder
    std::optional<std::string> exe;  // Steam manifests name none; Epic's do
    std::string_view source;         // kSteam or kEpic

    bool operator==(const StoreSuggestion&) const = default;
};

// Texts of the suggestion list on the games page.
inline constexpr std::string_view kSuggestionsHeader = "Vorschläge aus Steam und Epic (nur gelesen)";
inline constexpr std::string_view kNoSuggestions = "Keine Steam- oder Epic-Bibliothek mit Spielen gefunden.";
inline constexpr std::string_view kAddSuggestionButton = "Hinzufügen";
// Status line after a scan.
std::string suggestions_summary(std::size_t count);
// First line of a suggestion's row: "{name} · {source}".
std::string suggestion_label(const StoreSuggestion& suggestion);
// Title of the file dialog that picks a Steam game's program.
std::string choose_program_title(std::string_view name);
// Status when an Epic game's program is gone.
std::string launcher_missing_text(std::string_view exe);

struct VdfPair {
    std::string key;
    std::string value;

    bool operator==(const VdfPair&) const = default;
};

// Steam's KeyValues text read line by line, ignoring the nesting: every line
// with exactly two quoted strings is one pair.
std::vector<VdfPair> read_vdf_pairs(std::string_view text);

// Same folder: components compared one by one ("\" and "/" both separate,
// empty and "." components dropped), the drive letter without regard to case.
bool same_store_path(std::string_view a, std::string_view b);
// "{folder}\{name}", without doubling a separator at the end of the folder.
std::string join_store_path(std::string_view folder, std::string_view name);
// The program of an Epic game, with "\" throughout so that it meets the path
// that game detection reads from the running process. An absolute launch
// path replaces the folder.
std::string epic_program_path(std::string_view install_location, std::string_view launch_executable);
// The Steam folder from the registry's "SteamPath": trimmed, "/" turned into
// "\"; nothing when it is empty.
std::optional<std::string> steam_folder_from_registry(std::string_view value);

// What the scan needs from the system.
class StoreFiles {
public:
    virtual ~StoreFiles() = default;
    // HKCU\Software\Valve\Steam "SteamPath" as stored; nothing when absent.
    virtual std::optional<std::string> steam_path_value() const = 0;
    virtual std::optional<std::string> environment(const char* name) const = 0;
    // True when the path's attributes can be read (file or folder).
    virtual bool exists(const std::string& path) const = 0;
    // Names of the files in the folder in listing order; empty when unreadable.
    virtual std::vector<std::string> list_files(const std::string& folder) const = 0;
    virtual std::optional<std::string> read(const std::string& path) const = 0;
};

// Lower-casing used for the sort order.
using LowerCase = std::function<std::string(std::string_view)>;

// Stable sort by the lower-cased name in byte order of its UTF-8 text.
void sort_suggestions(std::vector<StoreSuggestion>& suggestions, const LowerCase& lower);

// Steam games of every library, then Epic games, sorted. Never fails: a source
// that cannot be read contributes nothing.
std::vector<StoreSuggestion> scan_store_suggestions(const StoreFiles& files, const LowerCase& lower);

// The parts of the scan, for tests and the fuzz targets.
std::vector<std::string> steam_libraries(const StoreFiles& files, const std::string& steam_folder);
std::optional<StoreSuggestion> read_steam_manifest(std::string_view text, std::string_view library);
std::optional<StoreSuggestion> read_epic_manifest(std::string_view text);

}  // namespace tw
