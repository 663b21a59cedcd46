/*
 * Turns the "--bild" arguments into checked options, words the line that reports a finished
 * picture, and builds a full window state from fixed values. The parser stops at the first missing
 * or wrong required argument, so the later steps work on a size within the limits. The state
 * builder takes the scale, the unfolded sections and the page from the options; the rest is the
 * same on each call. It fills cards, settings and readings first and runs the level and gauge
 * updates last, because these work on what the state already holds.
 */
#include "gui/picture_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "gui/overview_sections.h"
#include "gui/settings_page.h"

namespace tw {
namespace {

// Accepts plain digits and nothing else. The test of the first character turns away "-5", which
// from_chars would read as a valid int; an empty text fails there too.
std::optional<int> unsigned_number(std::string_view text) {
    int value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit without reporting an error, so the
    // comparison of end is what rejects "800px". A number too large for int is caught by error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits at the first x of either case. "800x600x2" leaves "600x2" as the height, which
// unsigned_number refuses, and "x600" fails on its empty width. Both limits belong to the range:
// 200x8000 is accepted, 199x600 is not.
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
    // Out of range means the default, not the nearest limit: "40" gives 96 and not 48. The caller
    // gets no error, so a mistyped "--dpi" still produces a picture.
    if (!value || *value < kMinDpi || *value > kMaxDpi) return 96;
    return *value;
}

// Looks at the first occurrence of the option. An option that stands last has no value and gives
// the same nothing as an absent one, so the caller can't tell the two apart.
std::optional<std::string> value_after(const std::vector<std::string>& args, std::string_view option) {
    const auto found = std::ranges::find(args, option);
    if (found == args.end() || found + 1 == args.end()) return std::nullopt;
    return *(found + 1);
}

// Compares whole arguments, so "--spiele-leer" does not count as "--spiele".
bool has(const std::vector<std::string>& args, std::string_view option) {
    return std::ranges::find(args, option) != args.end();
}

// The overview leaves the switch by break because it alone has two texts, chosen by all_details;
// the other views return their text directly.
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

// Checks in a fixed order: file, size, then "--attrappe"; only the first failure is reported.
// Arguments that none of the lookups ask for are ignored.
Result<PictureOptions> parse_picture_options(const std::vector<std::string>& args) {
    PictureOptions options;
    const auto file = value_after(args, "--bild");
    if (!file) return fail("--bild braucht einen Dateinamen (.png)");
    options.file = *file;
    const auto size_text = value_after(args, "--groesse");
    // A missing size and a malformed one both end as nothing here, which is why they share one
    // message.
    const auto size = size_text ? parse_size(*size_text) : std::nullopt;
    if (!size) return fail("--groesse BxH (200 bis 8000) fehlt oder ist falsch");
    if (!has(args, "--attrappe")) return fail("--bild braucht --attrappe (nur Attrappen-Daten, keine echten Werte)");
    options.width = size->first;
    options.height = size->second;
    options.dpi = parse_dpi(value_after(args, "--dpi"));
    options.all_details = has(args, "--alle-details");
    // The view options may be combined, and the last match in this order wins, whatever their
    // order on the command line: "--einst --spiele" shows the settings.
    if (has(args, "--spiele")) options.view = PictureView::GamesWithEntries;
    if (has(args, "--spiele-leer")) options.view = PictureView::GamesEmpty;
    if (has(args, "--einst")) options.view = PictureView::Settings;
    return options;
}

// For a.png at 800x600 without further options: "Bild: a.png (800x600 px, 96 dpi, Übersicht)". The
// dpi shown is the one in use, so a rejected value appears as 96.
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
    // Has to read card.subsys: the parameter of that name was moved from a few lines above.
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
    // The edge temperature follows the hotspot at a fixed distance: 78 gives 60, 106 gives 88.
    // mock_history keeps the same 18 degrees between the middles of its two temperature curves.
    s.temp_edge = hotspot - 18;
    s.temp_hotspot = hotspot;
    s.bus_lanes = 16;
    s.bus_speed = 4;
    s.gfx_activity = 87;
    return s;
}

// A card whose driver reports little: every figure shows its "–" form.
GpuSensors sparse_sensors() {
    // What is not set here stays at the defaults of GpuSensors, the hotspot included.
    GpuSensors s;
    s.gfx_clock = 1840;
    s.power = 96;
    s.temp_edge = 61;
    s.bus_lanes = 8;
    return s;
}

SystemSample mock_sample() {
    SystemSample s;
    // The same second as state.now in mock_window_state; change both together.
    s.time = "2026-11-17 16:05:30";
    s.cpu_total_pct = 23.4;
    s.cpu_max_core_pct = 71.2;
    s.ram_free_gb = 17.3;
    s.commit_used_gb = 21.8;
    s.commit_limit_gb = 47.9;
    s.pagefile_used_gb = 1.9;
    s.paging_usage_pct = 12.4;
    s.paging_peak_pct = 14.0;
    s.page_output_per_s = 3;
    s.drives = {{'C', 12.4}, {'D', 0.8}, {'E', 143.2}};
    s.top_writers = {{"chrome", 2.41}, {"Steam", 1.05}, {"System", 0.37}};
    s.gpu_memory = {{"Radeon RX 7900 XTX", 11.2, 0.41, 24.0, 1, true},
                    {"Radeon RX 7900 XTX", 23.5, 1.92, 24.0, 2, true}};
    // Counted in bytes, hence the factor. The 12.3 for C is the same amount that mock_drives gives
    // its NVMe drive in written_today_gb.
    s.written_today = {{'C', 12.3 * kBytesPerGb}, {'E', 48.0 * kBytesPerGb}};
    return s;
}

// Sixteen logical processors of two kinds: 0 to 7 share the cores 0 to 3 in pairs, 8 to 15 have
// the cores 4 to 11 to themselves. Number 2 stands out with a high load and the capped mark.
CpuSample mock_cpu() {
    CpuSample cpu;
    cpu.model = "Attrappe Intel Core i9";
    cpu.nominal_mhz = 3000;
    cpu.package_power_w = 64;
    cpu.power_source = "Energy Meter";
    cpu.hybrid = true;
    cpu.no_turbo_max = true;
    for (unsigned i = 0; i < 16; ++i) {
        ProcessorLoad core;
        core.number = i;
        core.kind = i < 8 ? 1 : 2;
        core.core_index = static_cast<std::uint8_t>(i < 8 ? i / 2 : i - 4);
        // The loads repeat in short patterns: 18, 27, 36, 45, 54 for the first kind and 4, 7, 10
        // for the second. Processor 2 would get 36 and is raised to 88 on the next line.
        core.load_pct = i < 8 ? 18.0 + 9.0 * (i % 5) : 4.0 + 3.0 * (i % 3);
        if (i == 2) core.load_pct = 88;
        core.clock_known = true;
        core.clock_mhz = i < 8 ? 4800 + 100.0 * (i % 3) : 3600;
        core.capped = i == 2;
        core.performance_known = true;
        // Percent of the nominal 3000 MHz set above: 4800 / 30 = 160. A different nominal clock
        // needs a different divisor.
        core.performance_pct = core.clock_mhz / 30;
        cpu.processors.push_back(core);
    }
    // Set by hand to agree with cpu_total_pct in mock_sample, not summed up in the loop. The
    // sixteen loads come to 369, about 23.1 on average, so the figures fit together.
    cpu.total_load_pct = 23.4;
    return cpu;
}

// Three different cases: a drive with limits and full values, one that delivers nothing but a
// note, and a worn one with media errors for which no limits are set.
std::vector<SmartInfo> mock_drives() {
    SmartInfo nvme;
    nvme.kind = SmartKind::WithTemperature;
    nvme.model = "Attrappe NVMe 2 TB";
    nvme.drive_number = 0;
    nvme.bus_type = kBusNvme;
    nvme.temperature_c = 44;
    // 75 lies above zero and below 85, so shown_disk_limits on the settings page accepts this
    // drive and shows its pair.
    nvme.has_limits = true;
    nvme.warning_limit_c = 75;
    nvme.critical_limit_c = 85;
    nvme.percent_used = 3;
    nvme.available_spare = 100;
    nvme.tb_written = 41.7;
    nvme.has_written_total = true;
    nvme.has_written_today = true;
    nvme.written_today_gb = 12.3;
    nvme.power_on_hours = 5120;
    nvme.unsafe_shutdowns = 14;

    SmartInfo bridge;
    bridge.kind = SmartKind::NoValues;
    bridge.model = "Attrappe USB-SSD 2 TB";
    bridge.drive_number = 1;
    bridge.bus_type = kBusUsb;
    bridge.note = "von der USB-Brücke nicht geliefert (kein NVMe-Log)";

    SmartInfo worn;
    worn.kind = SmartKind::WithTemperature;
    worn.model = "Attrappe USB-SSD 256 GB";
    worn.drive_number = 2;
    worn.bus_type = kBusUsb;
    worn.temperature_c = 72;
    worn.percent_used = 86;
    worn.available_spare = 61;
    worn.tb_written = 151.2;
    worn.has_written_total = true;
    worn.power_on_hours = 21877;
    worn.unsafe_shutdowns = 211;
    worn.media_errors = 2;
    return {nvme, bridge, worn};
}

// One smooth hour for every series; card 3 has a gap and no load.
HistoryCopy mock_history() {
    HistoryCopy copy;
    // Swings between -1 and 1. The period divides j inside the sine, so a full turn takes 2π times
    // as many slots: 240 means about 1508.
    const auto wave = [](double j, double period, double phase) { return std::sin(j / period + phase); };
    for (std::size_t j = 0; j < kHistorySlots; ++j) {
        HistoryValues& v = copy.samples.append();
        // Starts the slot without values, so a series that is skipped below has a real gap there
        // instead of a zero.
        v = empty_history_values();
        const double t = static_cast<double>(j);
        for (std::size_t card = 1; card <= 3; ++card) {
            const double c = static_cast<double>(card);
            // Slots 1501 to 2099 of card 3 stay empty in all its series; both bounds are
            // exclusive.
            const bool gap = card == 3 && j > 1500 && j < 2100;
            if (gap) continue;
            // Card 2 is the hot one: its hotspot moves between 89 and 105, that of the others
            // between 64 and 80.
            const double hot_base = card == 2 ? 97 : 72;
            set_history_value(v, gpu_series(card, GpuMetric::hotspot), hot_base + 8 * wave(t, 240, c));
            set_history_value(v, gpu_series(card, GpuMetric::temp), hot_base - 18 + 6 * wave(t, 260, c));
            set_history_value(v, gpu_series(card, GpuMetric::clock), 2300 + 180 * wave(t, 180, c));
            set_history_value(v, gpu_series(card, GpuMetric::vram), (card == 2 ? 22.5 : 10) + wave(t, 700, c));
            set_history_value(v, gpu_series(card, GpuMetric::power), 260 + 50 * wave(t, 200, c));
            if (card != 3) set_history_value(v, gpu_series(card, GpuMetric::load), 70 + 25 * wave(t, 150, c));
        }
        set_history_value(v, kCpuLoadSeries, 25 + 15 * wave(t, 120, 0.3));
        set_history_value(v, kCpuClockSeries, 4.4 + 0.3 * wave(t, 160, 0.7));
        double total = 0;
        for (std::size_t d = 1; d <= 3; ++d) {
            // Drives 1 and 2 move between 0 and 16, drive 3 between 0 and 120. The periods 130,
            // 170 and 210 differ, so the curves drift apart.
            const double rate = std::max(0.0, (d == 3 ? 60 : 8) * (1 + wave(t, 90 + 40 * d, d)));
            set_history_value(v, drive_series(d), rate);
            total += rate;
        }
        // The sum of the three rates just stored, so the total agrees with the drive curves in
        // each slot.
        set_history_value(v, kSsdWriteSeries, total);
    }
    copy.has_data = true;
    copy.writer_id = 1;
    // Equals the number of slots the loop appended.
    copy.written = kHistorySlots;
    // One letter for each of the three drive series filled above, the same letters as in
    // mock_sample.
    copy.drives = "CDE";
    return copy;
}

}  // namespace

