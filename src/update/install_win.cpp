#include "update/install_win.h"

#include <windows.h>
// After windows.h: the shell link and IPersistFile.
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <utility>

#include "base/command_line.h"
#include "base/handle_win.h"
#include "base/log.h"
#include "base/own_windows.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "base/system_tools_win.h"
#include "base/wide_win.h"

namespace tw::install {
namespace {

// The first limit is for the tray to end by itself after the quit message, the second for Windows
// to finish ending it by force.
constexpr DWORD kTrayQuitWaitMs = 10'000;
constexpr DWORD kTrayKillWaitMs = 5'000;

// Releases a COM interface when it goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }
    T* operator->() const { return p_; }
    void** put() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }

private:
    void reset() {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    T* p_ = nullptr;
};

// COM for the calling thread while it lives. A thread already in the other
// apartment kind can use the shell link as it is, and its COM is not ours to
// end.
class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// "Speichern fehlgeschlagen, HRESULT 0x80070005: Zugriff verweigert."
std::string step_failed(std::string_view step, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    std::string text = std::string(step) + " fehlgeschlagen, HRESULT " + code;
    // FormatMessage knows the Win32 codes inside an HRESULT, not always the HRESULT itself.
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) text += ": " + windows_error_text(HRESULT_CODE(result));
    return text;
}

// The shell link does not flush what it saved; the move that publishes it
// must not get ahead of its content.
Status flush_to_disk(const std::string& path) {
    const UniqueFileHandle file(
        CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !FlushFileBuffers(file.get())) return fail(windows_error_text(GetLastError()));
    return {};
}

// Saved under "{shortcut}.neu", which the Start menu does not show, and moved
// over the old link only when complete; a failed step deletes that file.
Status save_shell_link(const std::string& shortcut, const std::string& program) {
    const ComApartment com;
    if (!com.usable()) return fail(step_failed("COM-Start", com.result()));
    ComPtr<IShellLinkW> link;
    if (const HRESULT made =
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put());
        FAILED(made)) {
        return fail(step_failed("Verknüpfungsobjekt", made));
    }
    const std::wstring target = to_wide(program);
    const std::wstring folder = to_wide(parent_path(program));
    const struct {
        const char* step;
        HRESULT result;
    } settings[] = {
        {"Ziel setzen", link->SetPath(target.c_str())},
        {"Arbeitsordner setzen", link->SetWorkingDirectory(folder.c_str())},
        {"Beschreibung setzen", link->SetDescription(L"Taktwerk")},
        {"Symbol setzen", link->SetIconLocation(target.c_str(), 0)},
    };
    for (const auto& setting : settings) {
        if (FAILED(setting.result)) return fail(step_failed(setting.step, setting.result));
    }
    ComPtr<IPersistFile> file;
    if (const HRESULT asked = link->QueryInterface(IID_IPersistFile, file.put()); FAILED(asked)) {
        return fail(step_failed("IPersistFile", asked));
    }
    const std::string fresh = temporary_path(shortcut);
    if (const HRESULT saved = file->Save(to_wide(fresh).c_str(), FALSE); FAILED(saved)) {
        DeleteFileW(to_wide(fresh).c_str());
        return fail(step_failed("Speichern", saved));
    }
    if (const Status flushed = flush_to_disk(fresh); !flushed) {
        DeleteFileW(to_wide(fresh).c_str());
        return fail("Speichern fehlgeschlagen: " + flushed.error());
    }
    if (const Status moved = move_file_over(fresh, shortcut); !moved) {
        return fail("Ersetzen von " + shortcut + " fehlgeschlagen: " + moved.error());
    }
    return {};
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

    Status save_shortcut(const std::string& shortcut, const std::string& program) const override {
        return save_shell_link(shortcut, program);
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
