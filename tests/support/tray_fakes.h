#pragma once
// What the tray's core decisions report to, recorded for the test, and a
// card with just the fields game switching looks at.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adl/gpu_cards.h"
#include "tray/tray_state.h"

namespace tw::testing {

struct BalloonHead {
    std::string title;
    BalloonIcon icon = BalloonIcon::Info;
    bool operator==(const BalloonHead&) const = default;
};

struct RecordingShell : TrayShell {
    std::vector<std::string> lines;
    std::vector<std::string> balloons;
    std::vector<BalloonHead> balloon_heads;  // one per balloon
    std::vector<unsigned> delayed_cycles;
    int icon_refreshes = 0;
    // The clock the safety net reads; tests move it.
    NetTime time{1'800'000'000, {2027, 1, 15, 14, 0, 0}, 1000};
    std::optional<std::string> foreground;
    std::vector<std::string> driver_users;  // what the module scan finds
    std::set<std::string> running;          // by file name
    int scans = 0;

    void log(std::string_view line) override { lines.emplace_back(line); }
    void balloon(std::string_view title, std::string_view text, BalloonIcon icon) override {
        balloons.emplace_back(text);
        balloon_heads.push_back({std::string(title), icon});
    }
    NetTime now() override { return time; }
    std::optional<std::string> foreground_program() override { return foreground; }
    std::vector<std::string> programs_with_driver_access() override {
        ++scans;
        return driver_users;
    }
    bool any_running(const std::vector<std::string>& names) override {
        return std::ranges::any_of(names, [&](const std::string& name) { return running.contains(name); });
    }
    // Moves the clock on, wall time and local time with it.
    void advance(int seconds) {
        time.unix_s += seconds;
        time.monotonic_s += seconds;
        int total = time.local.hour * 3600 + time.local.minute * 60 + time.local.second + seconds;
        time.local.day += total / 86'400;  // the tests stay within one month
        total %= 86'400;
        time.local.hour = total / 3600;
        time.local.minute = total / 60 % 60;
        time.local.second = total % 60;
    }
    void refresh_icon() override { ++icon_refreshes; }
    void start_delayed_cycle(unsigned delay_ms) override { delayed_cycles.push_back(delay_ms); }
    void trim_working_set() override {}
    void clear() {
        lines.clear();
        balloons.clear();
        balloon_heads.clear();
        delayed_cycles.clear();
    }
    // The log lines since the last call.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

inline GpuCard card_on_bus(std::string subsys, std::int32_t bus) {
    GpuCard card;
    card.subsys = std::move(subsys);
    card.slot = "PCI-" + std::to_string(bus);
    card.bus = bus;
    return card;
}

}  // namespace tw::testing
