#pragma once
// What a click can hit: every control registers one of these while it is drawn.
#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

struct LayoutRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    // Left and top edges inside, right and bottom edges outside.
    bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool operator==(const LayoutRect&) const = default;
};

// The kinds of the frame; the pages add theirs with their own issues.
namespace hit_kind {
inline constexpr std::uint8_t kPage = 0;
inline constexpr std::uint8_t kThresholdStep = 1;  // sub 0 down, 1 up; index 0..5
inline constexpr std::uint8_t kSettingsSave = 2;
inline constexpr std::uint8_t kSettingsDiscard = 3;
inline constexpr std::uint8_t kSettingsFactory = 4;
inline constexpr std::uint8_t kPriceClear = 5;
inline constexpr std::uint8_t kPriceField = 6;
inline constexpr std::uint8_t kDiskLimits = 7;
inline constexpr std::uint8_t kRefresh = 8;
inline constexpr std::uint8_t kCompare = 9;
inline constexpr std::uint8_t kApply = 10;
inline constexpr std::uint8_t kAutostart = 11;
inline constexpr std::uint8_t kHelp = 12;
inline constexpr std::uint8_t kAllDetails = 13;
inline constexpr std::uint8_t kSection = 14;
inline constexpr std::uint8_t kChooseProfile = 15;
inline constexpr std::uint8_t kProfileField = 16;
inline constexpr std::uint8_t kCardProfileEntry = 17;
inline constexpr std::uint8_t kListCatcher = 18;
inline constexpr std::uint8_t kLogHeader = 19;
inline constexpr std::uint8_t kEditValues = 20;       // index: the card
inline constexpr std::uint8_t kEditorStep = 21;     // sub 0 down, 1 up; index: the row
inline constexpr std::uint8_t kEditorFocus = 22;    // index: the row
inline constexpr std::uint8_t kEditorStepSize = 23; // index: 0, 1, 2
inline constexpr std::uint8_t kEditorApply = 24;
inline constexpr std::uint8_t kEditorDiscard = 25;
inline constexpr std::uint8_t kEditorToProfile = 26;
inline constexpr std::uint8_t kCpuCompare = 27;
inline constexpr std::uint8_t kCpuCapture = 28;
inline constexpr std::uint8_t kCpuApply = 29;
inline constexpr std::uint8_t kCpuRestore = 30;
inline constexpr std::uint8_t kCpuEdit = 31;
inline constexpr std::uint8_t kCpuEditorStep = 32;  // sub 0 down, 1 up; index: the row
inline constexpr std::uint8_t kCpuEditorSave = 33;
inline constexpr std::uint8_t kCpuEditorDiscard = 34;
inline constexpr std::uint8_t kCpuAutostart = 35;
inline constexpr std::uint8_t kSmartTask = 36;
inline constexpr std::uint8_t kAutomaticSwitch = 37;
inline constexpr std::uint8_t kChooseProgram = 38;
inline constexpr std::uint8_t kForegroundProgram = 39;
inline constexpr std::uint8_t kSuggestions = 40;
inline constexpr std::uint8_t kAddSuggestion = 41;  // index: the suggestion
inline constexpr std::uint8_t kRemoveGame = 42;     // index: the entry
inline constexpr std::uint8_t kGameSlot = 43;       // index: the entry, index2: the slot
inline constexpr std::uint8_t kGameSlotEntry = 44;  // index: the option
inline constexpr std::uint8_t kNone = 255;
}  // namespace hit_kind

struct HitTarget {
    std::uint8_t kind = hit_kind::kNone;
    std::uint8_t sub = 0;
    std::uint64_t index = 0;
    std::uint64_t index2 = 0;
    bool operator==(const HitTarget&) const = default;
};

struct HitEntry {
    HitTarget target;
    LayoutRect rect;  // layout units, y in content coordinates
};

using HitList = std::vector<HitEntry>;

// The last entry that contains the point wins: what is drawn later lies on top.
std::optional<HitTarget> hit_test(const HitList& hits, float x, float y);

}  // namespace tw
