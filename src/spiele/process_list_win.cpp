/*
 * Asks Windows through Toolhelp snapshots which programs are running. One search narrows the
 * processes to wanted executable names and adds their paths; the other keeps processes of the
 * caller's own user that have a graphics driver library loaded. A process may end or refuse access
 * after the snapshot was taken, so a failed query costs only that path or that process and the
 * scan goes on. A failed process snapshot gives an empty list.
 */
#include "spiele/process_list_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/handle_win.h"
#include "base/wide_win.h"
#include "spiele/lower_case.h"

namespace tw {
namespace {

// Counted in UTF-16 units including the terminator; a longer path makes the query fail and reads
// as no path.
constexpr DWORD kImagePathChars = 1024;

constexpr std::array<std::wstring_view, 2> kDriverLibraries{L"atiadlxx.dll", L"amdadlx64.dll"};
// Toolhelp answers ERROR_BAD_LENGTH while a process changes its module list.
constexpr int kModuleSnapshotTries = 5;

// The SID of the process token's user; none when the token cannot be read.
std::optional<std::vector<BYTE>> token_user_sid(HANDLE process) {
    UniqueHandle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.put())) return std::nullopt;
    DWORD size = 0;
    // This call is expected to fail and only reports the size needed. If it fails for another
    // reason, size stays too small and the check below ends the function.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) return std::nullopt;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
    // The SID lies inside `buffer`, so its bytes are copied out before the buffer is released.
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return std::nullopt;
    const auto* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

bool runs_as(DWORD process_id, const std::vector<BYTE>& user_sid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return false;
    // An unreadable token gives an empty optional, which never equals a SID, so such a process
    // counts as another user's.
    return token_user_sid(process.get()) == user_sid;
}

UniqueFileHandle module_snapshot(DWORD process_id) {
    for (int attempt = 0; attempt < kModuleSnapshotTries; ++attempt) {
        // With SNAPMODULE32 a 32-bit process lists its modules too.
        UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process_id));
        // Only a module list in flux is worth another try; any other error, such as denied access,
        // returns the empty handle at once.
        if (snapshot || GetLastError() != ERROR_BAD_LENGTH) return snapshot;
    }
    return {};
}

bool is_driver_library(const wchar_t* module_name) {
    return std::ranges::any_of(kDriverLibraries, [&](std::wstring_view library) {
        // Compares whole names, ignoring case and independent of the locale; -1 marks module_name
        // as null-terminated.
        return CompareStringOrdinal(module_name, -1, library.data(), static_cast<int>(library.size()), TRUE) ==
               CSTR_EQUAL;
    });
}

bool has_driver_library(DWORD process_id) {
    const UniqueFileHandle snapshot = module_snapshot(process_id);
    if (!snapshot) return false;
    MODULEENTRY32W module{};
    // Toolhelp refuses a structure whose dwSize is not set before the first call.
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot.get(), &module); more; more = Module32NextW(snapshot.get(), &module)) {
        if (is_driver_library(module.szModule)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> process_image_path(std::uint32_t process_id) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return std::nullopt;
    wchar_t buffer[kImagePathChars];
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator.
    DWORD length = kImagePathChars;
    if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &length)) return std::nullopt;
    return to_utf8(std::wstring_view(buffer, length));
}

std::vector<RunningProcess> WindowsProcessList::running(const std::set<std::string>& exe_names) {
    std::vector<RunningProcess> found;
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // Lower-cased with the function meant for both sides of a comparison, since the set lookup
        // is exact.
        std::string exe_name = lower_case(to_utf8(entry.szExeFile));
        // Only listed names are opened: querying every process every 2 s would cost for nothing.
        if (!exe_names.contains(exe_name)) continue;
        // A process whose path cannot be read is still reported, with no path, so the caller can
        // tell it from one not running.
        found.push_back({std::move(exe_name), process_image_path(entry.th32ProcessID)});
    }
    return found;
}

std::vector<std::string> programs_with_driver_libraries(std::uint32_t own_process_id) {
    std::vector<std::string> programs;
    const auto user_sid = token_user_sid(GetCurrentProcess());
    if (!user_sid) return programs;
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return programs;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // A module snapshot of process id 0 would list the caller's own modules.
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == own_process_id) continue;
        // The user check comes first and spares other users' processes the costlier module
        // snapshot.
        if (!runs_as(entry.th32ProcessID, *user_sid) || !has_driver_library(entry.th32ProcessID)) continue;
        programs.push_back(to_utf8(entry.szExeFile));
    }
    // unique removes only neighbouring duplicates, hence the sort: two processes named "a.exe"
    // give one entry, while "A.exe" would remain a separate one.
    std::ranges::sort(programs);
    programs.erase(std::ranges::unique(programs).begin(), programs.end());
    return programs;
}

}  // namespace tw
