#include "ueberwachung/process_cost_win.h"

#include <windows.h>
#include <psapi.h>

#include "base/handle_win.h"
#include "base/own_windows.h"

namespace tw {
namespace {

// Windows 10 (1809) and later fill in the private working set beyond the
// older counters; the headers here do not declare it yet.
struct MemoryCountersEx2 {
    PROCESS_MEMORY_COUNTERS_EX ex;
    SIZE_T private_working_set;
    ULONG64 shared_commit;
};

double seconds_of(const FILETIME& time) {
    return static_cast<double>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) / 1e7;
}

// The private working set where the system counts it, else the private
// bytes committed; none when neither is told (Wine leaves them 0).
std::optional<std::uint64_t> private_memory(HANDLE process) {
    MemoryCountersEx2 counters{};
    counters.ex.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters) &&
        counters.private_working_set != 0) {
        return counters.private_working_set;
    }
    PROCESS_MEMORY_COUNTERS_EX older{};
    older.cb = sizeof older;
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&older), sizeof older)) {
        return std::nullopt;
    }
    if (older.PrivateUsage != 0) return older.PrivateUsage;
    if (older.PagefileUsage != 0) return older.PagefileUsage;
    return std::nullopt;
}

}  // namespace

std::optional<ProcessTimes> tray_process_times(double monotonic_s) {
    HWND tray = FindWindowW(tray_message::kWindowClass, nullptr);
    DWORD process_id = 0;
    if (tray == nullptr || GetWindowThreadProcessId(tray, &process_id) == 0) return std::nullopt;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
    if (!process) process.reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!process || !GetProcessTimes(process.get(), &created, &ended, &kernel, &user)) return std::nullopt;
    return ProcessTimes{process_id, monotonic_s, seconds_of(kernel) + seconds_of(user), private_memory(process.get())};
}

}  // namespace tw
