/*
 * Keeps an hour of one-second samples in a block of 32-bit words that one process writes and
 * another copies without a lock. The writer fills a slot, then moves next_slot, filled and finally
 * written, and that last release store publishes the sample. The reader starts from written,
 * appends the samples it lacks, and reads written again to learn whether the writer has lapped it.
 * A lapped, empty or too old copy, or one from another writer, is rebuilt from the whole ring.
 */
#include "verlauf/history_ring.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>

namespace tw {
namespace {

// Header words.
enum : std::size_t {
    kMagicWord = 0,
    kSeriesWord = 1,
    kSlotsWord = 2,
    kNextSlotWord = 3,
    kFilledWord = 4,
    kWrittenWord = 5,
    kDrivesWord = 6,  // two words, one letter per byte
    kWriterWord = 8,
    kHeaderWords = kHistoryHeaderBytes / 4,
};

// Writer and reader are different processes sharing the block without a
// lock: every word goes through an atomic access. The reader's view is mapped
// read-only; a lock-free 32-bit load never writes.
std::uint32_t load(const std::uint32_t* block, std::size_t word, std::memory_order order = std::memory_order_relaxed) {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(block[word])).load(order);
}

void store(std::uint32_t* block, std::size_t word, std::uint32_t value,
           std::memory_order order = std::memory_order_relaxed) {
    std::atomic_ref<std::uint32_t>(block[word]).store(value, order);
}

// Values lie series by series, not second by second: after the 16 header words come 3600 words of
// series 0, so series 1 in slot 5 is word 16 + 3600 + 5 = 3621.
std::size_t value_word(std::size_t series, std::size_t slot) {
    return kHeaderWords + series * kHistorySlots + slot;
}

constexpr std::array<const char*, kGpuMetrics> kMetricNames{"Hotspot", "Temp", "Takt", "VRAM", "Leistung", "Last"};

std::array<std::string, kHistorySeries> build_series_names() {
    std::array<std::string, kHistorySeries> names;
    std::size_t k = 0;
    for (std::size_t card = 1; card <= kHistoryCards; ++card) {
        for (const char* metric : kMetricNames) names[k++] = "GPU" + std::to_string(card) + " " + metric;
    }
    names[k++] = "CPU Last";
    names[k++] = "CPU Takt";
    names[k++] = "SSD Schreiben";
    for (std::size_t drive = 1; drive <= kHistoryDrives; ++drive) {
        names[k++] = "Platte" + std::to_string(drive) + " Schreiben";
    }
    return names;
}

// The reader ends the letters at the first 0 byte, so a refused character also hides the letters
// behind it: C, ?, D is read back as just C.
char drive_byte(char letter) {
    const bool ascii_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return ascii_letter ? letter : '\0';
}

// Samples counted since the block was made; sample m lives in slot m mod 3600.
// Returns how many samples at the front the writer may have overwritten while
// they were copied.
std::size_t copy_samples(const std::uint32_t* block, std::uint32_t first, std::uint32_t count,
                         HistorySamples& samples) {
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::size_t slot = static_cast<std::uint32_t>(first + j) % kHistorySlots;
        HistoryValues& values = samples.append();
        for (std::size_t k = 0; k < kHistorySeries; ++k) {
            values[k] = std::bit_cast<float>(load(block, value_word(k, slot)));
        }
    }
    // Pairs with the writer's release fence before it fills a slot: a value of
    // a newer sample read above means the count read below has moved on too.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint32_t now_written = load(block, kWrittenWord);
    // The writer of sample `now_written` may be overwriting sample now_written - 3600.
    const std::uint32_t behind = now_written - first;
    if (behind < kHistorySlots) return 0;
    return std::min<std::size_t>(count, behind - kHistorySlots + 1);
}

