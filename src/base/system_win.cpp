/*
 * Provides the file, clock, environment and lock services over the Win32 wide-character API,
 * converting UTF-8 paths and names at each call. Contents are read and written through opened
 * handles, while existence, size and time come from attributes without opening the file. Failures
 * become message text, so the error code has to be read before another API call replaces it. A
 * replacing move runs from move_file_over through rename_file_over to the retrying move_over;
 * rename_file_over_once bypasses the retries.
 */
#include <windows.h>

#include "base/handle_win.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/wide_win.h"

namespace tw {
namespace {

// Call this directly after the failed call; a later API call may overwrite the code.
std::string last_error_text() {
    return windows_error_text(GetLastError());
}

UniqueFileHandle open_file(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                           DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return UniqueFileHandle(CreateFileW(to_wide(path).c_str(), access, share, nullptr, disposition, flags, nullptr));
}

bool write_all(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        // WriteFile takes a 32-bit length, so large contents go out in pieces of at most 16 MiB:
        // 40 MiB as 16, 16 and 8. Anything smaller is offered in a single write, which the shared
        // log relies on.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 24));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr)) return false;
        content.remove_prefix(written);
    }
    return true;
}

// A FILETIME counts 100-ns ticks since 1601.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// 134,774 days of 86,400 seconds.
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

// A reader holding the target open (under Wine, a virus scanner on Windows)
// or a program that is just ending makes the move fail for a moment; retry
// for up to two seconds before giving up.
bool move_over(const std::wstring& from, const std::wstring& to) {
    // 20 attempts have 19 pauses between them, so the pauses add up to 1.9 seconds.
    constexpr int kAttempts = 20;
    constexpr DWORD kPauseMs = 100;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        // Only the two errors a busy file gives are worth waiting for; others, such as a missing
        // source, end the loop at once.
        if (attempt == kAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            // rename_file_over reads the move's error through GetLastError after this returns.
            SetLastError(error);
            return false;
        }
        Sleep(kPauseMs);
    }
}

// A target another program holds open without letting it be replaced (a
// spreadsheet showing the file) is said so, not as a bare access error.
std::string move_error_text(DWORD error, const std::string& to) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        // Asks for DELETE access while sharing everything itself, so a sharing violation here
        // means another handle withholds delete sharing. With any other outcome the system's text
        // for the original error is used.
        const UniqueFileHandle probe =
            open_file(to, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
        if (!probe && GetLastError() == ERROR_SHARING_VIOLATION) return std::string(kFileInUseText);
    }
    return windows_error_text(error);
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = to_wide(name);
    // Clears an older error, so a size of 0 counts as "not set" only when this lookup reports it.
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    // The first call counts the terminating zero, the second does not: for "abc" they return 4 and
    // 3, and the resize cuts the terminator off.
    value.resize(size);
    return to_utf8(value);
}

LocalTime local_now() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

LocalTime local_time_at(std::int64_t unix_s) {
    // Moves the origin to 1601 and scales to ticks: unix_s 0 becomes 116,444,736,000,000,000.
    // FILETIME holds that as two 32-bit halves, split in the next line.
    const auto ticks = static_cast<std::uint64_t>((unix_s + kSecondsFrom1601To1970) * kTicksPerSecond);
    const FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&utc, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        // A moment that cannot be converted gives a default LocalTime; the caller sees no error.
        return {};
    }
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

std::int64_t unix_time_now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const std::int64_t ticks = (std::int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return ticks / kTicksPerSecond - kSecondsFrom1601To1970;
}

double seconds_since_system_start() {
    return static_cast<double>(GetTickCount64()) / 1000.0;
}

ProcessLock::ProcessLock(const char* name, unsigned wait_ms) {
    // FALSE leaves ownership to the wait below. Initial ownership would be granted only to the
    // process that creates the mutex, not to one that opens an existing one.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, to_wide(std::string("Local\\") + name).c_str());
    if (mutex == nullptr) return;
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    const DWORD waited = WaitForSingleObject(mutex, wait_ms);
    // An owner that died while holding it leaves the files whole (they are
    // written through a move), so its lock is ours now.
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

// A mutex belongs to the thread that waited for it, so the object must be destroyed on the thread
// that constructed it. After a timed-out wait only the handle is closed.
ProcessLock::~ProcessLock() {
    if (handle_ == -1) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    if (held_) ReleaseMutex(mutex);
    CloseHandle(mutex);
}

Result<std::string> read_file(const std::string& path) {
    // Full sharing lets other processes append to, rename or delete the file while it is read.
    UniqueFileHandle file =
        open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!file) return fail(last_error_text());
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return fail(last_error_text());
        if (got == 0) break;
        content.append(buffer, got);
    }
    return content;
}

bool file_exists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::int64_t> file_modified_time(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                     data.ftLastWriteTime.dwLowDateTime);
}

std::optional<std::uint64_t> file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // The size comes in two 32-bit halves: high 1 and low 5 mean 4 GiB plus 5 bytes.
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

bool folder_exists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Climbs to the first existing folder or a root, then creates downwards: for "C:\a\b" with neither
// folder present, the climb stops at "C:", then a and b are made.
Status create_folders(const std::string& path) {
    if (path.empty()) return {};
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
        return fail(windows_error_text(ERROR_DIRECTORY));
    }
    const std::string parent = parent_path(path);
    // "C:" and "\\server\share" are roots, not folders to create.
    if (!parent.empty() && !parent.ends_with(':')) {
        if (auto made = create_folders(parent); !made) return made;
    }
    // Another process may have created the folder since the attributes were read; that counts as
    // success.
    if (!CreateDirectoryW(to_wide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return fail(last_error_text());
    }
    return {};
}

Status write_file_flushed(const std::string& path, std::string_view content) {
    // Share mode 0 keeps others from opening the file until it is closed. CREATE_ALWAYS drops
    // existing content before the first byte is written.
    UniqueFileHandle file = open_file(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!file) return fail(last_error_text());
    if (!write_all(file.get(), content) || !FlushFileBuffers(file.get())) {
        return fail(last_error_text());
    }
    return {};
}

Status move_file_over(const std::string& from, const std::string& to) {
    Status moved = rename_file_over(from, to);
    // The error text is already stored in moved, so the deletion cannot change what is reported.
    if (!moved) DeleteFileW(to_wide(from).c_str());
    return moved;
}

Status rename_file_over(const std::string& from, const std::string& to) {
    if (!move_over(to_wide(from), to_wide(to))) return fail(move_error_text(GetLastError(), to));
    return {};
}

Status rename_file_over_once(const std::string& from, const std::string& to) {
    // append_log_lines calls this while holding the log's lock, where move_over's pauses would
    // hold up other processes too.
    if (!MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(last_error_text());
    }
    return {};
}

bool append_to_file_shared(const std::string& path, std::string_view content) {
    UniqueFileHandle file =
        open_file(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
    return file && write_all(file.get(), content);
}

Status remove_file(const std::string& path) {
    if (!DeleteFileW(to_wide(path).c_str())) return fail(last_error_text());
    return {};
}

std::vector<std::string> files_in_folder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(to_wide(join_path(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // The "*" pattern also finds "." and ".."; both are directories and drop out here.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(to_utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    // A search handle is closed with FindClose, not CloseHandle.
    FindClose(search);
    return names;
}

}  // namespace tw
