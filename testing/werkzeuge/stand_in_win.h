#pragma once
// What both stand-in tools need from Windows: their arguments, their state
// file, their output channels and who started them.
#include <windows.h>
// after windows.h, which they need
#include <shellapi.h>
#include <tlhelp32.h>

#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/system.h"
#include "base/system_tools.h"
#include "base/text.h"
#include "base/wide_win.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::werkzeug_sim {

inline std::vector<std::string> own_arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    return args;
}

inline void write_bytes(DWORD which, const std::string& bytes) {
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The image name of the parent process, lower case; empty when not found.
inline std::string parent_image_name() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::vector<PROCESSENTRY32W> processes;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        processes.push_back(entry);
    }
    CloseHandle(snapshot);
    DWORD parent = 0;
    for (const auto& process : processes) {
        if (process.th32ProcessID == GetCurrentProcessId()) parent = process.th32ParentProcessID;
    }
    for (const auto& process : processes) {
        if (process.th32ProcessID == parent) return ascii_lower(to_utf8(process.szExeFile));
    }
    return {};
}

// Runs one simulated call on "{TAKTWERK_WERKZEUGE}\{state_name}" and passes
// its output and exit code on.
template <class Simulate>
int run_stand_in(const char* state_name, Simulate simulate) {
    const auto folder = environment_variable(kFolderVariable);
    if (!folder || folder->empty()) {
        write_bytes(STD_ERROR_HANDLE, std::string("Attrappe: ") + kFolderVariable + " fehlt\r\n");
        return 1;
    }
    const ToolRun run = simulate(join_path(*folder, state_name), own_arguments());
    write_bytes(STD_OUTPUT_HANDLE, run.output);
    write_bytes(STD_ERROR_HANDLE, run.error_output);
    return static_cast<int>(run.exit_code);
}

}  // namespace tw::werkzeug_sim
