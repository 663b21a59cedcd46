#pragma once
// The window's one state record and the rules that act on it without Win32:
// hit-testing, scrolling, the animation clock, the price input and the
// UI-state file "oberflaeche.txt".
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adl/gpu_cards.h"
#include "adl/tuning.h"
#include "base/lifetime.h"
#include "base/settings_store.h"
#include "base/time_stamp.h"
#include "cpu/cpu_monitor.h"
#include "gui/cpu_profile_block.h"
#include "gui/value_editor.h"
#include "malen/hit_target.h"
#include "smart/smart_info.h"
#include "spiele/active_game.h"
#include "spiele/games_list.h"
#include "spiele/store_suggestions.h"
#include "ueberwachung/system_sample.h"
#include "ueberwachung/temperature_alarm.h"
#include "update/autostart.h"
#include "ueberwachung/process_cost.h"
#include "verlauf/history_ring.h"

namespace tw {

struct Animated {
    float current = 0;
    float target = 0;
    bool animating = false;
};

// The card's values against its assigned profile, from the 2-s refresh.
struct ProfileStatus {
    enum class Kind { NoProfile, Matches, Deviates, Error };
    Kind kind = Kind::NoProfile;
    long differing = 0;  // with Deviates
    std::string error;   // with Error
    bool operator==(const ProfileStatus&) const = default;
};

// The window's pages; a page button's hit target carries the page's number.
enum class Page : std::uint8_t { Overview, Games, Settings };

// The outcome of the window's last action on a card, shown with its text.
enum class CardStatus { None, Loading, Done, Failed, Note };

struct CardView {
    GpuCard card;
    CardStatus status = CardStatus::None;
    std::string status_text;
    std::vector<std::string> profiles;  // file names of the profile folder
    std::size_t assigned = 0;           // 0 none, else 1-based into profiles
    std::optional<GpuSensors> sensors;
    std::optional<TuningValues> values;
    ProfileStatus profile;
    std::string settings_text;  // the summary of the current values, or the read error
    // Why the assigned profile is held back from automatic loading, if it is.
    std::optional<std::string> lock;
    std::optional<std::string> restarts;  // "Treiber-Neustarts: …"
    // The tray stopped loading it back: another program keeps changing it.
    bool left_alone = false;
};

// Stores one refresh of a card; true when anything shown changed.
bool update_card(CardView& view, const GpuSensors& sensors, std::optional<TuningValues> values, ProfileStatus profile);

// Where a card's profile field was drawn in this paint: its list opens below.
struct ListAnchor {
    std::size_t card = 0;
    float x = 0;
    float y = 0;
    float width = 0;
};

// What the header shows of "strom.json" (read by the electricity counter).
struct ElectricityFigures {
    double today_kwh = 0;
    double month_kwh = 0;
    std::string day;    // "YYYY-MM-DD" the day total belongs to
    std::string month;  // "YYYY-MM"
    std::string time;   // "YYYY-MM-DD HH:MM:SS" of the last save
};

struct LogPanel {
    std::string text;
    bool expanded = false;
    int first_line = 0;
    std::optional<LayoutRect> wheel_rect;
};

// The settings page's working copy; the snapshot of the same fields is taken
// whenever the page is loaded or saved.
struct SettingsDraft {
    AlarmThresholds thresholds;
    std::optional<double> price;  // currency per kWh
    std::string price_text;       // the price field, at most 8 characters
};

// A GPU slot's open profile list on the games page.
struct SlotList {
    std::size_t entry = 0;
    std::size_t slot = 0;
    std::vector<std::string> options;  // option 0 stands for no profile
};

struct GamesPage {
    std::optional<GamesList> list;  // none while "spiele.json" is unreadable
    std::string message;
    std::optional<double> capture_started_s;  // the foreground capture's countdown
    int capture_seconds_left = 0;             // shown while it runs
    std::optional<SlotList> open_slot;
    std::optional<LayoutRect> slot_anchor;                    // recorded by the open slot while painting
    std::optional<std::vector<StoreSuggestion>> suggestions;  // none while hidden
};

struct StatusMessage {
    enum class Kind { Error, Success, Neutral };
    std::string text;
    Kind kind = Kind::Neutral;
};

// Nine animated figures per section, so they glide to new readings; an
// inactive slot (no reading) has a NaN target.
inline constexpr std::size_t kGaugeSlots = 9;
using Gauges = std::array<Animated, kGaugeSlots>;
// What each slot shows in a card's section and in the processor's.
namespace card_gauge {
enum Slot : std::size_t { kVramUsed, kSharedUsed, kClock, kVramClock, kEdge, kFan, kPower, kVramFraction, kHotspot };
}
namespace cpu_gauge {
enum Slot : std::size_t { kTotal, kHighestCore, kRamFree, kPaging, kCommitUsed, kPageOutput };
}

// The pointer: what it is over, where a press began, and the last paint's
// hit list.
struct PointerState {
    std::optional<HitTarget> hover;
    std::optional<HitTarget> pressed;
    bool tracking_mouse = false;
    HitList hits;
};

// A panel a button opened below a row, as the last paint placed it.
struct PanelSpan {
    float top = 0;
    float height = 0;
};

struct Scrolling {
    float offset = 0;
    float content_height = 0;
    float viewport_height = 0;
    // After a panel opens: the page glides until the panel is in view.
    bool reveal_panel = false;
    std::optional<PanelSpan> panel;         // recorded by the paint while revealing
    std::optional<float> glide_target;      // the offset the page glides to
    std::optional<double> reveal_until_ms;  // then it stands there at once
};

struct AnimationState {
    std::vector<Animated> sections;  // cards + processor + disks
    std::vector<Gauges> gauges;      // one set per section
    Animated page_switch{1, 1, false};
    bool running = false;
    std::optional<double> last_tick_ms;
};

// The overview's controls besides the cards themselves.
struct OverviewPage {
    LogPanel log;
    std::optional<std::size_t> open_card_list;
    std::optional<ListAnchor> card_list_anchor;  // recorded by the card's section while painting
    std::optional<ValueEditor> editor;           // while it is open for a card
    CpuProfileControls cpu_profile;
};

struct SettingsPage {
    SettingsDraft draft;
    SettingsDraft saved;
    bool editing_price = false;
    StatusMessage status;
};

// The figures of the header.
struct HeaderFigures {
    std::optional<double> cpu_power_w;
    std::optional<ElectricityFigures> electricity;
    std::optional<double> price_per_kwh;
    std::optional<ActiveGame> active_game;
    AutostartState autostart = AutostartState::Unknown;
};

// What the overview shows besides the cards, and the levels it colours by.
struct SystemReadings {
    std::optional<SystemSample> sample;
    std::optional<CpuSample> cpu_sample;
    // Why the processor cannot be sampled ("CPU-Zähler nicht verfügbar");
    // empty while a sample may still come.
    std::string cpu_unmeasurable;
    unsigned cpu_empty_samples = 0;  // in a row
    std::string cpu_name;            // as Windows reports it; empty when unknown
    HistoryCopy history;             // the window's copy of the tray's hour
    bool history_shown = false;      // the last paint showed a chart (or its placeholder) in view
    AlarmThresholds thresholds;
    AlarmLevels alarm_levels;      // the window's own GPU hotspot and SSD levels
    std::vector<SmartInfo> smart;  // the SMART reader's latest list
    std::uint64_t smart_deliveries = 0;
    bool smart_task_exists = false;
    bool smart_copy_outdated = false;
    ProcessCost tray_cost;  // the running tray's own cost
    unsigned logical_processors = 1;
};

struct WindowState {
    float scale = 1;
    bool mock = false;
    LocalTime now;
    std::map<std::string, std::string> ui_state;

