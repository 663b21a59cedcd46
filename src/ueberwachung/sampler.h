#pragma once
// The system sampler: one per consumer, asked for a SystemSample at the
// consumer's own pace. It decides and computes here; the Windows adapter
// (sampler_win.h) only hands in counters, processor times, memory figures and
// the graphics adapters.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adl/gpu_cards.h"
#include "base/lifetime.h"
#include "base/counters.h"
#include "base/time_stamp.h"
#include "ueberwachung/system_sample.h"
#include "ueberwachung/write_day.h"

namespace tw {

// One processor's times in 100-ns units; kernel time includes idle time.
struct ProcessorTimes {
    std::int64_t idle = 0;
    std::int64_t kernel = 0;
    std::int64_t user = 0;
};

struct MemoryStatus {
    std::uint64_t total_phys = 0;
    std::uint64_t avail_phys = 0;
    std::uint64_t total_page_file = 0;  // the commit limit
    std::uint64_t avail_page_file = 0;
};

// A graphics adapter's description (DXGI).
struct GraphicsAdapter {
    std::uint32_t vendor_id = 0;
    std::uint32_t subsys_id = 0;
    std::int32_t luid_high = 0;
    std::uint32_t luid_low = 0;
    std::uint64_t dedicated_video_memory = 0;
};

// What the sampler asks of the system besides counters.
class SystemSource {
public:
    virtual ~SystemSource() = default;
    virtual std::uint32_t logical_drives() = 0;  // bit 0 = A:
    // Every adapter whose description could be read, in enumeration order.
    virtual std::vector<GraphicsAdapter> graphics_adapters() = 0;
    // One record per processor, or nothing when the call fails.
    virtual std::optional<std::vector<ProcessorTimes>> processor_times() = 0;
    virtual std::optional<MemoryStatus> memory_status() = 0;
    virtual LocalTime now() = 0;
};

struct CpuLoad {
    double total_pct = 0;
    double max_core_pct = 0;
};
// 0/0 unless both snapshots hold the same, non-zero number of processors.
CpuLoad cpu_load(std::span<const ProcessorTimes> previous, std::span<const ProcessorTimes> current);

// Installed memory subtracted from the commit limit, never below 0 (a machine
// without a page file has a limit below its memory).
double page_file_size_gb(const MemoryStatus& memory);

struct ProcessWrites {
    std::vector<ProcessWrite> process_writes;
    std::vector<ProcessWrite> top_writers;
    std::vector<ProcessWrite> vm_processes;
    std::optional<double> wsl_mb_s;
};
// "chrome#12" -> "chrome"; "a#b" and "x#" stay whole.
std::string_view process_base_name(std::string_view name TW_LIFETIMEBOUND);
std::string writer_display_name(std::string_view name);
ProcessWrites aggregate_process_writes(std::span<const CounterItem> items);

inline constexpr std::uint32_t kAmdVendorId = 0x1002;

// "luid_0x{high:08X}_0x{low:08X}_phys_0"
std::string adapter_instance_name(std::int32_t luid_high, std::uint32_t luid_low);
// Trimmed, one "0x" and then one "0X" removed, upper case.
std::string card_subsys_key(std::string_view subsys);
std::string adapter_subsys_key(std::uint32_t subsys_id);

struct AdapterMatch {
    std::string label;
    std::string instance;
    std::uint64_t card_number = 0;  // 1-based; 0 = not matched
    std::uint64_t dedicated_video_memory = 0;
};
// The AMD adapters, each matched to a card only when its key is unique on
// both sides; in enumeration order.
std::vector<AdapterMatch> match_adapters(const std::vector<GpuCard>& cards, std::span<const GraphicsAdapter> adapters);
// Matched cards by number, unmatched ones after them in their order.
std::uint64_t adapter_order(const AdapterMatch& match);
void sort_adapter_matches(std::vector<AdapterMatch>& matches);

struct SamplerOptions {
    bool track_daily_writes = false;
    bool with_process_counter = false;
};

class SystemSampler {
public:
    // Never fails as a whole: what cannot be measured is left out and named in
    // errors(). A null query counts as one that adds no counter.
    SystemSampler(std::unique_ptr<CounterQuery> query, std::unique_ptr<SystemSource> source,
                  const std::vector<GpuCard>& cards, SamplerOptions options);

    // `seconds_since_previous` is the caller's period; only the daily amount uses it.
    SystemSample sample(double seconds_since_previous);
    const std::vector<std::string>& errors() const { return errors_; }
    // The graphics memories each sample reports, in sample order.
    std::size_t gpu_memory_adapters() const { return gpus_.size(); }

private:
    struct DriveCounter {
        char letter;
        CounterId counter;
    };
    struct GpuCounters {
        AdapterMatch adapter;
        CounterId dedicated;
        CounterId shared;
    };

    std::optional<CounterId> add(const std::string& path);
    std::optional<double> read(const std::optional<CounterId>& counter);
    void add_gpu_counters(const std::vector<GpuCard>& cards);
    void measure_cpu(SystemSample& sample);
    void measure_memory(SystemSample& sample);

    std::unique_ptr<CounterQuery> query_;
    std::unique_ptr<SystemSource> source_;
    std::optional<CounterId> page_output_;
    std::optional<CounterId> paging_usage_;
    std::optional<CounterId> paging_peak_;
    std::vector<DriveCounter> drives_;
    std::optional<CounterId> processes_;
    std::vector<GpuCounters> gpus_;
    std::vector<ProcessorTimes> previous_cpu_times_;
    std::optional<WriteDayTracker> tracker_;  // only the sampler that owns the file
    bool first_sample_ = true;
    std::vector<std::string> errors_;
};

}  // namespace tw