void full_copy(const std::uint32_t* block, std::uint32_t written, HistoryCopy& copy) {
    const std::uint32_t filled = load(block, kFilledWord);
    // filled may already count a sample that written does not, so written caps it too; otherwise
    // filled = 1 with written = 0 would make written - count wrap below zero.
    const std::uint32_t count = std::min({filled, written, kHistorySlots});
    copy.samples.clear();
    copy.samples.drop_front(copy_samples(block, written - count, count, copy.samples));
}

}  // namespace

std::optional<std::size_t> gpu_series(std::size_t card_number, GpuMetric metric) {
    if (card_number < 1 || card_number > kHistoryCards) return std::nullopt;
    return (card_number - 1) * kGpuMetrics + static_cast<std::size_t>(metric);
}

std::optional<std::size_t> drive_series(std::size_t drive_number) {
    if (drive_number < 1 || drive_number > kHistoryDrives) return std::nullopt;
    return kFirstDriveSeries + drive_number - 1;
}

const std::array<std::string, kHistorySeries>& history_series_names() {
    static const std::array<std::string, kHistorySeries> names = build_series_names();
    return names;
}

std::optional<std::size_t> history_series_index(std::string_view name) {
    const auto& names = history_series_names();
    const auto found = std::ranges::find(names, name);
    if (found == names.end()) return std::nullopt;
    return static_cast<std::size_t>(found - names.begin());
}

HistoryValues empty_history_values() {
    HistoryValues values;
    values.fill(std::bit_cast<float>(kQuietNanBits));
    return values;
}

void set_history_value(HistoryValues& values, std::optional<std::size_t> series, std::optional<double> value) {
    if (!series || *series >= kHistorySeries || !value) return;
    const float single = static_cast<float>(*value);
    // The test comes after narrowing because a double such as 1e39 is finite but too large for a
    // float. A refused value leaves the entry as it was.
    if (std::isfinite(single)) values[*series] = single;
}

// Mixes the low 32 bits of the time with the process id and adds an offset that differs for each
// count of earlier blocks. A result of 0 becomes 1, so an id is never the 0 a fresh HistoryCopy
// starts with.
std::uint32_t history_writer_id(std::uint64_t unix_ms, std::uint32_t process_id, std::uint32_t blocks_before) {
    const std::uint32_t id =
        (static_cast<std::uint32_t>(unix_ms) ^ process_id) + blocks_before * std::uint32_t{0x9E3779B9};
    return id == 0 ? 1 : id;
}

void init_history_header(std::uint32_t* block, std::uint32_t writer_id) {
    // Values behind the header stay as they are; filled = 0 keeps a full copy from taking any of
    // them.
    for (std::size_t word = 0; word < kHeaderWords; ++word) store(block, word, 0);
    store(block, kMagicWord, kHistoryMagic);
    store(block, kSeriesWord, kHistorySeries);
    store(block, kSlotsWord, kHistorySlots);
    store(block, kWriterWord, writer_id);
    store(block, kWrittenWord, 0, std::memory_order_release);
}

void write_history_drives(std::uint32_t* block, std::string_view letters) {
    std::array<char, kHistoryDrives> bytes{};
    for (std::size_t i = 0; i < std::min(letters.size(), kHistoryDrives); ++i) bytes[i] = drive_byte(letters[i]);
    std::uint32_t words[2];
    std::memcpy(words, bytes.data(), sizeof words);  // keeps the byte order of the field
    store(block, kDrivesWord, words[0]);
    store(block, kDrivesWord + 1, words[1]);
}

void write_history_slot(std::uint32_t* block, const HistoryValues& values) {
    // Orders the previous sample's count before this slot's values (see copy_samples).
    std::atomic_thread_fence(std::memory_order_release);
    const std::size_t slot = load(block, kNextSlotWord) % kHistorySlots;
    for (std::size_t k = 0; k < kHistorySeries; ++k) {
        store(block, value_word(k, slot), std::bit_cast<std::uint32_t>(values[k]));
    }
    // After slot 3599 next_slot returns to 0 and filled stays at 3600, while written goes on
    // counting; the reader needs that growing count to tell how far it is behind.
    store(block, kNextSlotWord, static_cast<std::uint32_t>((slot + 1) % kHistorySlots));
    store(block, kFilledWord, std::min(load(block, kFilledWord) + 1, kHistorySlots));
    store(block, kWrittenWord, load(block, kWrittenWord) + 1, std::memory_order_release);
}

