/*
 * Collects installed games from the manifests of Steam and Epic and returns them as one sorted
 * list. For Steam the way leads from the client's folder to its libraries and then to each
 * library's manifests; for Epic it leads from ProgramData to one manifest folder. All system
 * access goes through StoreFiles, while the parsing and path functions work on plain text. A
 * manifest that is unreadable or lacks a needed value is skipped and the scan goes on with the
 * next.
 */
#include "spiele/store_suggestions.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace tw {
namespace {

constexpr std::string_view kDefaultSteamFolder = "C:\\Program Files (x86)\\Steam";
constexpr std::string_view kManifestPrefix = "appmanifest_";
constexpr std::string_view kManifestSuffix = ".acf";

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_drive(std::string_view part) {
    return part.size() == 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// The parts are views into path, which must outlive them. "D:\a\\.\b/" gives "D:", "a" and "b".
std::vector<std::string_view> path_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end, which acts as a last separator and so closes the final part.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i])) continue;
        const std::string_view part = path.substr(start, i - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = i + 1;
    }
    return parts;
}

std::string backslashes(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

// Files are read as UTF-8; anything else counts as unreadable.
std::optional<std::string> read_text(const StoreFiles& files, const std::string& path) {
    auto text = files.read(path);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return text;
}

// The value of the first pair whose key matches, ASCII case ignored.
const std::string* find_value(const std::vector<VdfPair>& pairs, std::string_view key) {
    // Nesting is already lost in the pairs, so a key that occurs again in an inner block is
    // decided by the order in the file. The pointer is valid only as long as the vector is
    // unchanged.
    for (const VdfPair& pair : pairs) {
        if (equals_ignoring_ascii_case(pair.key, key)) return &pair.value;
    }
    return nullptr;
}

// The strings of one line; a string still open at its end is dropped.
std::vector<std::string> quoted_strings(std::string_view line) {
    std::vector<std::string> strings;
    std::string current;
    bool inside = false;
    // A line holding "path" and "D:\\Spiele" in quotes gives the strings path and D:\Spiele.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!inside) {
            if (c == '"') inside = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            // The character after a backslash is taken as it stands, so an escaped quote does not
            // end the string and a doubled backslash becomes one.
            current += line[++i];
        } else if (c == '"') {
            strings.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied before the next one
            // starts.
            current.clear();
            inside = false;
        } else if (c != '\\') {
            current += c;
        }
    }
    return strings;
}

std::optional<std::string> steam_folder(const StoreFiles& files) {
    if (const auto value = files.steam_path_value()) {
        // The registry may still name a folder that is gone; the default folder gets its chance
        // then.
        if (auto folder = steam_folder_from_registry(*value); folder && files.exists(*folder)) {
            return folder;
        }
    }
    if (files.exists(std::string(kDefaultSteamFolder))) return std::string(kDefaultSteamFolder);
    return std::nullopt;
}

bool is_steam_manifest(std::string_view file) {
    return file.size() >= kManifestPrefix.size() + kManifestSuffix.size() && file.starts_with(kManifestPrefix) &&
           file.ends_with(kManifestSuffix);
}

bool is_epic_manifest(std::string_view file) {
    const std::size_t dot = file.rfind('.');
    // A dot in first place does not count, so a file named just ".item" is left out.
    return dot != std::string_view::npos && dot > 0 && equals_ignoring_ascii_case(file.substr(dot + 1), "item");
}

void add_steam_games(const StoreFiles& files, std::vector<StoreSuggestion>& suggestions) {
    const auto folder = steam_folder(files);
    if (!folder) return;
    for (const std::string& library : steam_libraries(files, *folder)) {
        const std::string apps = join_store_path(library, "steamapps");
        for (const std::string& file : files.list_files(apps)) {
            if (!is_steam_manifest(file)) continue;
            const auto text = read_text(files, join_store_path(apps, file));
            if (!text) continue;
            if (auto game = read_steam_manifest(*text, library)) suggestions.push_back(std::move(*game));
        }
    }
}

