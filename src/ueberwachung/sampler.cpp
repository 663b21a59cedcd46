/*
 * Turns raw counters, processor snapshots and adapter descriptions into one SystemSample per call.
 * The free functions compute on plain values and ask nothing of the system; SystemSampler feeds
 * them from a CounterQuery and a SystemSource. Its constructor registers the counters and makes a
 * first collection, and sample() collects again before it reads them. The processor baseline, the
 * first-sample flag and the day's tracker carry over between calls, so one object belongs to one
 * sequence of samples.
 */
#include "ueberwachung/sampler.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/text.h"

namespace tw {
namespace {

// Deltas of raw kernel counters: unsigned arithmetic cannot overflow.
double delta(std::int64_t before, std::int64_t after) {
    // The cast back to signed keeps a counter that fell as a small negative number: 5 to 3 gives
    // -2, not a value near 2^64.
    return static_cast<double>(
        static_cast<std::int64_t>(static_cast<std::uint64_t>(after) - static_cast<std::uint64_t>(before)));
}

// Callers rule out a total of 0 first, since no clamp can repair 0/0. The lower bound catches idle
// time that advanced further than kernel plus user time, which makes busy negative.
double percent_of(double busy, double total) {
    return std::clamp(100.0 * busy / total, 0.0, 100.0);
}

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Eight digits and the terminator fill the buffer exactly: 0x1A2B becomes "00001A2B".
std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

CpuLoad cpu_load(std::span<const ProcessorTimes> previous, std::span<const ProcessorTimes> current) {
    CpuLoad load;
    // The sampler's first call arrives with an empty baseline and ends here. With differing sizes,
    // index i could not be paired between the snapshots.
    if (previous.empty() || previous.size() != current.size()) return load;
    double busy_sum = 0;
    double total_sum = 0;
    for (std::size_t i = 0; i < current.size(); ++i) {
        // Kernel time already contains idle time, so kernel plus user is the whole interval and
        // idle is taken off once. Kernel +80, user +20 and idle +70 give a total of 100 and 30
        // busy, so 30 %.
        const double total = delta(previous[i].kernel, current[i].kernel) + delta(previous[i].user, current[i].user);
        const double busy = total - delta(previous[i].idle, current[i].idle);
        // A processor whose times did not advance has no percentage and is left out of the
        // maximum, which also avoids a division by zero.
        if (total >= 1) load.max_core_pct = std::max(load.max_core_pct, percent_of(busy, total));
        busy_sum += busy;
        total_sum += total;
    }
    // Divides the summed times instead of averaging the percentages, so each processor weighs as
    // much as the time it recorded.
    if (total_sum > 0) load.total_pct = percent_of(busy_sum, total_sum);
    return load;
}

double page_file_size_gb(const MemoryStatus& memory) {
    // Must come before the subtraction, which is unsigned and would wrap to a huge size. A limit
    // of 40 GB with 32 GB of memory gives 8 GB.
    if (memory.total_page_file <= memory.total_phys) return 0;
    return static_cast<double>(memory.total_page_file - memory.total_phys) / kBytesPerGb;
}

std::string_view process_base_name(std::string_view name) {
    const std::size_t hash = name.find('#');
    // Only the first '#' is tried, and everything after it must be digits, so "a#1#2" stays whole.
    if (hash != std::string_view::npos && is_digits(name.substr(hash + 1))) return name.substr(0, hash);
    return name;
}

// Matches whole names only, so it expects the base name: "vmmem#1" would come back unchanged.
std::string writer_display_name(std::string_view name) {
    if (name == "vmmemWSL") return "WSL (vmmemWSL)";
    if (name == "vmmem") return "Hyper-V-VM (vmmem)";
    return std::string(name);
}

// One pass builds separate views of the same items: positive rates summed per base name, the VM
// processes one by one, and the WSL rate. With chrome at 2 MB/s and chrome#1 at 3 MB/s,
// process_writes holds a single chrome entry of 5.
ProcessWrites aggregate_process_writes(std::span<const CounterItem> items) {
    ProcessWrites writes;
    std::map<std::string, double, std::less<>> by_name;
    for (const CounterItem& item : items) {
        if (item.status > kCounterNewData || !item.name) continue;
        const std::string& name = *item.name;
        // "_Total" is the sum over the other instances and would count their writes a second time.
        if (name == "_Total" || name == "Idle") continue;
        const double rate = item.value / kBytesPerMb;
        // The first such item gives the optional a value even at rate 0, so an idle WSL reports 0
        // while an absent one stays empty.
        if (name == "vmmemWSL") writes.wsl_mb_s = writes.wsl_mb_s.value_or(0) + rate;
        // Tests the full instance name, so numbered instances remain separate entries, and
        // whatever else begins with "vm" is listed too.
        if (name.starts_with("vm")) writes.vm_processes.push_back({name, rate});
        if (rate > 0) {
            const std::string_view base = process_base_name(name);
            // The map's std::less<> allows a lookup by string_view; a string is built only for a
            // name not seen before.
            auto found = by_name.find(base);
            if (found == by_name.end()) found = by_name.emplace(std::string(base), 0.0).first;
            found->second += rate;
        }
    }
    writes.process_writes.reserve(by_name.size());
    for (auto& [name, rate] : by_name) writes.process_writes.push_back({name, rate});
    // The map hands the names over in sorted order and the sort is stable, so equal rates stay in
    // name order instead of changing places between samples.
    std::ranges::stable_sort(writes.process_writes, std::ranges::greater{}, &ProcessWrite::write_mb_s);
    for (std::size_t i = 0; i < std::min<std::size_t>(3, writes.process_writes.size()); ++i) {
        const ProcessWrite& writer = writes.process_writes[i];
        // Display names are applied only here; process_writes keeps the base names.
        writes.top_writers.push_back({writer_display_name(writer.name), writer.write_mb_s});
    }
    return writes;
}

std::string adapter_instance_name(std::int32_t luid_high, std::uint32_t luid_low) {
    // Has to match the counter's instance name character for character. The cast prints a negative
    // high part as its bit pattern, -1 as FFFFFFFF.
    return "luid_0x" + hex8(static_cast<std::uint32_t>(luid_high)) + "_0x" + hex8(luid_low) + "_phys_0";
}

// " 0x1da2e1ff" becomes "1DA2E1FF", the form hex8 gives the adapter's key. Nothing is padded: a
// card reporting "E1FF" would not match the adapter key "0000E1FF".
std::string card_subsys_key(std::string_view subsys) {
    std::string_view key = trim(subsys);
    if (key.starts_with("0x")) key.remove_prefix(2);
    if (key.starts_with("0X")) key.remove_prefix(2);
    return ascii_upper(key);
}

std::string adapter_subsys_key(std::uint32_t subsys_id) {
    return hex8(subsys_id);
}

std::vector<AdapterMatch> match_adapters(const std::vector<GpuCard>& cards, std::span<const GraphicsAdapter> adapters) {
    std::vector<const GraphicsAdapter*> amd;
    for (const GraphicsAdapter& adapter : adapters) {
        if (adapter.vendor_id == kAmdVendorId) amd.push_back(&adapter);
    }
    std::vector<std::string> card_keys;
    for (const GpuCard& card : cards) card_keys.push_back(card_subsys_key(card.subsys));

    std::vector<AdapterMatch> matches;
    for (const GraphicsAdapter* adapter : amd) {
        const std::string key = adapter_subsys_key(adapter->subsys_id);
        AdapterMatch match;
        match.instance = adapter_instance_name(adapter->luid_high, adapter->luid_low);
        match.dedicated_video_memory = adapter->dedicated_video_memory;
        // The adapter counts itself, so 1 means that no other AMD adapter shares its key.
        const auto same_adapters = std::ranges::count_if(
            amd, [&](const GraphicsAdapter* other) { return other->subsys_id == adapter->subsys_id; });
        const auto card = std::ranges::find(card_keys, key);
        // Two cards of the same model can share a key, and nothing here could tell which adapter
        // is which. Both then stay unmatched rather than risk showing one card's memory under the
        // other's number. The count of 1 also guarantees that `card` points at an entry.
        if (same_adapters == 1 && std::ranges::count(card_keys, key) == 1) {
            match.card_number = static_cast<std::uint64_t>(card - card_keys.begin()) + 1;
            match.label = "GPU " + std::to_string(match.card_number);
        } else {
            match.label = "AMD-Adapter (nicht eindeutig zugeordnet, Kennung " + match.instance + ")";
        }
        matches.push_back(std::move(match));
    }
    return matches;
}

std::uint64_t adapter_order(const AdapterMatch& match) {
    // Card number 0 would sort first, so it is mapped to the largest key.
    return match.card_number == 0 ? UINT64_MAX : match.card_number;
}

void sort_adapter_matches(std::vector<AdapterMatch>& matches) {
    std::ranges::stable_sort(matches, {}, adapter_order);
}

SystemSampler::SystemSampler(std::unique_ptr<CounterQuery> query, std::unique_ptr<SystemSource> source,
                             const std::vector<GpuCard>& cards, SamplerOptions options)
    : query_(std::move(query)), source_(std::move(source)) {
    page_output_ = add("\\Memory\\Pages Output/sec");
    if (!page_output_) errors_.push_back("Seitenausgabe nicht messbar");
    paging_usage_ = add("\\Paging File(_Total)\\% Usage");
    paging_peak_ = add("\\Paging File(_Total)\\% Usage Peak");

    // One bit per letter: a mask of binary 1100 yields C and D.
    const std::uint32_t drive_bits = source_->logical_drives();
    for (int bit = 0; bit < 26; ++bit) {
        if ((drive_bits >> bit & 1u) == 0) continue;
        const char letter = static_cast<char>('A' + bit);
        const auto counter = add("\\LogicalDisk(" + std::string(1, letter) + ":)\\Disk Write Bytes/sec");
        // A drive whose counter cannot be added is left out without an entry in errors_.
        if (counter) drives_.push_back({letter, *counter});
    }
    if (options.with_process_counter) {
        processes_ = add("\\Process(*)\\IO Write Bytes/sec");
        if (!processes_) errors_.push_back("Prozess-Schreiblast nicht messbar");
    }
    add_gpu_counters(cards);

    if (options.track_daily_writes) tracker_.emplace(date_text(source_->now()));
    // A first collection now gives the first sample two for its rates.
    if (query_) query_->collect();
}

std::optional<CounterId> SystemSampler::add(const std::string& path) {
    return query_ ? query_->add(path) : std::nullopt;
}

// query_ needs no test here: an id comes only from add(), which returns none without a query.
std::optional<double> SystemSampler::read(const std::optional<CounterId>& counter) {
    if (!counter) return std::nullopt;
    return readable(query_->value(*counter));
}

void SystemSampler::add_gpu_counters(const std::vector<GpuCard>& cards) {
    const std::vector<GraphicsAdapter> adapters = source_->graphics_adapters();
    std::vector<GpuCounters> kept;
    for (AdapterMatch& match : match_adapters(cards, adapters)) {
        const std::string memory = "\\GPU Adapter Memory(" + match.instance + ")\\";
        const auto dedicated = add(memory + "Dedicated Usage");
        const auto shared = add(memory + "Shared Usage");
        // Both counters are required, so every kept row can be read in full; one missing counter
        // drops the adapter.
        if (dedicated && shared) {
            kept.push_back({std::move(match), *dedicated, *shared});
        } else {
            errors_.push_back("GPU-Speicher für " + match.instance + " nicht messbar");
        }
    }
    // Messages above name dropped adapters in enumeration order; rows are sorted.
    std::ranges::stable_sort(kept, {}, [](const GpuCounters& gpu) { return adapter_order(gpu.adapter); });
    gpus_ = std::move(kept);
}

void SystemSampler::measure_cpu(SystemSample& sample) {
    auto times = source_->processor_times();
    if (!times || times->empty()) return;  // the old baseline stays
    const CpuLoad load = cpu_load(previous_cpu_times_, *times);
    sample.cpu_total_pct = load.total_pct;
    sample.cpu_max_core_pct = load.max_core_pct;
    // Replaced only after cpu_load has compared both snapshots. After a failed reading the next
    // load therefore covers the longer interval, and after a change in the processor count one
    // sample reports 0 before the figures resume.
    previous_cpu_times_ = std::move(*times);
}

void SystemSampler::measure_memory(SystemSample& sample) {
    const auto memory = source_->memory_status();
    // On failure the memory figures stay 0 and the paging percentages stay empty.
    if (!memory) return;
    sample.ram_free_gb = static_cast<double>(memory->avail_phys) / kBytesPerGb;
    const std::uint64_t used =
        memory->total_page_file > memory->avail_page_file ? memory->total_page_file - memory->avail_page_file : 0;
    sample.commit_used_gb = static_cast<double>(used) / kBytesPerGb;
    sample.commit_limit_gb = static_cast<double>(memory->total_page_file) / kBytesPerGb;
    sample.paging_usage_pct = read(paging_usage_);
    sample.paging_peak_pct = read(paging_peak_);
    // The usage counter is a percentage of the page file: 8 GB at 25 % is 2 GB. An unreadable
    // percentage counts as 0.
    sample.pagefile_used_gb = page_file_size_gb(*memory) * sample.paging_usage_pct.value_or(0) / 100;
}

SystemSample SystemSampler::sample(double seconds_since_previous) {
    // Comes before every read(), so all counter values of a sample stem from the same collection.
    if (query_) query_->collect();
    SystemSample sample;
    sample.first = first_sample_;
    // Taken once for both the time stamp and the day, so a sample made around midnight cannot
    // carry two different dates.
    const LocalTime now = source_->now();
    sample.time = format_time_stamp(now);
    measure_cpu(sample);
    measure_memory(sample);
    sample.page_output_per_s = read(page_output_);

    for (const DriveCounter& drive : drives_) {
        // An unreadable counter reports 0 rather than losing its row, so each sample lists the
        // same drives in the same order.
        sample.drives.push_back({drive.letter, read(drive.counter).value_or(0) / kBytesPerMb});
    }
    const std::string today = date_text(now);
    if (tracker_) {
        // Needs the drive rates filled in above and the first flag, which tells the tracker that
        // these rates are not yet meaningful.
        tracker_->add(sample.drives, seconds_since_previous, sample.first, today);
        write_write_day_file(tracker_->day(), tracker_->written());
        sample.written_today = tracker_->written();
    } else {
        // Without a tracker this sampler never writes the day file and only shows what is stored
        // there.
        sample.written_today = read_write_day_file(today);
    }

    if (processes_) {
        // Only a counter that was added is read as an array: Wine's own PDH
        // ends the process on that call.
        const std::vector<CounterItem> items = query_->items(*processes_);
        ProcessWrites writes = aggregate_process_writes(items);
        sample.process_writes = std::move(writes.process_writes);
        sample.top_writers = std::move(writes.top_writers);
        sample.vm_processes = std::move(writes.vm_processes);
        sample.wsl_vm_write_mb_s = writes.wsl_mb_s;
    }
    for (const GpuCounters& gpu : gpus_) {
        GpuMemoryUse use;
        use.label = gpu.adapter.label;
        use.dedicated_used_gb = read(gpu.dedicated).value_or(0) / kBytesPerGb;
        use.shared_used_gb = read(gpu.shared).value_or(0) / kBytesPerGb;
        use.dedicated_total_gb = static_cast<double>(gpu.adapter.dedicated_video_memory) / kBytesPerGb;
        use.card_number = gpu.adapter.card_number;
        use.matched = gpu.adapter.card_number != 0;
        sample.gpu_memory.push_back(std::move(use));
    }
    // Cleared last, after this sample and the tracker have used it.
    first_sample_ = false;
    return sample;
}

}  // namespace tw
