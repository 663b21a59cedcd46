#pragma once
// "zuordnung.ini": card assignments and every other setting as key=value lines.
// No cache: every reader loads the file, every writer loads, changes, saves.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/lifetime.h"
#include "base/result.h"

namespace tw {

class SettingsStore {
public:
    using Map = std::map<std::string, std::string>;

    SettingsStore() = default;
    explicit SettingsStore(Map values) : values_(std::move(values)) {}

    std::optional<std::string> get(std::string_view key) const;
    void set(std::string_view key, std::string_view value);
    void remove(std::string_view key);
    const Map& values() const TW_LIFETIMEBOUND { return values_; }

private:
    Map values_;
};

inline constexpr std::string_view kSettingsHeader =
    "; Taktwerk – Zuordnung Karte (SUBSYS|PCI-Steckplatz) = Profil-Datei im Ordner Profile\r\n";

// The window-state file uses the same lines, but ";" starts no comment there.
enum class CommentRule { Semicolon, None };

SettingsStore::Map parse_key_value_lines(std::string_view text, CommentRule comments);
SettingsStore parse_settings(std::string_view text);
std::string serialize_settings(const SettingsStore& store);

// A missing, unreadable or invalid file gives an empty store.
SettingsStore load_settings();
Status save_settings(const SettingsStore& store);

// Window state ("oberflaeche.txt"); save errors are ignored by design.
SettingsStore::Map load_window_state();
void save_window_state(const SettingsStore::Map& state);
std::string serialize_window_state(const SettingsStore::Map& state);

// Reading rules of single keys.
struct AlarmDefaults {
    static constexpr double kGpuYellow = 95, kGpuRed = 105, kCpuYellow = 90, kCpuRed = 98;
};
// A temperature is taken only when it is finite and between -50 and 150.
std::optional<double> temperature_setting(const SettingsStore& store, std::string_view key);
double temperature_setting_or(const SettingsStore& store, std::string_view key, double fallback);
bool monitoring_enabled(const SettingsStore& store);
bool cpu_autostart_enabled(const SettingsStore& store);

}  // namespace tw