WindowState mock_window_state(const PictureOptions& options) {
    std::map<std::string, std::string> no_file;
    WindowState state = make_window_state(no_file, 3);
    state.mock = true;
    // 96 dpi is scale 1, so 144 gives 1.5. The limits in parse_dpi keep the factor between 0.5 and
    // 10.
    state.scale = static_cast<float>(options.dpi) / 96.0f;
    state.cards = {
        {mock_card("0E3A1DA2", "744C", 3, {"3440×1440"}),
         CardStatus::Note,
         "Vergleich: alles gleich",
         {"Owner-Profil.xml", "Spiel-Profil.xml"},
         1,
         mock_sensors(2480, 312, 78)},
        {mock_card("471E1458", "744C", 12, {"1440×3440"}),
         CardStatus::None,
         "",
         {"Owner-Profil.xml", "Spiel-Profil.xml"},
         2,
         mock_sensors(2310, 287, 106)},
        {mock_card("23041002", "73BF", 45, {}),
         CardStatus::None,
         "",
         {"Owner-Profil.xml", "Spiel-Profil.xml"},
         0,
         sparse_sensors()},
    };
    // mock_card gives all cards the same name, so the third one is renamed afterwards.
    state.cards[2].card.name = "Radeon RX 6800";
    state.cards[0].profile = {ProfileStatus::Kind::Matches, 0, ""};
    state.cards[1].profile = {ProfileStatus::Kind::Deviates, 2, ""};
    state.cards[0].settings_text = "Takt 500–2600 MHz · VRAM max 2614 MHz · Spannung max 1100 mV · Leistung 15 %";
    state.cards[1].settings_text = "Takt 500–2500 MHz · VRAM max 2564 MHz · Spannung max 1080 mV · Leistung 10 %";
    state.cards[2].settings_text = "Werte nicht lesbar (Treiber meldet keine Grenzen)";
    // The percentages are part of the text and not calculated: 2900 / 2500 is +16 %, 1000 / 1150
    // is −13 %. A changed figure needs its percentage changed too.
    state.cards[1].lock =
        "Spiel-Profil.xml: 2 Treiber-Abstürze kurz nach dem Laden (15:41, 15:52). Auffällig: GPU-Takt max 2900 MHz "
        "(Standard 2500, +16 %), Spannung max 1000 mV (Standard 1150, −13 %)";
    // Matches the sixteen processors that mock_cpu creates.
    state.readings.logical_processors = 16;
    state.readings.tray_cost.add({4242, 0, 1.0, 3'565'158});
    state.readings.tray_cost.add({4242, 60, 1.02, 3'565'158});
    state.cards[0].restarts = "Treiber-Neustarts: 2 heute, zuletzt 15:52 (3,1 s bis neu geladen)";
    state.cards[1].restarts = "Treiber-Neustarts: 2 heute, zuletzt 15:52";
    for (Animated& section : state.animation.sections) {
        const float value = options.all_details ? 1.0f : 0.0f;
        section = {value, value, false};
    }
    // Both games views lead to the same page; they differ in whether the list below gets entries.
    state.page = options.view == PictureView::Settings   ? Page::Settings
                 : options.view == PictureView::Overview ? Page::Overview
                                                         : Page::Games;
    // The list must exist before entries are assigned through it. For the empty view it stays as
    // it is here: present, but without entries.
    state.games_page.list = GamesList{};
    if (options.view == PictureView::GamesWithEntries) {
        state.games_page.list->entries = {
            {"Spiel Alpha",
             "C:\\Attrappe\\Spiel Alpha\\alpha.exe",
             {"Spiel-Profil.xml", std::nullopt, std::nullopt},
             {3, std::nullopt, std::nullopt},
             false},
            {"Beta",
             "C:\\Attrappe\\Beta\\beta.exe",
             {std::nullopt, "Owner-Profil.xml", std::nullopt},
             {std::nullopt, 12, std::nullopt},
             false},
        };
        // The path is the one of the first entry above in lower case.
        state.header.active_game = ActiveGame{"Spiel Alpha", "c:\\attrappe\\spiel alpha\\alpha.exe"};
        state.games_page.suggestions = std::vector<StoreSuggestion>{
            {"Delta", "C:\\Attrappe\\Epic\\Delta", "C:\\Attrappe\\Epic\\Delta\\delta.exe", kEpic},
            {"GammaSteam", "C:\\Attrappe\\SteamLibrary\\steamapps\\common\\GammaSteam", std::nullopt, kSteam},
        };
        state.games_page.message =
            "Hinzugefügt: Spiel Alpha – GPU-1 startet mit ihrem Grundprofil Owner-Profil.xml. "
            "Spielprofil im Feld „GPU-1“ wählen; GPU-2 und GPU-3 unverändert.";
    }
    state.header.cpu_power_w = 64;
    state.now = {2026, 11, 17, 16, 5, 30};
    state.header.electricity = ElectricityFigures{1.84, 23.47, "2026-11-17", "2026-11", "2026-11-17 16:05:00"};
    // Set directly because load_settings_page fills the settings page alone and leaves the header
    // as it is. The text in the store below has to name the same price.
    state.header.price_per_kwh = 0.3187;
    load_settings_page(state, SettingsStore(SettingsStore::Map{{"STROMPREIS", "0,3187"}}));
    state.header.autostart = AutostartState::On;
    state.readings.sample = mock_sample();
    state.readings.cpu_sample = mock_cpu();
    state.readings.cpu_name = "Attrappe Intel(R) Core(TM) i9";
    state.readings.smart = mock_drives();
    state.readings.history = mock_history();
    // From here on the order counts: the updates get nothing but the state, so cards, thresholds
    // and drive readings must be in place before them.
    update_hotspot_levels(state);
    update_drive_levels(state);
    (void)update_gauges(state);
    // Comes after update_gauges, so that the single picture shows the gauges at their final values
    // and not on the way there.
    settle_gauges(state);
    set_log_lines(state, {"Vorschau mit Attrappen-Daten. Keine echten Messwerte."});
    return state;
}

}  // namespace tw
