/*
 * Turns a stream of samples into a level from 0 to 2 with a German explanation. judge_sample()
 * feeds each sample into the bounded rings of MonitoringHistory, then looks for graphics memory
 * spilling over, for paging while a card is full and for heavy writing to C:, in that order of
 * severity. The history is changed on each call, so a sample must be passed in once and in time
 * order. merge_drive_alarm() can afterwards raise the result for a drive.
 */
#include "ueberwachung/verdict.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/log.h"
#include "base/text.h"
#include "ueberwachung/sampler.h"

namespace tw {
namespace {

constexpr double kFullShare = 0.97;
constexpr double kNormalMarginGb = 0.1;
constexpr double kStableSpreadGb = 0.2;
constexpr double kSpillGb = 0.5;

template <class Ring>
void push_bounded(Ring& ring, typename Ring::value_type value, std::size_t limit) {
    ring.push_back(value);
    while (ring.size() > limit) ring.pop_front();
}

// The ring must not be empty, as the mean would then be 0/0. With fewer than `count` values it
// averages those there are.
double mean_of_last(const std::deque<double>& ring, std::size_t count) {
    const std::size_t n = std::min(count, ring.size());
    return std::accumulate(ring.end() - static_cast<std::ptrdiff_t>(n), ring.end(), 0.0) / static_cast<double>(n);
}

// The process with the highest 15-minute average; the last in name order among equals.
struct TopWriter {
    std::string name;
    double average = 0;
};

std::optional<TopWriter> track_writers(MonitoringHistory& history, const SystemSample& sample) {
    std::map<std::string, double> rates;
    // Known processes start at 0, so one missing from this sample still gets a value and its old
    // rates move out of the window.
    for (const auto& [name, ring] : history.writers) rates[name] = 0;
    for (const ProcessWrite& write : sample.process_writes) rates[write.name] = write.write_mb_s;
    const std::size_t n = history.window_ticks();
    std::optional<TopWriter> top;
    for (const auto& [name, rate] : rates) {
        std::deque<double>& ring = history.writers[name];
        push_bounded(ring, rate, n);
        // A process without any write left in the window is forgotten, which keeps the map from
        // growing with each name ever seen. The loop runs over `rates`, so erasing here does not
        // disturb it.
        if (std::ranges::none_of(ring, [](double v) { return v > 0; })) {
            history.writers.erase(name);
            continue;
        }
        // Divides by the whole window, not by the values held, so a short burst is not overrated:
        // 60 MB/s in one of 30 ticks gives 2 MB/s.
        const double average = std::accumulate(ring.begin(), ring.end(), 0.0) / static_cast<double>(n);
        if (average > 0 && (!top || average >= top->average)) top = TopWriter{name, average};
    }
    return top;
}

std::string who_text(const std::optional<TopWriter>& top, const SystemSample& sample) {
    constexpr std::string_view kWsl = "WSL-VM läuft (ihre Ein-/Ausgabe ist nicht zuordenbar)";
    if (!top) return sample.wsl_vm_write_mb_s ? std::string(kWsl) : std::string();
    const std::string writer =
        writer_display_name(top->name) + " (" + format_decimal(top->average, 1) + " MB/s im Schnitt über 15 min)";
    if (!sample.wsl_vm_write_mb_s) return writer;
    return std::string(kWsl) + "; größter sonstiger Ein-/Ausgabe-Prozess: " + writer;
}

double c_write_rate(const SystemSample& sample) {
    const auto c = std::ranges::find(sample.drives, 'C', &DriveWrite::letter);
    return c == sample.drives.end() ? 0 : c->write_mb_s;
}

// A shared-memory level that holds while the graphics memory is not full
// becomes the adapter's new normal.
void update_baseline(std::deque<double>& baseline, std::deque<double>& growth, const GpuMemoryUse& memory,
                     double page_out) {
    const double shared = memory.shared_used_gb;
    // The first normal value is accepted only while nothing is paged out. After that a reading may
    // lie up to 0.1 GB above the mean, so the level can drift slowly; falling values are accepted
    // at once.
    const bool at_normal =
        baseline.empty() ? page_out <= 0 : shared <= mean_of_last(baseline, kBaselineValues) + kNormalMarginGb;
    if (at_normal) {
        push_bounded(baseline, shared, kBaselineValues);
        growth.clear();
    } else if (memory_full(memory) || page_out > 0) {
        // Shared memory that grows while the card is full or pages are written may be a spill, so
        // it must not count towards a new normal.
        growth.clear();
    } else {
        push_bounded(growth, shared, kBaselineValues);
        const auto [low, high] = std::ranges::minmax(growth);
        // Twelve readings in a row above normal and within 0.2 GB of each other replace the
        // baseline. With a mean of 0.4 GB, twelve readings between 0.8 and 0.9 GB make that the
        // new normal.
        if (growth.size() == kBaselineValues && high - low <= kStableSpreadGb) {
            baseline = growth;
            growth.clear();
        }
    }
}

}  // namespace

MonitoringHistory::MonitoringHistory(std::size_t adapters, unsigned period)
    : period_s(period), baseline(adapters), growth(adapters) {}

// Rounds up so that the window covers at least 15 minutes: a 30 s period gives 30 ticks, a 7 s
// period 129.
std::size_t MonitoringHistory::window_ticks() const {
    const unsigned period = std::max(period_s, 1u);
    return std::max<std::size_t>(1, (900 + period - 1) / period);
}

// A 10 s period gives 3 ticks; at 30 s the minimum of 2 applies, so a single sample never raises
// the paging finding.
std::size_t MonitoringHistory::page_ticks() const {
    const unsigned period = std::max(period_s, 1u);
    return std::max<std::size_t>(2, (30 + period - 1) / period);
}

// A total of 0 never counts as full. A 24 GB card is full from 23.28 GB.
bool memory_full(const GpuMemoryUse& memory) {
    return memory.dedicated_total_gb > 0 && memory.dedicated_used_gb >= kFullShare * memory.dedicated_total_gb;
}

std::optional<Verdict> judge_sample(MonitoringHistory& history, const SystemSample& sample) {
    const std::size_t adapters = sample.gpu_memory.size();
    // The normal levels as they stood before this sample.
    std::vector<std::optional<double>> normal(adapters);
    // Taken before the update below, so a reading cannot shift the level it is measured against.
    // An adapter without a baseline stays empty here and is not judged for spilling.
    for (std::size_t i = 0; i < adapters && i < history.baseline.size(); ++i) {
        if (!history.baseline[i].empty()) normal[i] = mean_of_last(history.baseline[i], kBaselineValues);
    }
    const double page_out = sample.page_output_per_s.value_or(0);
    const bool full = std::ranges::any_of(sample.gpu_memory, memory_full);
    const std::string who = who_text(track_writers(history, sample), sample);
    push_bounded(history.page_ring, PageEntry{page_out, full}, kLongRingValues);
    push_bounded(history.c_ring, c_write_rate(sample), kLongRingValues);
    for (std::size_t i = 0; i < adapters && i < history.baseline.size() && i < history.growth.size(); ++i) {
        update_baseline(history.baseline[i], history.growth[i], sample.gpu_memory[i], page_out);
    }
    // The histories have already taken this sample in; only the verdict is withheld.
    if (sample.first) return std::nullopt;

    std::vector<std::string> findings;
    for (std::size_t i = 0; i < adapters; ++i) {
        const GpuMemoryUse& memory = sample.gpu_memory[i];
        if (!memory_full(memory) || !normal[i]) continue;
        // With a normal level of 0.4 GB and 1.2 GB shared now, 0.8 GB counts as spilled, which is
        // over the 0.5 GB limit.
        const double spilled = memory.shared_used_gb - *normal[i];
        if (spilled >= kSpillGb) {
            findings.push_back(memory.label + " lagert aus (VRAM voll, geteilt +" + format_decimal(spilled, 1) +
                               " GB)");
        }
    }
    const std::size_t m = history.page_ticks();
    // The size check comes first because stepping back m entries in a shorter ring would leave it.
    // One entry without page output, or without a full adapter, breaks the run.
    if (history.page_ring.size() >= m &&
        std::all_of(history.page_ring.end() - static_cast<std::ptrdiff_t>(m), history.page_ring.end(),
                    [](const PageEntry& e) { return e.page_out_per_s > 0 && e.memory_full; })) {
        findings.emplace_back("Seitenausgabe läuft bei voller GPU mit wachsendem geteiltem Speicher");
    }
    if (!findings.empty()) return Verdict{2, join(findings, "; ")};

    const std::size_t n = history.window_ticks();
    // Stays silent until a full window of samples exists, so a burst soon after the start cannot
    // raise the level.
    if (history.c_ring.size() >= n && mean_of_last(history.c_ring, n) > kHeavyWriteMbS) {
        std::string text =
            "hohe SSD-Schreiblast (C: über 15 min im Schnitt > " + format_shortest(kHeavyWriteMbS) + " MB/s)";
        if (!who.empty()) text += " – Hauptverursacher (Ein-/Ausgabe, Platte und Netz gemischt): " + who;
        return Verdict{1, std::move(text)};
    }
    return Verdict{0, "keine Auffälligkeit"};
}

// Never lowers the level. A higher drive level puts its text in front; otherwise the text is
// appended and the level stays. The numbers behind the drive's level must follow the same 0 to 2
// scale.
void merge_drive_alarm(Verdict& verdict, const DriveAlarm& drive) {
    const int level = static_cast<int>(drive.level);
    const auto joined = [](const std::string& first, const std::string& second) {
        if (first.empty()) return second;
        if (second.empty()) return first;
        return first + "; " + second;
    };
    if (level > verdict.level) {
        verdict.level = level;
        verdict.text = joined(drive.text, verdict.text);
    } else if (!drive.text.empty()) {
        verdict.text = joined(verdict.text, drive.text);
    }
}

void append_monitoring_log(const std::string& path, const LocalTime& time, std::string_view line) {
    append_log_lines(path, {format_log_line(time, line)});
}

}  // namespace tw
