#pragma once
// What a process costs the machine, from its own times and memory: the share
// of the processor over the last minute and its private memory. The window
// shows it for the tray, which runs all day.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace tw {

struct ProcessTimes {
    std::uint32_t process_id = 0;
    double monotonic_s = 0;                      // when read
    double cpu_s = 0;                            // user and kernel time so far
    std::optional<std::uint64_t> private_bytes;  // none when the system does not tell
};

class ProcessCost {
public:
    static constexpr double kWindowS = 60;

    // A new process id starts afresh.
    void add(const ProcessTimes& times);
    void clear() { samples_.clear(); }
    // Percent of the whole processor (all `processors` logical ones) over
    // up to the last minute; none before a second has passed.
    std::optional<double> cpu_percent(unsigned processors) const;
    bool empty() const { return samples_.empty(); }
    std::optional<std::uint64_t> private_bytes() const;

private:
    std::deque<ProcessTimes> samples_;
};

// "Taktwerk im Hintergrund: 0,01 % CPU · 3,2 MB" (without the memory when
// it is unknown); none without a sample.
std::optional<std::string> background_cost_text(const ProcessCost& cost, unsigned processors);

}  // namespace tw
