/*
 * Turns power readings in watts into energy: the area between the previous and the current reading
 * is added to a day and a month counter, and the counters go to a sink about once a minute.
 * account_second is the way in and integrates before it saves, so a save contains the newest step.
 * ElectricityState carries the last reading, the counters and the time of the last save from call
 * to call. parse_counters takes back what counters_json writes, which lets the totals survive a
 * restart; the remaining functions format energy, cost and power for display.
 */
#include "strom/electricity.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/app_paths.h"
#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

std::string counters_file() {
    return app_paths::data_file("strom.json");
}

std::string json_string(const std::string& text) {
    // The replace handler turns invalid UTF-8 into the replacement character. The default strict
    // handler would throw here, in the middle of a save.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string comma_decimal(double value, int decimals) {
    std::string text = format_decimal(value, decimals);
    for (char& c : text) {
        if (c == '.') c = ',';
    }
    return text;
}

std::string whole_watts(double watts) {
    return format_decimal(std::round(watts), 0);
}

void save_now(ElectricityState& state, double now_s, const LocalTime& now, ElectricitySink& sink) {
    // An empty day means nothing was loaded and no interval has been counted yet. Skipping the
    // save keeps an unreadable file from being overwritten with zeros before there is something to
    // store.
    if (!state.counters.tag.empty()) {
        state.counters.zeit = format_time_stamp(now);
        if (auto saved = sink.save(state.counters); !saved) {
            sink.log("Tray: strom.json nicht geschrieben – " + saved.error());
        }
    }
    // Set after a failed or skipped save as well, so the next try waits a full interval and a
    // lasting write error is not logged once a second.
    state.last_save_s = now_s;
}

}  // namespace

ElectricityCounters parse_counters(std::string_view text) {
    // With exceptions switched off, a syntax error comes back as a discarded value, which the next
    // line catches.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return {};
    const auto field = [&](const char* key) { return json.find(key); };
    const auto tag = field("tag"), heute = field("heute_kwh"), monat = field("monat"), monat_kwh = field("monat_kwh");
    // Both totals are taken or neither is: one missing or mistyped field drops the record, so a
    // total is not restored without the period it belongs to. is_number also accepts integers, so
    // a stored 0 is fine.
    if (tag == json.end() || !tag->is_string() || heute == json.end() || !heute->is_number() || monat == json.end() ||
        !monat->is_string() || monat_kwh == json.end() || !monat_kwh->is_number()) {
        return {};
    }
    ElectricityCounters counters;
    counters.tag = tag->get<std::string>();
    counters.monat = monat->get<std::string>();
    counters.heute_kwh = heute->get<double>();
    counters.monat_kwh = monat_kwh->get<double>();
    // An overflowing number would be written back as no number at all.
    if (!std::isfinite(counters.heute_kwh) || !std::isfinite(counters.monat_kwh)) return {};
    // The save time is optional because no total depends on it.
    if (const auto zeit = field("zeit"); zeit != json.end() && zeit->is_string())
        counters.zeit = zeit->get<std::string>();
    return counters;
}

std::string counters_json(const ElectricityCounters& counters) {
    return "{\"heute_kwh\":" + format_shortest(counters.heute_kwh) + ",\"monat\":" + json_string(counters.monat) +
           ",\"monat_kwh\":" + format_shortest(counters.monat_kwh) + ",\"tag\":" + json_string(counters.tag) +
           ",\"zeit\":" + json_string(counters.zeit) + "}";
}

ElectricityCounters load_counters() {
    const auto text = read_file(counters_file());
    return text ? parse_counters(*text) : ElectricityCounters{};
}

Status save_counters(const ElectricityCounters& counters) {
    if (auto created = create_folders(app_paths::data_folder()); !created) return created;
    return write_file_atomic(counters_file(), counters_json(counters));
}

std::optional<double> power_total(std::span<const PowerComponent> components) {
    // Starts empty, not at 0, so that "nothing readable" stays different from 0 W. Readings of 200
    // W, absent and 65 W give 265; three absent ones give no total, which ends the running
    // interval in integrate_power.
    std::optional<double> total;
    for (const PowerComponent& component : components) {
        if (!component.present || !std::isfinite(component.watts) || component.watts < 0) continue;
        total = total.value_or(0) + component.watts;
    }
    return total;
}

