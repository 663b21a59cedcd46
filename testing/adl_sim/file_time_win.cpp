/*
 * Shares the scenario file time between processes through a small named memory block. The DLL's
 * side creates the block and redirects the counting into it; the measuring side opens it by
 * process id and DLL name and reads one number.
 */
#include "adl_sim/file_time_win.h"

#include <new>

#include "adl_sim/scenario.h"

namespace tw::adl_sim {

void publish_file_time(const wchar_t* dll) {
    const std::wstring name = file_time_name(GetCurrentProcessId(), dll);
    // Left open on purpose: the counter lives as long as the process.
    const HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(std::uint64_t), name.c_str());
    // On failure, counting simply continues in the process's own counter.
    if (mapping == nullptr) return;
    // A DLL loaded again in the same process goes on counting.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // Follows the GetLastError check because this call may change the last error.
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(std::uint64_t));
    if (view == nullptr) return;
    // Only a new block gets a fresh atomic; constructing one again would wipe the time counted so
    // far.
    count_file_time_in(existed ? *static_cast<std::atomic<std::uint64_t>*>(view)
                               : *new (view) std::atomic<std::uint64_t>(0));
}

std::uint64_t published_file_time(DWORD process_id, const wchar_t* dll) {
    const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, file_time_name(process_id, dll).c_str());
    if (mapping == nullptr) return 0;
    std::uint64_t nanoseconds = 0;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(std::uint64_t))) {
        nanoseconds = static_cast<const std::atomic<std::uint64_t>*>(view)->load();
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return nanoseconds;
}

}  // namespace tw::adl_sim
