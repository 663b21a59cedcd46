/*
 * Builds the German texts about suspect values, locks and driver restarts from records passed in,
 * and changes none of them. The striking values are worded when a probation opens and kept as
 * finished text, which lock_reason later joins to the failure times. Time stamps are cut by fixed
 * positions, so the code depends on the form "YYYY-MM-DD HH:MM:SS".
 */
#include "sicherheitsnetz/safety_net_texts.h"

#include <algorithm>
#include <cmath>

#include "adl/tuning.h"
#include "base/text.h"

namespace tw {
namespace {

// The side of the factory value on which a setting becomes suspect.
enum class Risk { Above, Below };

std::optional<Risk> risk_of(unsigned od8_index) {
    switch (static_cast<int>(od8_index)) {
        case od8::kGpuClockMax:
        case od8::kVramClockMax:
        case od8::kPowerLimit:
        case od8::kTdcLimit: return Risk::Above;
        case od8::kVoltageMax: return Risk::Below;
        // Any other setting is never named as striking, however far it is from its default.
        default: return std::nullopt;
    }
}

std::string signed_percent(long percent) {
    if (percent < 0) return "−" + std::to_string(-percent) + " %";  // a real minus, as in print
    // Zero takes the plus too: 2501 against 2500 is 0.04 %, rounded to "+0 %".
    return "+" + std::to_string(percent) + " %";
}

std::string striking_text(const ComparisonRow& row) {
    std::string text = row.label + " " + std::to_string(row.profile_value) + " " + row.unit + " (Standard " +
                       std::to_string(row.default_value);
    // A default of 0 allows no percentage, so the text then ends after "Standard 0". Dividing by
    // the magnitude keeps the sign true for negative defaults: from −50 to −25 is 100 × 25 / 50 =
    // +50 %.
    if (row.default_value != 0) {
        const double change = 100.0 * (row.profile_value - row.default_value) / std::abs(row.default_value);
        text += ", " + signed_percent(std::lround(change));
    }
    return text + ")";
}

// "HH:MM" of a stamp, with the date when it is not the day of `reference`.
std::string clock_of(const std::string& stamp, const std::string& reference) {
    // The minutes end at character 16; on a much shorter stamp substr would throw.
    if (stamp.size() < 16) return stamp;
    const std::string clock = stamp.substr(11, 5);
    if (reference.size() >= 10 && stamp.compare(0, 10, reference, 0, 10) == 0) return clock;
    // Day 07 of month 03 at 14:02 becomes "07.03. 14:02". A reference shorter than a date also
    // leads here.
    return stamp.substr(8, 2) + "." + stamp.substr(5, 2) + ". " + clock;
}

std::string date_of(const LocalTime& time) {
    return format_time_stamp(time).substr(0, 10);
}

}  // namespace

std::vector<std::string> striking_values(const ProfileComparison& comparison) {
    std::vector<std::pair<double, const ComparisonRow*>> ranked;
    for (const ComparisonRow& row : comparison.rows) {
        const auto risk = risk_of(row.od8_index);
        // An empty range is left out because the range is the divisor below.
        if (!risk || !row.limits_known || row.max <= row.min) continue;
        // Computed in 64 bits, since the difference of two int values can overflow.
        const std::int64_t beyond = *risk == Risk::Above ? std::int64_t{row.profile_value} - row.default_value
                                                         : std::int64_t{row.default_value} - row.profile_value;
        if (beyond <= 0) continue;
        // The share of the card's range makes different units comparable: 400 MHz beyond in a
        // range of 2500 is 0.16 and ranks behind 10 % beyond in a range of 25, which is 0.4. The
        // pointer stays valid because the rows belong to the caller's comparison.
        ranked.emplace_back(static_cast<double>(beyond) / (std::int64_t{row.max} - row.min), &row);
    }
    // Stable, so equal shares keep the order of the rows.
    std::ranges::stable_sort(ranked, [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < ranked.size() && i < 2; ++i) texts.push_back(striking_text(*ranked[i].second));
    return texts;
}

std::string lock_reason(const ContentRecord& content) {
    std::vector<std::string> times;
    // The last failure sets the day, so only failures from another day carry a date: 23:58 and
    // then 00:03 after midnight read "07.03. 23:58, 00:03".
    const std::string last = content.failures.empty() ? std::string() : content.failures.back().local;
    for (const Failure& failure : content.failures) times.push_back(clock_of(failure.local, last));
    std::string text =
        std::to_string(content.failures.size()) + " Treiber-Abstürze kurz nach dem Laden (" + join(times, ", ") + ").";
    if (content.striking.empty()) return text + " Kein Wert geht über die Standardwerte der Karte hinaus.";
    return text + " Auffällig: " + join(content.striking, ", ");
}

std::string lock_log_line(int gpu, const ContentRecord& content) {
    return "Tray: GPU " + std::to_string(gpu) + " – " + content.profile_file + " gesperrt: " + lock_reason(content);
}

std::string held_back_text(const ContentRecord& content) {
    return content.profile_file + " wird nach " + std::to_string(content.failures.size()) +
           " Treiber-Abstürzen nicht automatisch geladen (Fenster: „Wieder freigeben“)";
}

std::optional<std::string> restart_summary(const SafetyNet& net, const std::string& card_key, const LocalTime& today) {
    if (net.restarts.empty()) return std::nullopt;
    const std::string day = date_of(today);
    // Counts restarts of the whole computer, not just this card's. With none today the line still
    // appears, as "0 heute", and the last one is shown with its date.
    const auto today_count =
        std::ranges::count_if(net.restarts, [&](const DriverRestart& r) { return r.local.compare(0, 10, day) == 0; });
    const DriverRestart& last = net.restarts.back();
    std::string text =
        "Treiber-Neustarts: " + std::to_string(today_count) + " heute, zuletzt " + clock_of(last.local, day);
    // Only the newest restart is searched: a card that was not part of it, or whose reload is not
    // yet timed, gets no seconds, even if an earlier restart has them.
    const auto card = std::ranges::find(last.cards, card_key, &RestartCard::card_key);
    if (card != last.cards.end() && card->reload_s) {
        text += " (" + format_decimal_comma(*card->reload_s, 1) + " s bis neu geladen)";
    }
    return text;
}

}  // namespace tw