void integrate_power(ElectricityState& state, std::optional<double> total_w, double now_s, const LocalTime& now) {
    if (!total_w || !std::isfinite(*total_w) || *total_w < 0) {
        // Forgetting the last point makes the next valid reading open a new interval, so an outage
        // is not bridged by a line between its two ends.
        state.last_power.reset();
        return;
    }
    // Copied before the new point replaces it. The new point is stored even when the step is
    // rejected below, so counting resumes from here.
    const auto previous = state.last_power;
    state.last_power = ElectricityState::PowerPoint{now_s, *total_w};
    if (!previous) return;
    const double dt = now_s - previous->at_s;
    // The negated form also rejects a NaN step, which a plain "dt <= 0" test would let through. A
    // step of exactly 300 s still counts.
    if (!(dt > 0 && dt <= kMaxIntegrationStepS)) return;  // a gap only starts a new interval

    const std::string stamp = format_time_stamp(now);
    ElectricityCounters& counters = state.counters;
    // The roll-over comes before the addition, so an interval across midnight belongs wholly to
    // the day in which it ends. The test is for a different day, not a later one, so a clock set
    // back to yesterday also restarts the day total.
    if (const std::string day = stamp.substr(0, 10); day != counters.tag) {
        counters.tag = day;
        counters.heute_kwh = 0;
    }
    if (const std::string month = stamp.substr(0, 7); month != counters.monat) {
        counters.monat = month;
        counters.monat_kwh = 0;
    }
    // Trapezoid rule: 200 W and then 300 W average 250 W; watts times seconds are joules, and
    // 3,600,000 of them make one kWh. An hour at 250 W thus adds 0.25 kWh.
    const double average = (*total_w + previous->total_w) / 2;
    // Two huge finite readings can overflow to infinity when summed, and an infinite total could
    // not be repaired by later steps.
    if (!std::isfinite(average) || average < 0) return;
    const double kwh = average * dt / 3'600'000;
    counters.heute_kwh += kwh;
    counters.monat_kwh += kwh;
}

void account_second(ElectricityState& state, std::optional<double> total_w, double now_s, const LocalTime& now,
                    ElectricitySink& sink) {
    integrate_power(state, total_w, now_s, now);
    // Without an earlier save the test falls through, so the first call after a start goes to
    // save_now at once.
    if (state.last_save_s && now_s - *state.last_save_s < kSaveIntervalS) return;
    save_now(state, now_s, now, sink);
}

void save_on_exit(ElectricityState& state, double now_s, const LocalTime& now, ElectricitySink& sink) {
    save_now(state, now_s, now, sink);
}

std::optional<double> electricity_price(const SettingsStore& settings) {
    const auto text = settings.get("STROMPREIS");
    if (!text) return std::nullopt;
    const auto price = parse_decimal(trim(*text));
    if (!price || !std::isfinite(*price) || *price < 0) return std::nullopt;
    return price;
}

std::string kwh_text(double kwh) {
    return comma_decimal(kwh, 2) + " kWh";
}

std::string cost_text(double kwh, double price_per_kwh) {
    return comma_decimal(kwh * price_per_kwh, 2) + " €";
}

std::string power_short_text(std::optional<double> gpu_w, std::optional<double> cpu_w) {
    // Adds first and rounds once: 100.4 W and 50.4 W show as 151, where rounding the parts would
    // give 150.
    if (gpu_w && cpu_w) return whole_watts(*gpu_w + *cpu_w) + " W";
    if (gpu_w) return whole_watts(*gpu_w) + " W nur GPU";
    if (cpu_w) return whole_watts(*cpu_w) + " W nur CPU";
    return "– W";
}

std::string power_long_text(std::optional<double> gpu_w, std::optional<double> cpu_w) {
    if (gpu_w && cpu_w) return whole_watts(*gpu_w + *cpu_w) + " W";
    if (cpu_w) return whole_watts(*cpu_w) + " W (nur CPU – GPU-Treiber nicht lesbar)";
    if (gpu_w) return whole_watts(*gpu_w) + " W (nur GPU – CPU-Zähler nicht lesbar)";
    return "– W (weder GPU-Treiber noch CPU-Zähler lesbar)";
}

}  // namespace tw
