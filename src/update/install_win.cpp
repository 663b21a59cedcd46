/*
 * Carries out the install steps on Windows: file operations through the Win32 API, the shortcut
 * through PowerShell, and the tray through its window and process. Paths are UTF-8 in the
 * interface and are converted to wide text at the API calls. The one shared object has no state of
 * its own, so the order of calls is up to install and uninstall. Win32 errors of copy, rename and
 * remove are turned into text right where they occur.
 */
#include "update/install_win.h"

#include <windows.h>

#include "base/command_line.h"
#include "base/handle_win.h"
#include "base/log.h"
#include "base/own_windows.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "base/system_tools_win.h"
#include "base/text.h"
#include "base/wide_win.h"

namespace tw::install {
namespace {

// The first limit is for the tray to end by itself after the quit message, the second for Windows
// to finish ending it by force.
constexpr DWORD kTrayQuitWaitMs = 10'000;
constexpr DWORD kTrayKillWaitMs = 5'000;

// The running environment with a few variables set on top.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a row of zero-terminated strings closed by an empty one, so each step skips the
    // text and its terminator.
    for (const wchar_t* entry = block; block != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::string text = to_utf8(entry);
        bool replaced = false;
        for (const auto& [name, value] : added) {
            // The "=" has to stand right after the name: TAKTWERK_ORDNER2=x is not taken for
            // TAKTWERK_ORDNER. Case is ignored because Windows does so for variable names, and
            // dropping the old entry avoids having the name twice.
            replaced = replaced || (text.size() > name.size() && text[name.size()] == '=' &&
                                    equals_ignoring_ascii_case(text.substr(0, name.size()), name));
        }
        if (!replaced) entries.push_back(text);
    }
    if (block != nullptr) FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : added) entries.push_back(name + "=" + value);
    return entries;
}

Status start_detached(const std::string& program, const std::vector<std::string>& args) {
    const auto process = start_detached_process(program, build_command_line(program, args));
    if (!process) return fail(process.error());
    return {};
}

class WindowsInstallSystem final : public InstallSystem {
public:
    const SystemTools& tools() const override { return windows_tools(); }
    Result<std::string> running_program() const override { return own_program_path(); }
    bool exists(const std::string& path) const override { return file_exists(path); }
    // The tw:: prefix is needed: inside the class the plain name means this method, which would
    // call itself.
    Status create_folders(const std::string& path) const override { return tw::create_folders(path); }

    Status copy(const std::string& from, const std::string& to) const override {
        // FALSE lets the copy overwrite an existing target.
        if (!CopyFileW(to_wide(from).c_str(), to_wide(to).c_str(), FALSE)) {
            return fail(windows_error_text(GetLastError()));
        }
        return {};
    }

    Status rename(const std::string& from, const std::string& to) const override {
        // Without the flag for replacing, an existing target makes the move fail, as the interface
        // demands. Without the flag for copying, a move to another volume fails too.
        if (!MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
            return fail(windows_error_text(GetLastError()));
        }
        return {};
    }

    Status remove(const std::string& path) const override {
        if (!DeleteFileW(to_wide(path).c_str())) return fail(windows_error_text(GetLastError()));
        return {};
    }

    void remove_empty_folder(const std::string& path) const override { RemoveDirectoryW(to_wide(path).c_str()); }

    std::optional<std::uint64_t> file_size(const std::string& path) const override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. A high part
        // of 1 and a low part of 0 give 4294967296 bytes.
        return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    Result<ToolRun> run_shortcut_script(const std::string& script, const std::string& shortcut,
                                        const std::string& program, const std::string& folder) const override {
        // The full path keeps the search path from choosing which powershell.exe runs.
        const std::string powershell =
            join_path(join_path(join_path(system_folder(), "WindowsPowerShell"), "v1.0"), "powershell.exe");
        const auto run =
            run_process(powershell, {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script},
                        {.environment = environment_with(
                             {{kShortcutVariable, shortcut}, {kProgramVariable, program}, {kFolderVariable, folder}}),
                         .separate_error_output = true});
        if (!run) return fail(run.error());
        return ToolRun{run->exit_code, run->output, run->error_output};
    }

    // Asks the tray to quit, waits, and ends the process by force if it does not react. No tray
    // window is a success with stopped left false.
    Result<TrayStop> stop_tray() const override {
        HWND tray = FindWindowW(tray_message::kWindowClass, nullptr);
        if (tray == nullptr) return TrayStop{};
        DWORD pid = 0;
        GetWindowThreadProcessId(tray, &pid);
        const std::string id = std::to_string(pid);
        append_to_log("Tray PID " + id + " wird für Installation/Deinstallation beendet");
        PostMessageW(tray, tray_message::kQuit, 0, 0);
        // Waiting needs SYNCHRONIZE and the forced end needs PROCESS_TERMINATE. The tray may be
        // gone by now; a process that cannot be opened counts as stopped.
        UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
        if (!process) return TrayStop{true, pid};
        if (WaitForSingleObject(process.get(), kTrayQuitWaitMs) == WAIT_OBJECT_0) return TrayStop{true, pid};
        append_to_log("Tray PID " + id +
                      " reagiert nicht auf WM_BEENDEN (10 s): TerminateProcess (Ausnahme laut Auftrag)");
        TerminateProcess(process.get(), 1);
        // TerminateProcess returns before the process has ended, so this second wait decides
        // whether the exe is free.
        if (WaitForSingleObject(process.get(), kTrayKillWaitMs) != WAIT_OBJECT_0) {
            return fail("Der Tray (PID " + id + ") ließ sich nicht beenden");
        }
        return TrayStop{true, pid};
    }

    Status start_tray(const std::string& program) const override {
        if (const Status started = start_detached(program, {"--tray"}); !started) {
            return fail("Tray nicht gestartet: " + started.error());
        }
        return {};
    }

    Status remove_after_exit(const std::string& cmd_arguments) const override {
        const std::string cmd = join_path(system_folder(), "cmd.exe");
        // Started in the system folder, so cmd.exe holds no handle on the
        // install folder it is about to remove.
        const auto process = start_detached_process(cmd, quote_argument(cmd) + " " + cmd_arguments, system_folder());
        if (!process) return fail(process.error());
        return {};
    }

    void log(const std::string& line) const override { append_to_log(line); }
};

}  // namespace

const InstallSystem& windows_install_system() {
    // Created on the first call and kept until the program ends, so the returned reference can be
    // held.
    static const WindowsInstallSystem system;
    return system;
}

}  // namespace tw::install