HistoryHeader read_history_header(const std::uint32_t* block) {
    HistoryHeader header;
    header.magic = load(block, kMagicWord);
    header.series_count = load(block, kSeriesWord);
    header.slots = load(block, kSlotsWord);
    header.written = load(block, kWrittenWord, std::memory_order_acquire);
    header.next_slot = load(block, kNextSlotWord);
    header.filled = load(block, kFilledWord);
    header.writer_id = load(block, kWriterWord);
    const std::uint32_t words[2] = {load(block, kDrivesWord), load(block, kDrivesWord + 1)};
    char bytes[kHistoryDrives];
    std::memcpy(bytes, words, sizeof bytes);
    header.drives.assign(bytes, std::find(bytes, bytes + kHistoryDrives, '\0'));
    return header;
}

bool history_block_accepted(const std::uint32_t* block) {
    return load(block, kMagicWord) == kHistoryMagic && load(block, kSeriesWord) == kHistorySeries &&
           load(block, kSlotsWord) == kHistorySlots;
}

// The returned entry may still hold an older sample, so the caller must set every series. When
// full with start_ = 5, entry 5 is handed out and start_ becomes 6, which turns the oldest
// position into the newest, index 3599.
HistoryValues& HistorySamples::append() {
    if (ring_.empty()) ring_.resize(kHistorySlots);
    if (size_ < kHistorySlots) return ring_[(start_ + size_++) % kHistorySlots];
    HistoryValues& oldest = ring_[start_];
    start_ = (start_ + 1) % kHistorySlots;
    return oldest;
}

void HistorySamples::drop_front(std::size_t count) {
    count = std::min(count, size_);
    start_ = (start_ + count) % kHistorySlots;
    size_ -= count;
}

bool copy_new_history(const std::uint32_t* block, HistoryCopy& copy) {
    if (block == nullptr || !history_block_accepted(block)) {
        // Only the first failure in a row asks for a repaint. The samples stay, but clearing
        // has_data forces a full copy once the block is back.
        if (copy.unavailable) return false;
        copy.unavailable = true;
        copy.has_data = false;
        return true;
    }
    // The position comes from `written` alone: next_slot and filled may
    // already belong to a sample whose count is not published yet.
    const std::uint32_t writer_id = load(block, kWriterWord);
    const std::uint32_t written = load(block, kWrittenWord, std::memory_order_acquire);
    const std::size_t before = copy.samples.size();
    bool changed = false;
    // A changed writer id or a count that went back means the held samples do not continue into
    // this block, so nothing can be appended to them.
    if (copy.has_data && writer_id == copy.writer_id && written >= copy.written) {
        const std::uint32_t fresh = written - copy.written;
        if (fresh > 0 && fresh <= kHistorySlots && !copy.samples.empty()) {
            // From copy.written = 1000 to written = 1003, samples 1000, 1001 and 1002 are
            // appended. They are already in the copy when an overrun shows, which is why full_copy
            // starts by clearing it.
            if (copy_samples(block, copy.written, fresh, copy.samples) == 0) {
                changed = true;
            } else {
                full_copy(block, written, copy);  // overtaken while copying
                changed = true;
            }
        } else if (fresh > 0) {
            full_copy(block, written, copy);
            changed = true;
        }
    } else {
        full_copy(block, written, copy);
        changed = copy.samples.size() > 0 || before > 0;
    }
    const bool was_unavailable = copy.unavailable;
    copy.writer_id = writer_id;
    // This is the count read before copying, so samples that arrived meanwhile are fetched by the
    // next call.
    copy.written = written;
    copy.has_data = true;
    copy.unavailable = false;
    copy.drives = read_history_header(block).drives;
    return changed || was_unavailable;
}

}  // namespace tw
