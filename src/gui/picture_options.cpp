#include "gui/picture_options.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"
#include "gui/settings_page.h"

namespace tw {
namespace {

std::optional<int> unsigned_number(std::string_view text) {
    int value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::pair<int, int>> parse_size(std::string_view text) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const auto w = unsigned_number(text.substr(0, x));
    const auto h = unsigned_number(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    auto in_range = [](int v) { return v >= kMinPictureSize && v <= kMaxPictureSize; };
    if (!in_range(*w) || !in_range(*h)) return std::nullopt;
    return std::pair{*w, *h};
}

// A value beyond any screen would scale the layout to nothing or flip it.
int parse_dpi(const std::optional<std::string>& text) {
    if (!text) return 96;
    const auto value = parse_int32(*text);
    if (!value || *value < kMinDpi || *value > kMaxDpi) return 96;
    return *value;
}

std::optional<std::string> value_after(const std::vector<std::string>& args, std::string_view option) {
    const auto found = std::ranges::find(args, option);
    if (found == args.end() || found + 1 == args.end()) return std::nullopt;
    return *(found + 1);
}

bool has(const std::vector<std::string>& args, std::string_view option) {
    return std::ranges::find(args, option) != args.end();
}

std::string_view view_text(const PictureOptions& options) {
    switch (options.view) {
        case PictureView::GamesWithEntries: return "Ansicht Spiele mit Einträgen";
        case PictureView::GamesEmpty: return "Ansicht Spiele leer";
        case PictureView::Settings: return "Ansicht Einstellungen";
        case PictureView::Overview: break;
    }
    return options.all_details ? "Übersicht, Alle Details" : "Übersicht";
}

}  // namespace

Result<PictureOptions> parse_picture_options(const std::vector<std::string>& args) {
    PictureOptions options;
    const auto file = value_after(args, "--bild");
    if (!file) return fail("--bild braucht einen Dateinamen (.png)");
    options.file = *file;
    const auto size_text = value_after(args, "--groesse");
    const auto size = size_text ? parse_size(*size_text) : std::nullopt;
    if (!size) return fail("--groesse BxH (200 bis 8000) fehlt oder ist falsch");
    if (!has(args, "--attrappe")) return fail("--bild braucht --attrappe (nur Attrappen-Daten, keine echten Werte)");
    options.width = size->first;
    options.height = size->second;
    options.dpi = parse_dpi(value_after(args, "--dpi"));
    options.all_details = has(args, "--alle-details");
    if (has(args, "--spiele")) options.view = PictureView::GamesWithEntries;
    if (has(args, "--spiele-leer")) options.view = PictureView::GamesEmpty;
    if (has(args, "--einst")) options.view = PictureView::Settings;
    return options;
}

std::string picture_result_line(const PictureOptions& options) {
    return "Bild: " + options.file + " (" + std::to_string(options.width) + "x" + std::to_string(options.height) +
           " px, " + std::to_string(options.dpi) + " dpi, " + std::string(view_text(options)) + ")";
}

namespace {

GpuCard mock_card(std::string subsys, std::string dev, std::int32_t bus, std::vector<std::string> displays) {
    GpuCard card;
    card.name = "Radeon RX 7900 XTX";
    card.subsys = std::move(subsys);
    card.dev = std::move(dev);
    card.rev = "C8";
    card.bus = bus;
    card.slot = "DEV_744C&SUBSYS_" + card.subsys + "&REV_C8";
    card.displays = std::move(displays);
    card.link_width = 16;
    return card;
}

GpuSensors mock_sensors(int clock, int power, int hotspot) {
    GpuSensors s;
    s.gfx_clock = clock;
    s.mem_clock = 2500;
    s.gfx_voltage = 1050;
    s.power = power;
    s.fan_percent = 38;
    s.temp_edge = hotspot - 18;
    s.temp_hotspot = hotspot;
    s.bus_lanes = 16;
    s.bus_speed = 4;
    s.gfx_activity = 87;
    return s;
}

}  // namespace

WindowState mock_window_state(const PictureOptions& options) {
    std::map<std::string, std::string> no_file;
    WindowState state = make_window_state(no_file, 2);
    state.mock = true;
    state.scale = static_cast<float>(options.dpi) / 96.0f;
    state.cards = {
        {mock_card("0E3A1DA2", "744C", 3, {"3440×1440"}), 4, "Vergleich: alles gleich",
         {"Owner-Profil.xml", "Spiel-Profil.xml"}, 1, mock_sensors(2480, 312, 78)},
        {mock_card("471E1458", "744C", 12, {"1440×3440"}), 4, "Vergleich: 2 Wert(e) anders",
         {"Owner-Profil.xml", "Spiel-Profil.xml"}, 2, mock_sensors(2310, 287, 91)},
    };
    for (Animated& section : state.sections) {
        const float value = options.all_details ? 1.0f : 0.0f;
        section = {value, value, false};
    }
    state.page = options.view == PictureView::Settings ? 2
                 : options.view == PictureView::Overview ? 0
                                                         : 1;
    state.games = GamesList{};
    if (options.view == PictureView::GamesWithEntries) {
        state.games->entries = {
            {"Spiel Alpha", "C:\\Attrappe\\Spiel Alpha\\alpha.exe", {"Spiel-Profil.xml", std::nullopt, std::nullopt},
             {3, std::nullopt, std::nullopt}, false},
            {"Beta", "C:\\Attrappe\\Beta\\beta.exe", {std::nullopt, "Owner-Profil.xml", std::nullopt},
             {std::nullopt, 12, std::nullopt}, false},
        };
        state.active_game = ActiveGame{"Spiel Alpha", "c:\\attrappe\\spiel alpha\\alpha.exe"};
        state.games_page.suggestions = std::vector<StoreSuggestion>{
            {"Delta", "C:\\Attrappe\\Epic\\Delta", "C:\\Attrappe\\Epic\\Delta\\delta.exe", kEpic},
            {"GammaSteam", "C:\\Attrappe\\SteamLibrary\\steamapps\\common\\GammaSteam", std::nullopt, kSteam},
        };
        state.games_page.message = "Hinzugefügt: Spiel Alpha – GPU-1 startet mit ihrem Grundprofil Owner-Profil.xml. "
                                   "Spielprofil im Feld „GPU-1“ wählen; GPU-2 und GPU-3 unverändert.";
    }
    state.cpu_power_w = 64;
    state.now = {2026, 11, 17, 16, 5, 30};
    state.electricity = ElectricityFigures{1.84, 23.47, "2026-11-17", "2026-11", "2026-11-17 16:05:00"};
    state.price_per_kwh = 0.3187;
    load_settings_page(state, SettingsStore(SettingsStore::Map{{"STROMPREIS", "0,3187"}}));
    state.autostart = AutostartState::On;
    set_log_lines(state, {"Vorschau mit Attrappen-Daten. Keine echten Messwerte."});
    return state;
}

}  // namespace tw
