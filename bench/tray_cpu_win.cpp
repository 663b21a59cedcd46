// Under Wine: "Taktwerk.exe --tray" and a plain message loop with the tray's
// timers (tray_idle_loop.exe) side by side over the same stretch, and in
// this process meanwhile the driver calls the tray makes every second (one
// sensor read per card, a card listing every 30 s) at the tray's pace
// against the same simulated driver. The simulated driver reads and writes
// its scenario file on every call, which a real driver does not: the time
// it spent on that in each process is printed, so that the tray's own cost
// can be told apart.
//   tray_cpu <seconds> <scenario.json> [marker folder] [tray program]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adl/adl_library_win.h"
#include "adl_sim/file_time_win.h"
#include "base/own_windows.h"
#include "base/wide_win.h"
#include "tray/adl_tray_driver.h"

namespace {

// Starts the tray as a child process and compares its kernel and user time before and after a
// measured stretch. That stretch is the run of an idle message loop on a second thread, so both
// figures cover nearly the same wall time. Once the tray has been asked to quit, the driver calls
// run alone and their cost is subtracted from the tray's. FILETIME counts in 100 ns units, hence
// the division by 1e7.
double seconds_of(const FILETIME& time) {
    return static_cast<double>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) / 1e7;
}

// Counts the calling thread only, so start and end must be read on the thread that does the work.
double thread_cpu_s() {
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    return seconds_of(kernel) + seconds_of(user);
}

// The driver calls of `seconds` seconds, one pass a second; the CPU they took.
double driver_calls_cpu_s(tw::AdlTrayDriver& driver, const std::vector<tw::GpuCard>& cards, unsigned seconds) {
    const double start = thread_cpu_s();
    const ULONGLONG begin = GetTickCount64();
    for (unsigned second = 1; second <= seconds; ++second) {
        for (const tw::GpuCard& card : cards) (void)driver.sensors(card);
        if (second % 30 == 0 && !cards.empty()) (void)driver.list_cards();
        const ULONGLONG next = begin + ULONGLONG{second} * 1000;
        const ULONGLONG now = GetTickCount64();
        if (next > now) Sleep(static_cast<DWORD>(next - now));
    }
    return thread_cpu_s() - start;
}

// The time the simulated driver spent on its scenario file in that process
// (both DLLs): what a real driver does not cost.
double file_time_s(DWORD process_id) {
    const std::uint64_t nanoseconds = tw::adl_sim::published_file_time(process_id, L"atiadlxx") +
                                      tw::adl_sim::published_file_time(process_id, L"amdadlx64");
    return static_cast<double>(nanoseconds) / 1e9;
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
        std::fprintf(stderr, "tray_cpu <sekunden> <szenario.json> [markierungs-ordner] [tray-programm]\n");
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
    // The program users run (the release build) when named, else the one beside this.
    const std::filesystem::path tray_program =
        argc > 4 ? std::filesystem::absolute(argv[4]) : folder / "Taktwerk.exe";
    HANDLE tray = start_program(tray_program.wstring(), L"--tray");
    HANDLE idle = start_program((folder / "tray_idle_loop.exe").wstring(), L"");
    if (tray == nullptr || idle == nullptr) {
        std::fprintf(stderr, "Taktwerk.exe oder tray_idle_loop.exe nicht startbar\n");
        return 1;
    }
    tw::AdlTrayDriver driver{{tw::open_adl_library, tw::desktop_displays}};
    const auto cards = driver.reconnect();
    Sleep(5000);  // start-up (first watch cycle, first samples) is not the steady state
    const double tray_start = process_cpu_s(tray);
    const double idle_start = process_cpu_s(idle);
    const double tray_file_start = file_time_s(GetProcessId(tray));
    const double own_file_start = file_time_s(GetCurrentProcessId());
    mark(markers, "laeuft");
    // Without a card the stretch still lasts `seconds`, with no calls in it.
    const double driver_used = driver_calls_cpu_s(driver, cards ? *cards : std::vector<tw::GpuCard>{}, seconds);
    const double tray_used = process_cpu_s(tray) - tray_start;
    const double idle_used = process_cpu_s(idle) - idle_start;
    const double tray_file = file_time_s(GetProcessId(tray)) - tray_file_start;
    const double own_file = file_time_s(GetCurrentProcessId()) - own_file_start;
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

    // Wine keeps no times of other processes: there the script's Linux
    // figures are the measurement; these are for a real Windows.
    const bool under_wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!under_wine) {
        std::printf("Windows-Prozesszeiten in %u s: Tray %.3f s, Leerlauf-Schleife %.3f s, Treiberaufrufe %.3f s\n",
                    seconds, tray_used, idle_used, driver_used);
    }
    // Read by scripts/bench-tray-cpu.
    std::printf("Szenario-Datei der Treiber-Attrappe: Tray %.3f s, Messprogramm %.3f s\n", tray_file, own_file);
    std::filesystem::remove_all(root);
    return 0;
}
