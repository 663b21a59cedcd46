#pragma once
// What the safety net says: the values that make a profile suspect, a lock's
// reason and the driver-restart line of a card.
#include <optional>
#include <string>
#include <vector>

#include "base/time_stamp.h"
#include "profil/compare_apply.h"
#include "sicherheitsnetz/safety_net.h"

namespace tw {

// Up to two of the profile's values furthest beyond the card's factory
// values in the risky direction (clocks and power above, voltage below),
// measured against the card's range: "GPU-Takt max 2900 MHz (Standard 2500, +16 %)".
std::vector<std::string> striking_values(const ProfileComparison& comparison);

// "2 Treiber-Abstürze kurz nach dem Laden (14:02, 14:09). Auffällig: …"
std::string lock_reason(const ContentRecord& content);

// The tray's one line when a lock comes about.
std::string lock_log_line(int gpu, const ContentRecord& content);

// A card whose profile is held back; the log's lines about it do not repeat
// the lock's word, the one line above says it once.
std::string held_back_text(const ContentRecord& content);

// "Treiber-Neustarts: 2 heute, zuletzt 14:09 (3,1 s bis neu geladen)";
// nothing before the first restart recorded.
std::optional<std::string> restart_summary(const SafetyNet& net, const std::string& card_key, const LocalTime& today);

}  // namespace tw
