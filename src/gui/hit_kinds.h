#pragma once
// What a click in the window can hit: the kind of each control's hit target.
#include <cstdint>

#include "malen/hit_target.h"

namespace tw {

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
inline constexpr std::uint8_t kEditValues = 20;      // index: the card
inline constexpr std::uint8_t kEditorStep = 21;      // sub 0 down, 1 up; index: the row
inline constexpr std::uint8_t kEditorFocus = 22;     // index: the row
inline constexpr std::uint8_t kEditorStepSize = 23;  // index: 0, 1, 2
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
inline constexpr std::uint8_t kAddSuggestion = 41;   // index: the suggestion
inline constexpr std::uint8_t kRemoveGame = 42;      // index: the entry
inline constexpr std::uint8_t kGameSlot = 43;        // index: the entry, index2: the slot
inline constexpr std::uint8_t kGameSlotEntry = 44;   // index: the option
inline constexpr std::uint8_t kReleaseProfile = 45;  // index: the card
inline constexpr std::uint8_t kTakeCardBack = 46;    // index: the card
inline constexpr std::uint8_t kSaveHistory = 47;
inline constexpr std::uint8_t kLastKind = kSaveHistory;  // every kind up to here has a handler
inline constexpr std::uint8_t kNone = kNoHit;
}  // namespace hit_kind

}  // namespace tw
