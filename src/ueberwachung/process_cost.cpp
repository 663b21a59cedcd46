/*
 * Keeps a sliding window of process readings and derives the processor share from its two ends.
 * add() trims the window, cpu_percent() compares oldest with newest, and background_cost_text()
 * joins the share and the latest memory figure into one line.
 */
#include "ueberwachung/process_cost.h"

#include <algorithm>

#include "base/text.h"

namespace tw {

// A changed process id or a clock running backwards empties the window, as differences across
// either mean nothing. With samples at 0, 30 and 61 s, adding 95 drops only the first, leaving a
// 65 s span.
void ProcessCost::add(const ProcessTimes& times) {
    if (!samples_.empty() &&
        (samples_.back().process_id != times.process_id || times.monotonic_s < samples_.back().monotonic_s)) {
        samples_.clear();
    }
    samples_.push_back(times);
    // Keep the newest sample at least a minute old as the window's start.
    while (samples_.size() > 2 && times.monotonic_s - samples_[1].monotonic_s >= kWindowS) samples_.pop_front();
}

std::optional<double> ProcessCost::cpu_percent(unsigned processors) const {
    if (samples_.size() < 2 || processors == 0) return std::nullopt;
    const ProcessTimes& first = samples_.front();
    const ProcessTimes& last = samples_.back();
    const double wall_s = last.monotonic_s - first.monotonic_s;
    if (wall_s < 1) return std::nullopt;
    const double busy_s = std::max(0.0, last.cpu_s - first.cpu_s);
    // For example, 1.2 s busy within 60 s on 8 processors gives 100 * 1.2 / 480 = 0.25 percent.
    return 100.0 * busy_s / (wall_s * processors);
}

std::optional<std::uint64_t> ProcessCost::private_bytes() const {
    if (samples_.empty()) return std::nullopt;
    return samples_.back().private_bytes;
}

std::optional<std::string> background_cost_text(const ProcessCost& cost, unsigned processors) {
    if (cost.empty()) return std::nullopt;
    const auto percent = cost.cpu_percent(processors);
    // Two decimals; a cost that is there but rounds to nothing says so.
    std::string text = "Taktwerk im Hintergrund: " +
                       (!percent                           ? std::string("…")
                        : *percent > 0 && *percent < 0.005 ? std::string("< 0,01")
                                                           : format_decimal_comma(*percent, 2)) +
                       " % CPU";
    if (const auto bytes = cost.private_bytes()) {
        text += " · " + format_decimal_comma(static_cast<double>(*bytes) / (1024.0 * 1024.0), 1) + " MB";
    }
    return text;
}

}  // namespace tw
