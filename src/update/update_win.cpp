/*
 * Carries out the update steps on Windows: curl as a child process, the download behind an open
 * handle, and the exchange of the program file. The exchange renames the current program to the
 * old copy, moves the new file to its place and starts it. It counts as done once the ready file
 * appears; if the new process fails to start, ends early or stays silent too long, the old copy is
 * moved back. The old copy is left in the folder after a success and is cleared at the start of
 * the next swap.
 */
#include "update/update_win.h"

#include <windows.h>

#include "base/command_line.h"
#include "base/handle_win.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "base/wide_win.h"
#include "update/install.h"
#include "update/install_win.h"

namespace tw::update {
namespace {

// Ten seconds above curl's own limit, so that a slow transfer normally ends with curl's error text
// instead of a killed process.
constexpr unsigned long kCurlTimeoutMs = 310'000;  // curl stops itself at 300 s
constexpr DWORD kReadyPollMs = 100;
constexpr ULONGLONG kReadyWaitMs = 15'000;
constexpr DWORD kEndWaitMs = 5'000;

// Owns the handle opened by hold; destroying the object closes it and lifts the write lock.
class WindowsHeldFile final : public HeldFile {
public:
    explicit WindowsHeldFile(HANDLE file) : file_(file) {}
    Result<std::uint64_t> size() override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_.get(), &size)) return fail(windows_error_text(GetLastError()));
        return static_cast<std::uint64_t>(size.QuadPart);
    }
    Result<std::string> read() override {
        const auto total = size();
        if (!total) return fail(total.error());
        std::string bytes(static_cast<std::size_t>(*total), '\0');
        LARGE_INTEGER start{};
        // Back to the start, so a repeated read returns the whole file again.
        if (!SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN)) return fail(windows_error_text(GetLastError()));
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD got = 0;
            // At most 1 MiB per call, which also keeps the count within a DWORD: 2.5 MiB takes
            // reads of 1, 1 and 0.5 MiB.
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
            if (!ReadFile(file_.get(), bytes.data() + done, wanted, &got, nullptr)) {
                return fail(windows_error_text(GetLastError()));
            }
            // No bytes means the end of the file; without this the loop would never finish. The
            // resize below then cuts the unfilled rest.
            if (got == 0) break;
            done += got;
        }
        bytes.resize(done);
        return bytes;
    }

private:
    UniqueFileHandle file_;
};

class WindowsUpdateSystem final : public UpdateSystem {
public:
    explicit WindowsUpdateSystem(std::string exe) : exe_(std::move(exe)) {}

    Result<std::string> curl(const std::vector<std::string>& args) override {
        // The full path keeps the search path from choosing another curl, and the separate error
        // output keeps messages out of the feed text.
        const auto run = run_process(join_path(system_folder(), "curl.exe"), curl_arguments(args),
                                     {.timeout_ms = kCurlTimeoutMs, .separate_error_output = true});
        if (!run) return fail("curl nicht startbar: " + run.error());
        if (run->exit_code != 0 || run->timed_out) return fail(curl_failure_text(run->error_output));
        return run->output;
    }

    Result<std::string> running_program() override {
        if (!exe_.empty()) return exe_;
        return own_program_path();
    }

    // The result is ignored because a missing file is the usual case.
    void remove_file(const std::string& path) override { DeleteFileW(to_wide(path).c_str()); }

    Result<std::unique_ptr<HeldFile>> hold(const std::string& path) override {
        // Others may read, and the swap may rename it; nobody may write.
        HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return fail(windows_error_text(GetLastError()));
        return std::make_unique<WindowsHeldFile>(file);
    }

    Status swap_and_restart(const std::string& exe, const std::string& fresh, std::unique_ptr<HeldFile> held) override;

    void refresh_apps_entry(const std::string& exe, const std::string& version) override {
        const install::Setting setting = install::current_setting();
        // A test root must not touch the real Apps & Features entry.
        if (setting.test_root) return;
        const install::InstallSystem& system = install::windows_install_system();
        const auto query = system.tools().run("reg", {"query", install::kAppsKey});
        // Only an existing entry is refreshed; a program that has none does not gain one through
        // an update.
        if (query && query->exit_code == 0) (void)install::register_apps_entry(system, setting, exe, version);
    }

private:
    std::string exe_;
};

// Keeps the new process's handle, which swap_and_restart needs to notice an early end and to stop
// a silent process.
struct Started {
    UniqueHandle process;
};

