/*
 * Finds running processes by executable name in a system snapshot and opens just the matching ones
 * for their full path. A process that cannot be opened is still returned, without a path, so that
 * the caller can fall back on its name.
 */
#include "spiele/process_list_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include "base/handle_win.h"
#include "base/wide_win.h"
#include "spiele/lower_case.h"

namespace tw {
namespace {

constexpr DWORD kImagePathChars = 1024;

}  // namespace

std::optional<std::string> process_image_path(std::uint32_t process_id) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return std::nullopt;
    wchar_t buffer[kImagePathChars];
    // In: the buffer's capacity in characters. Out: the length written, without the terminator. A
    // path that does not fit makes the call fail and gives no path.
    DWORD length = kImagePathChars;
    if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &length)) return std::nullopt;
    return to_utf8(std::wstring_view(buffer, length));
}

std::vector<RunningProcess> WindowsProcessList::running(const std::set<std::string>& exe_names) {
    std::vector<RunningProcess> found;
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return found;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        std::string exe_name = lower_case(to_utf8(entry.szExeFile));
        // Only listed names are opened: querying every process every 2 s would cost for nothing.
        if (!exe_names.contains(exe_name)) continue;
        found.push_back({std::move(exe_name), process_image_path(entry.th32ProcessID)});
    }
    return found;
}

}  // namespace tw