    std::vector<CardView> cards;
    std::string card_error;  // why the card list could not be read

    Page page = Page::Overview;
    Scrolling scrolling;
    PointerState pointer;
    AnimationState animation;

    OverviewPage overview;
    GamesPage games_page;
    SettingsPage settings_page;
    HeaderFigures header;
    SystemReadings readings;
};

inline constexpr float kDefaultWidth = 1200;
inline constexpr float kDefaultHeight = 820;
inline constexpr float kMinTrackWidth = 380;
inline constexpr float kMinTrackHeight = 420;
inline constexpr float kWheelStep = 48;
inline constexpr float kPageStep = 192;
inline constexpr int kLogWheelLines = 3;

// "TAKTWERK_BEARBEITEN": a decimal card number 1..card_count, an optional
// leading "+"; the 0-based card whose editor opens, none for anything else.
std::optional<std::size_t> edit_card_from(std::optional<std::string_view> value, std::size_t card_count);

// Fresh state: page 0, nothing hovered, sections expanded as "DETAIL_{i}" says.
WindowState make_window_state(std::map<std::string, std::string> ui_state, std::size_t card_count);
std::size_t section_count(std::size_t card_count);

// Log text from lines joined with "\r\n": opened when there are lines.
void set_log_lines(WindowState& state, const std::vector<std::string>& lines);
inline constexpr std::string_view kReadyText =
    "Bereit. „Vergleichen“ zeigt Profil gegen jetzige Werte (ändert nichts), „Anwenden …“ lädt die Profile nach "
    "Rückfrage.";

// Client pixels to layout units and the last paint's hit list.
std::optional<HitTarget> hit_test_client(const WindowState& state, float x_px, float y_px);
// The catcher of an open list counts as no hover unless a card list is open.
std::optional<HitTarget> hover_target(const WindowState& state, float x_px, float y_px);

float max_scroll(const WindowState& state);
void scroll_to(WindowState& state, float scroll);
void scroll_by(WindowState& state, float delta);
// A wheel notch: over the log list it moves the log by 3 lines, elsewhere the
// page by 48 units. Returns true when something changed.
bool wheel(WindowState& state, float x_px, float y_px, int wheel_delta);

// The offset that shows a panel whole with a margin, or its top when it is
// taller than the view; the offset itself when it is in view already.
float reveal_offset(const PanelSpan& panel, float offset, float viewport_height, float max_offset);
// Starts the glide to the panel the paint records next.
void reveal_next_panel(WindowState& state);
// The user scrolls himself: the glide stops where it is.
void stop_reveal(WindowState& state);
// After a paint: aims the glide at the recorded panel, and ends the reveal
// once the panel stands in view and nothing moves any more.
void aim_at_revealed_panel(WindowState& state);

// One step of the animation clock; true while something still moves.
bool animation_step(WindowState& state, double now_ms);
void toggle_section(WindowState& state, std::size_t section);
bool section_expanded(const WindowState& state, std::size_t section);
bool all_sections_expanded(const WindowState& state);
void switch_page(WindowState& state, Page page);

// The price field's keys; true when the character changed the text.
enum class PriceKey { Taken, Refused, Commit, Cancel };
PriceKey price_char(WindowState& state, char32_t ch);

// "oberflaeche.txt" as saved: the map plus the current "DETAIL_{i}" entries.
std::map<std::string, std::string> ui_state_to_save(std::map<std::string, std::string> map, const WindowState& state);

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};
// "{w}x{h}@{left},{top}"
std::string monitor_key(const ScreenRect& monitor);
// The saved rectangle for the last monitor when it is well formed and that
// monitor (or any monitor the rectangle meets) is attached.
std::optional<ScreenRect> saved_placement(const std::map<std::string, std::string>& ui_state,
                                          const std::vector<ScreenRect>& monitors);
void store_placement(std::map<std::string, std::string>& ui_state, const ScreenRect& monitor, const ScreenRect& window);

// Where the window opens, as its outer rectangle (frame and title bar): the
// requested one (a saved placement, or "--pos" with the default size), else
// the default size centred; either made to fit the work area of its monitor
// (smaller where it is larger, but not below the minimum size, and moved
// inside so the title bar can be reached).
ScreenRect opening_rect(const std::optional<ScreenRect>& requested, int default_width, int default_height,
                        const ScreenRect& work_area, int min_width, int min_height);

// The log lines shown when expanded: the first visible line is lowered so the
// last page is full; at most 12 lines.
struct LogWindow {
    int first = 0;
    std::vector<std::string_view> lines;
};
LogWindow log_window(std::string_view text TW_LIFETIMEBOUND, int first_line);

// Scroll-bar thumb (y and height) for a track.
struct Thumb {
    float y = 0;
    float height = 0;
};
Thumb scroll_thumb(float viewport, float content, float scroll, float track_height);

}  // namespace tw
