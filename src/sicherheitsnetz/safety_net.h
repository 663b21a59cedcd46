#pragma once
// The safety net under every profile: each write of a profile to a card is on
// probation for a few minutes. A driver restart within it counts against that
// profile content on that card; two in a row hold the content back from
// automatic loading until the user releases it or changes the file. The same
// record keeps the last driver restarts. Pure state changes; the file is
// read and written by safety_net_file.h.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/time_stamp.h"

namespace tw {

// One moment as the safety net needs it.
struct NetTime {
    std::int64_t unix_s = 0;  // what the file keeps
    LocalTime local;          // what users read
    double monotonic_s = 0;   // durations within one process
};

// A write of a profile content to a card, watched for a crash.
struct Probation {
    std::string profile_file;
    std::string fingerprint;  // of the file's bytes
    std::int64_t since_s = 0;
    std::string since_local;  // "YYYY-MM-DD HH:MM:SS"
    // The profile's values furthest beyond the card's factory values, for a
    // lock's text ("GPU-Takt max 2900 MHz (Standard 2500, +16 %)").
    std::vector<std::string> striking;
};

struct Failure {
    std::int64_t unix_s = 0;
    std::string local;  // "YYYY-MM-DD HH:MM:SS"
};

// What is known of one profile content on one card.
struct ContentRecord {
    std::string profile_file;
    std::string fingerprint;
    std::vector<Failure> failures;  // in a row, since the content was last proven
    bool locked = false;
    std::vector<std::string> striking;
};

struct CardNet {
    std::optional<Probation> probation;
    std::vector<ContentRecord> contents;  // only contents with a failure or a lock
};

struct RestartCard {
    std::string card_key;
    int gpu = 0;  // the card's number in that moment's card list
    std::string profile_file;
    bool failure = false;            // this restart counted a failure for it
    std::optional<double> reload_s;  // from the restart to the verified reload
    bool operator==(const RestartCard&) const = default;
};

struct DriverRestart {
    std::int64_t unix_s = 0;
    std::string local;
    bool driver_event = false;  // else found by a pass at factory values
    std::optional<std::string> game;
    std::vector<RestartCard> cards;
};

struct SafetyNet {
    std::map<std::string, CardNet> cards;  // by card key "SUBSYS_…|slot"
    std::vector<DriverRestart> restarts;   // oldest first
    // Set while a tray runs; still set at the next tray start after an
    // unclean end.
    std::optional<std::int64_t> tray_since;
};

inline constexpr std::size_t kKeptRestarts = 50;
inline constexpr std::int64_t kSameRestartS = 60;
inline constexpr std::size_t kFailuresToLock = 2;

// A lock that has just come about: said once.
struct NewLock {
    std::string card_key;
    ContentRecord content;
};

// A write that took opens a probation; one already open gives way.
void begin_probation(SafetyNet& net, const std::string& card_key, Probation probation);
// Probations that lasted `minutes` without a failure: their content is proven.
// True when one ended.
bool settle_probations(SafetyNet& net, std::int64_t now_s, int minutes);
// A crash while the card is on probation; nothing outside one.
std::optional<NewLock> count_failure(SafetyNet& net, const std::string& card_key, const Failure& when);

// The locked record of this content on the card, if any.
const ContentRecord* lock_of(const SafetyNet& net, const std::string& card_key, const std::string& fingerprint);
bool any_lock(const SafetyNet& net, const std::string& card_key);
// Forgets the card's failures and locks; true when something was locked.
bool release(SafetyNet& net, const std::string& card_key);

// A driver event (the second tray start the driver restart makes): counts a
// failure for each card in `cards` on probation, unless a pass already found
// this restart. `cards` are those with a profile in that moment.
std::vector<NewLock> note_driver_event(SafetyNet& net, const NetTime& now, std::vector<RestartCard> cards,
                                       const std::optional<std::string>& game);
// A pass found a card that held its profile back at factory values: the same
// restart as a driver event or another card's find within a minute.
std::optional<NewLock> note_factory_values(SafetyNet& net, const NetTime& now, RestartCard card,
                                           const std::optional<std::string>& game);
// The restart's reload of this card was verified after `seconds`; false when
// the restart did not wait for it (not its card, or timed already).
bool note_reload(SafetyNet& net, std::int64_t restart_unix_s, const std::string& card_key, double seconds);

// Tray start: a probation still open from before the computer started,
// when the tray before did not end cleanly, was ended by a crash.
std::vector<NewLock> note_tray_start(SafetyNet& net, std::int64_t now_s, std::int64_t system_start_s);
// A clean end (quit, log-off, update) closes open probations without counting.
void note_tray_end(SafetyNet& net);

std::string serialize_safety_net(const SafetyNet& net);
// A damaged file counts as empty; a damaged entry is left out alone.
SafetyNet parse_safety_net(const std::string& text);

}  // namespace tw