Result<Started> start_new_version(const std::string& exe) {
    auto process = start_detached_process(exe, build_command_line(exe, {"--tray", "--nach-update"}));
    if (!process) return fail(process.error());
    return Started{std::move(*process)};
}

// The old version back under its own name; the ready file never outlives a rollback.
Status roll_back(const std::string& exe, const std::string& old_copy, const std::string& ready) {
    // Replaces whatever lies under the program's name: the new version if it was already moved in,
    // or nothing if that move failed.
    const Status moved = rename_file_over(old_copy, exe);
    DeleteFileW(to_wide(ready).c_str());
    return moved;
}

// Takes over the hold on the download. Once the first rename has succeeded, each failure path has
// to go through roll_back, because the program's own name is then empty or taken by the new
// version.
Status WindowsUpdateSystem::swap_and_restart(const std::string& exe, const std::string& fresh,
                                             std::unique_ptr<HeldFile> held) {
    const std::string folder = parent_path(exe);
    const std::string old_copy = join_path(folder, kOldFile);
    const std::string ready = join_path(folder, kReadyFile);
    // The renames below do not replace existing files, so a leftover old copy would make the first
    // one fail.
    DeleteFileW(to_wide(old_copy).c_str());
    // A leftover ready file would pass for a sign of life from the new process.
    DeleteFileW(to_wide(ready).c_str());
    // Windows lets a running program's file be renamed but not overwritten, hence the move aside.
    // If this fails, nothing has changed and no rollback is needed.
    if (!MoveFileExW(to_wide(exe).c_str(), to_wide(old_copy).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return fail("alte Fassung nicht umbenennbar: " + windows_error_text(GetLastError()));
    }
    if (!MoveFileExW(to_wide(fresh).c_str(), to_wide(exe).c_str(), MOVEFILE_WRITE_THROUGH)) {
        const std::string error = windows_error_text(GetLastError());
        const Status back = roll_back(exe, old_copy, ready);
        if (back) return fail("neue Fassung nicht eingesetzt: " + error);
        return fail(swap_failure_text("neue Fassung nicht eingesetzt", error, back, old_copy));
    }
    held.reset();  // verified bytes are in place; the new process may open them

    auto started = start_new_version(exe);
    // The rollback runs while the arguments are evaluated, and its status chooses the wording of
    // the message. The later failures do the same.
    if (!started) {
        return fail(swap_failure_text("neue Fassung startet nicht", started.error(), roll_back(exe, old_copy, ready),
                                      old_copy));
    }
    HANDLE process = started->process.get();
    const ULONGLONG deadline = GetTickCount64() + kReadyWaitMs;
    while (GetTickCount64() < deadline) {
        if (file_exists(ready)) {
            DeleteFileW(to_wide(ready).c_str());
            return {};
        }
        // Serves as the pause between two looks at the ready file, yet returns at once when the
        // process ends.
        if (WaitForSingleObject(process, kReadyPollMs) == WAIT_OBJECT_0) {
            if (file_exists(ready)) continue;  // reported, then ended: still a success
            // Stays 1 if the exit code cannot be read.
            DWORD code = 1;
            GetExitCodeProcess(process, &code);
            const std::string reason = "neue Fassung beendet sich sofort (exit code: " + std::to_string(code) + ")";
            return fail(swap_failure_text(reason, "", roll_back(exe, old_copy, ready), old_copy));
        }
    }
    // The new version has to be gone before the rollback, since its file cannot be replaced while
    // it runs. TerminateProcess only starts the end, so up to 5 s are granted for it.
    TerminateProcess(process, 1);
    WaitForSingleObject(process, kEndWaitMs);
    const std::string reason =
        "neue Fassung meldet sich nicht innerhalb von " + std::to_string(kReadyWaitMs / 1000) + " s";
    return fail(swap_failure_text(reason, "", roll_back(exe, old_copy, ready), old_copy));
}

}  // namespace

std::unique_ptr<UpdateSystem> windows_update_system(std::string exe) {
    return std::make_unique<WindowsUpdateSystem>(std::move(exe));
}

// Blocks through both transfers and the wait for the ready file, so it belongs on a worker thread.
Result<std::string> check_and_update_now() {
    const auto system = windows_update_system();
    return check_and_update(*system, feed::built_in());
}

}  // namespace tw::update