void add_epic_games(const StoreFiles& files, std::vector<StoreSuggestion>& suggestions) {
    const auto data = files.environment("ProgramData");
    // An empty value would point at the root of the current drive.
    if (!data || data->empty()) return;
    std::string manifests = *data;
    // With ProgramData at C:\ProgramData this ends at
    // C:\ProgramData\Epic\EpicGamesLauncher\Data\Manifests.
    for (const char* part : {"Epic", "EpicGamesLauncher", "Data", "Manifests"}) {
        manifests = join_store_path(manifests, part);
    }
    for (const std::string& file : files.list_files(manifests)) {
        if (!is_epic_manifest(file)) continue;
        const auto text = read_text(files, join_store_path(manifests, file));
        if (!text) continue;
        if (auto game = read_epic_manifest(*text)) suggestions.push_back(std::move(*game));
    }
}

// A member that is a string with something in it besides white space, trimmed.
std::optional<std::string> text_member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    // The view points into the JSON document, which is why the result is copied into a string of
    // its own.
    const std::string_view value = trim(found->get_ref<const std::string&>());
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string suggestions_summary(std::size_t count) {
    if (count == 0) return std::string(kNoSuggestions);
    return std::to_string(count) + " Vorschläge aus Steam und Epic gelesen – nichts wird geändert.";
}

std::string suggestion_label(const StoreSuggestion& suggestion) {
    return suggestion.name + " · " + std::string(suggestion.source);
}

std::string choose_program_title(std::string_view name) {
    return "Programm für „" + std::string(name) + "“ wählen";
}

std::string launcher_missing_text(std::string_view exe) {
    return "Startprogramm nicht gefunden: " + std::string(exe);
}

std::vector<VdfPair> read_vdf_pairs(std::string_view text) {
    std::vector<VdfPair> pairs;
    for (const std::string_view line : split_lines(text)) {
        auto strings = quoted_strings(line);
        // Lines with a lone block name or a brace yield fewer than two strings and drop out here,
        // which is how the nesting is skipped.
        if (strings.size() == 2) pairs.push_back({std::move(strings[0]), std::move(strings[1])});
    }
    return pairs;
}

bool same_store_path(std::string_view a, std::string_view b) {
    const auto parts_a = path_parts(a);
    const auto parts_b = path_parts(b);
    if (parts_a.size() != parts_b.size()) return false;
    for (std::size_t i = 0; i < parts_a.size(); ++i) {
        // Only a leading drive ignores case: "c:/Steam/" equals "C:\Steam", but "C:\steam" does
        // not.
        const bool drives = i == 0 && is_drive(parts_a[i]) && is_drive(parts_b[i]);
        if (drives ? !equals_ignoring_ascii_case(parts_a[i], parts_b[i]) : parts_a[i] != parts_b[i]) {
            return false;
        }
    }
    return true;
}

std::string join_store_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // An empty folder gets no separator, so the name comes back alone rather than as a path from
    // the root.
    if (!joined.empty() && !is_separator(joined.back())) joined += '\\';
    joined += name;
    return joined;
}

std::string epic_program_path(std::string_view install_location, std::string_view launch_executable) {
    const std::string folder = backslashes(install_location);
    const std::string launch = backslashes(launch_executable);
    // "D:\x.exe", "D:x.exe" and "\\server\share\x.exe" name their own drive.
    const bool own_drive = (launch.size() >= 2 && launch[1] == ':') || launch.starts_with("\\\\");
    if (own_drive) return launch;
    // "\x.exe" stays on the folder's drive.
    if (launch.starts_with('\\')) {
        // A colon in second place marks a drive: "D:\Spiele\X" with "\x.exe" gives "D:\x.exe". A
        // folder without a drive adds nothing.
        const std::size_t colon = folder.find(':');
        return (colon == 1 ? folder.substr(0, 2) : std::string()) + launch;
    }
    // What is left is relative: "D:\Spiele\X" with "bin/x.exe" gives "D:\Spiele\X\bin\x.exe".
    return join_store_path(folder, launch);
}

