/*
 * Gives the window's colours names as compile-time constants, so a shade used in several places is
 * changed in one spot and the header can be included from several translation units.
 */
#pragma once
// The window's colours (ARGB); every page draws with these and no others.
#include <cstdint>

namespace tw::palette {

using Argb = std::uint32_t;

// The bytes run alpha, red, green, blue from the top: 0xFF0F1117 is alpha FF (opaque), red 0F,
// green 11 and blue 17.
inline constexpr Argb kBackground = 0xFF0F1117;
inline constexpr Argb kPanel = 0xFF181B24;
inline constexpr Argb kOpenList = 0xFF1B2030;
inline constexpr Argb kButton = 0xFF1F2330;
inline constexpr Argb kSelectedEntry = 0xFF222B45;
inline constexpr Argb kOutline = 0xFF2A2F3D;
inline constexpr Argb kHover = 0xFF2A3042;
inline constexpr Argb kSecondary = 0xFF2B3550;
inline constexpr Argb kWarningButton = 0xFF3A3220;
inline constexpr Argb kSwitchOff = 0xFF3A4052;
inline constexpr Argb kAccent = 0xFF5B8CFF;
inline constexpr Argb kAccentHover = 0xFF7AA2FF;
inline constexpr Argb kPaleAccent = 0xFFBFD0FF;
inline constexpr Argb kPrimaryLabel = 0xFF0B1020;
inline constexpr Argb kText = 0xFFE8EAF0;
inline constexpr Argb kSecondaryText = 0xFF9AA1B2;
inline constexpr Argb kMuted = 0xFF6B7284;
inline constexpr Argb kGood = 0xFF3DD68C;
inline constexpr Argb kWarning = 0xFFF5C451;
inline constexpr Argb kAlarm = 0xFFFF5C6C;
inline constexpr Argb kKnob = 0xFFFFFFFF;

}  // namespace tw::palette
