/*
 * Turns key=value text into a sorted map and back, and loads and saves two files in that form: the
 * settings and the window state. Both share the line parser and the line writer; only the settings
 * have a header, ";" comments and a tolerated UTF-8 mark. Loading falls back to an empty result,
 * and saving creates the data folder before it replaces the file. The readers at the end give
 * single keys their meaning, including what a missing key stands for.
 */
#include "base/settings_store.h"

#include <cmath>

#include "base/app_paths.h"
#include "base/system.h"
#include "base/text.h"

namespace tw {

std::optional<std::string> SettingsStore::get(std::string_view key) const {
    const auto found = values_.find(std::string(key));
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void SettingsStore::set(std::string_view key, std::string_view value) {
    values_[std::string(key)] = std::string(value);
}

void SettingsStore::remove(std::string_view key) {
    values_.erase(std::string(key));
}

SettingsStore::Map parse_key_value_lines(std::string_view text, CommentRule comments) {
    SettingsStore::Map values;
    // One invalid byte sequence rejects the whole text, so no half-read settings come out of a
    // damaged file.
    if (!is_valid_utf8(text)) return values;
    for (std::string_view line : split_lines(text)) {
        line = trim_start(line);
        if (line.empty() || (comments == CommentRule::Semicolon && line.starts_with(';'))) continue;
        // Only the first equals sign separates, so a value may contain more: "a=b=c" gives key "a"
        // and value "b=c". Lines without one are skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        if (key.empty()) continue;
        // A repeated key keeps its last value, and "a=" stores an empty value, which differs from
        // a missing key.
        values[std::string(key)] = std::string(trim(line.substr(equals + 1)));
    }
    return values;
}

SettingsStore parse_settings(std::string_view text) {
    // Users edit this file, and older Notepad starts UTF-8 files with the
    // mark; it is no part of the first key. (The window state is ours alone.)
    if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
    return SettingsStore(parse_key_value_lines(text, CommentRule::Semicolon));
}

namespace {

std::string key_value_lines(const SettingsStore::Map& values) {
    std::string text;
    // Lines come out in key order, whatever their order in the file that was read.
    for (const auto& [key, value] : values) text += key + "=" + value + "\r\n";
    return text;
}

}  // namespace

std::string serialize_settings(const SettingsStore& store) {
    return std::string(kSettingsHeader) + key_value_lines(store.values());
}

SettingsStore load_settings() {
    const auto content = read_file(app_paths::settings_file());
    return content ? parse_settings(*content) : SettingsStore();
}

Status save_settings(const SettingsStore& store) {
    // The temporary file is written into this folder, so the folder has to exist first.
    if (auto folder = create_folders(app_paths::data_folder()); !folder) return folder;
    return write_file_atomic(app_paths::settings_file(), serialize_settings(store));
}

SettingsStore::Map load_window_state() {
    const auto content = read_file(app_paths::window_state_file());
    return content ? parse_key_value_lines(*content, CommentRule::None) : SettingsStore::Map();
}

std::string serialize_window_state(const SettingsStore::Map& state) {
    return key_value_lines(state);
}

void save_window_state(const SettingsStore::Map& state) {
    if (!create_folders(app_paths::data_folder())) return;
    (void)write_file_atomic(app_paths::window_state_file(), serialize_window_state(state));
}

std::optional<double> temperature_setting(const SettingsStore& store, std::string_view key) {
    const auto text = store.get(key);
    if (!text) return std::nullopt;
    const auto value = parse_decimal(*text);
    // Both bounds are exclusive: 149.9 is taken and 150 is not. A refused value looks to the
    // caller like a missing one.
    if (!value || !std::isfinite(*value) || *value <= -50 || *value >= 150) return std::nullopt;
    return value;
}

double temperature_setting_or(const SettingsStore& store, std::string_view key, double fallback) {
    return temperature_setting(store, key).value_or(fallback);
}

bool monitoring_enabled(const SettingsStore& store) {
    // On unless switched off: a missing key compares unequal to "0", as does any other text.
    return store.get("UEBERWACHEN") != "0";
}

bool cpu_autostart_enabled(const SettingsStore& store) {
    // Off unless switched on: only exactly "1" counts, so a missing key means no.
    return store.get("CPU_AUTOSTART") == "1";
}

}  // namespace tw