std::optional<std::string> steam_folder_from_registry(std::string_view value) {
    const std::string_view trimmed = trim(value);
    if (trimmed.empty()) return std::nullopt;
    return backslashes(trimmed);
}

void sort_suggestions(std::vector<StoreSuggestion>& suggestions, const LowerCase& lower) {
    // Pairing each suggestion with its key calls lower once per name instead of twice in every
    // comparison.
    std::vector<std::pair<std::string, StoreSuggestion>> keyed;
    keyed.reserve(suggestions.size());
    for (StoreSuggestion& suggestion : suggestions) {
        // std::move is only a cast here; the suggestion is moved when the pair is built, after
        // lower has read the name.
        keyed.emplace_back(lower(suggestion.name), std::move(suggestion));
    }
    // Only the keys are compared. On equal names the earlier order stays, which puts Steam before
    // Epic in the scan.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) suggestions[i] = std::move(keyed[i].second);
}

std::vector<std::string> steam_libraries(const StoreFiles& files, const std::string& steam_folder) {
    // The Steam folder is itself a library and comes first, so the result is never empty, even
    // when the library file cannot be read.
    std::vector<std::string> libraries{steam_folder};
    const auto text =
        read_text(files, join_store_path(join_store_path(steam_folder, "steamapps"), "libraryfolders.vdf"));
    if (!text) return libraries;
    for (VdfPair& pair : read_vdf_pairs(*text)) {
        if (!equals_ignoring_ascii_case(pair.key, "path")) continue;
        // The file may list the Steam folder again, or write one library in two ways; without this
        // check its games would be suggested twice.
        const bool known = std::any_of(libraries.begin(), libraries.end(), [&](const std::string& library) {
            return same_store_path(library, pair.value);
        });
        if (!known) libraries.push_back(std::move(pair.value));
    }
    return libraries;
}

std::optional<StoreSuggestion> read_steam_manifest(std::string_view text, std::string_view library) {
    const auto pairs = read_vdf_pairs(text);
    const std::string* name = find_value(pairs, "name");
    const std::string* installdir = find_value(pairs, "installdir");
    if (name == nullptr || installdir == nullptr) return std::nullopt;
    // Trimming serves only this test for blank values; name and folder are kept exactly as the
    // manifest has them.
    if (trim(*name).empty() || trim(*installdir).empty()) return std::nullopt;
    // Library "D:\Spiele" and installdir "X" give "D:\Spiele\steamapps\common\X".
    std::string folder = join_store_path(join_store_path(join_store_path(library, "steamapps"), "common"), *installdir);
    // The missing program tells the caller that one still has to be chosen.
    return StoreSuggestion{*name, std::move(folder), std::nullopt, kSteam};
}

std::optional<StoreSuggestion> read_epic_manifest(std::string_view text) {
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value and
    // is tested below.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    auto name = text_member(document, "DisplayName");
    auto folder = text_member(document, "InstallLocation");
    const auto launch = text_member(document, "LaunchExecutable");
    if (!name || !folder || !launch) return std::nullopt;
    // Must be built before the next line moves the folder away. Only this path is turned to
    // backslashes; the folder keeps the separators it was recorded with.
    std::string exe = epic_program_path(*folder, *launch);
    return StoreSuggestion{std::move(*name), std::move(*folder), std::move(exe), kEpic};
}

std::vector<StoreSuggestion> scan_store_suggestions(const StoreFiles& files, const LowerCase& lower) {
    std::vector<StoreSuggestion> suggestions;
    add_steam_games(files, suggestions);
    add_epic_games(files, suggestions);
    sort_suggestions(suggestions, lower);
    return suggestions;
}

}  // namespace tw
