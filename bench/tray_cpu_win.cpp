// Under Wine: "Taktwerk.exe --tray" and a plain message loop with the tray's
// timers (tray_idle_loop.exe) side by side over the same stretch, measured
// from outside by their process times; then the cost of the driver calls
// the tray makes in that time (one sensor read per card and second, a card
// listing every 30 s), measured on their own against the same simulated
// driver.
//   tray_cpu <seconds> <scenario.json> [marker folder]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adl/adl_library_win.h"
#include "base/own_windows.h"
#include "base/wide_win.h"
#include "tray/adl_tray_driver.h"

namespace {

double seconds_of(const FILETIME& time) {
    return static_cast<double>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) / 1e7;
}

double thread_cpu_s() {
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    return seconds_of(kernel) + seconds_of(user);
}

double driver_calls_cpu_s(unsigned seconds) {
    tw::AdlTrayDriver driver{{tw::open_adl_library, tw::desktop_displays}};
    auto cards = driver.reconnect();
    if (!cards) return 0;
    const double start = thread_cpu_s();
    for (unsigned second = 1; second <= seconds; ++second) {
        for (const tw::GpuCard& card : *cards) (void)driver.sensors(card);
        if (second % 30 == 0) (void)driver.list_cards();
    }
    return thread_cpu_s() - start;
}

// Starts a program beside this one; null when it cannot start.
HANDLE start_program(const std::wstring& program, const std::wstring& arguments) {
    std::wstring command = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        return nullptr;
    }
    CloseHandle(started.hThread);
    return started.hProcess;
}

double process_cpu_s(HANDLE process) {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(process, &created, &ended, &kernel, &user);
    return seconds_of(kernel) + seconds_of(user);
}

}  // namespace

// Marks the measured stretch with the files "laeuft" and "ende" in the
// marker folder, so scripts/bench-tray-cpu reads the Linux side of both
// processes over the same stretch (the console output reaches it only at
// the end).
void mark(const std::filesystem::path& folder, const char* name) {
    if (folder.empty()) return;
    std::FILE* file = std::fopen((folder / name).string().c_str(), "w");
    if (file != nullptr) std::fclose(file);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "tray_cpu <sekunden> <szenario.json> [markierungs-ordner]\n");
        return 2;
    }
    const std::filesystem::path markers = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::path();
    const unsigned seconds = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
    const std::filesystem::path scenario = std::filesystem::absolute(argv[2]);
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "taktwerk-tray-cpu";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    SetEnvironmentVariableW(L"TAKTWERK_INSTALL_WURZEL", root.wstring().c_str());
    SetEnvironmentVariableW(L"TAKTWERK_SIM_SZENARIO", scenario.wstring().c_str());

    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::filesystem::path folder = std::filesystem::path(own).parent_path();
    HANDLE tray = start_program((folder / "Taktwerk.exe").wstring(), L"--tray");
    HANDLE idle = start_program((folder / "tray_idle_loop.exe").wstring(), L"");
    if (tray == nullptr || idle == nullptr) {
        std::fprintf(stderr, "Taktwerk.exe oder tray_idle_loop.exe nicht startbar\n");
        return 1;
    }
    Sleep(5000);  // start-up (first watch cycle, first samples) is not the steady state
    const double tray_start = process_cpu_s(tray);
    const double idle_start = process_cpu_s(idle);
    mark(markers, "laeuft");
    Sleep(seconds * 1000);
    const double tray_used = process_cpu_s(tray) - tray_start;
    const double idle_used = process_cpu_s(idle) - idle_start;
    mark(markers, "ende");
    Sleep(3000);  // the script reads the libraries both processes map
    if (HWND window = FindWindowW(tw::tray_message::kWindowClass, nullptr)) {
        PostMessageW(window, tw::tray_message::kQuit, 0, 0);
    }
    if (HWND window = FindWindowW(L"TaktwerkLeerlauf", nullptr)) PostMessageW(window, WM_CLOSE, 0, 0);
    WaitForSingleObject(tray, 15000);
    WaitForSingleObject(idle, 15000);
    CloseHandle(tray);
    CloseHandle(idle);

    const double driver = driver_calls_cpu_s(seconds);
    // Wine keeps no times of other processes (both read 0): the script's
    // Linux figures are the measurement; these are for a real Windows.
    std::printf("Windows-Prozesszeiten in %u s: Tray %.3f s, Leerlauf-Schleife %.3f s\n", seconds, tray_used,
                idle_used);
    std::printf("Treiberaufrufe des Trays allein (simulierter Treiber): %.3f s CPU\n", driver);
    std::filesystem::remove_all(root);
    return 0;
}
