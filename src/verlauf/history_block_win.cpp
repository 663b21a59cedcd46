#include "verlauf/history_block_win.h"

#include <windows.h>

#include <atomic>

namespace tw {
namespace {

std::atomic<std::uint32_t> g_blocks_created{0};  // part of the writer id

std::uint64_t unix_ms_now() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000ULL;
    // FILETIME counts 100 ns ticks, so 10,000 of them make one millisecond.
    return (ticks - kTicksFrom1601To1970) / 10'000;
}

}  // namespace

std::optional<HistoryBlock> HistoryBlock::create() {
    HistoryBlock block;
    block.mapping_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(kHistoryBlockBytes), kHistoryBlockName));
    if (!block.mapping_) return std::nullopt;
    block.view_.reset(MapViewOfFile(block.mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, kHistoryBlockBytes));
    if (!block.view_) return std::nullopt;
    // fetch_add returns the count before this block: the process's first block passes 0, the
    // second 1.
    init_history_header(block.words(),
                        history_writer_id(unix_ms_now(), GetCurrentProcessId(), g_blocks_created.fetch_add(1)));
    return block;
}

bool copy_new_history_from_block(HistoryCopy& copy) {
    UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, kHistoryBlockName));
    UniqueView view;
    if (mapping) view.reset(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, kHistoryBlockBytes));
    return copy_new_history(static_cast<const std::uint32_t*>(view.get()), copy);
}

Status copy_history_for_export(HistoryCopy& copy) {
    UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, kHistoryBlockName));
    if (!mapping) return fail(std::string(kNoHistoryText));
    UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, kHistoryBlockBytes));
    const auto* block = static_cast<const std::uint32_t*>(view.get());
    if (block == nullptr) return fail(std::string(kNoHistoryText));
    if (!history_block_accepted(block)) {
        return fail(
            "Der laufende Tray führt den Verlauf in einem anderen Format (andere Taktwerk-Version) – "
            "Tray beenden und neu starten");
    }
    (void)copy_new_history(block, copy);
    if (!copy.has_data || copy.samples.empty()) return fail(std::string(kNoHistoryText));
    return {};
}

}  // namespace tw
