// Under Wine: the CPU time of "Taktwerk.exe --tray" over a stretch of wall
// time, next to an idle message loop with the tray's timers (1, 2, 30 and
// 30 s) over the same stretch, and the cost of the driver calls the tray
// makes in that time (one sensor read per card and second, a card listing
// every 30 s), measured on their own against the same simulated driver.
//   tray_cpu <seconds> <scenario.json>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "adl/adl_library_win.h"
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

// Timer messages end here, so the loop pays for waking and dispatching and for nothing else.
LRESULT CALLBACK idle_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER) return 0;
    return DefWindowProcW(window, message, wparam, lparam);
}

// The tray's timers with nothing behind them.
double idle_loop_cpu_s(DWORD duration_ms) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = idle_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TaktwerkLeerlauf";
    RegisterClassExW(&window_class);
    // A window's messages go to the thread that created it; creating, pumping and destroying
    // therefore stay together in this function. Without WS_VISIBLE it never shows.
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  window_class.hInstance, nullptr);
    // Read after the window exists, so that its creation is not charged to the loop.
    const double start = thread_cpu_s();
    // In 30 seconds the four timers fire about 15 + 30 + 1 + 1 = 47 times.
    SetTimer(window, 6, 2000, nullptr);
    SetTimer(window, 7, 1000, nullptr);
    SetTimer(window, 1, 30000, nullptr);
    SetTimer(window, 3, 30000, nullptr);
    const ULONGLONG end = GetTickCount64() + duration_ms;
    MSG message{};
    while (GetTickCount64() < end) {
        // With no handles this sleeps until a message or the timeout. It does not wake for
        // messages an earlier peek has already seen, so the queue is emptied before the next wait.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - GetTickCount64()), QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    const double used = thread_cpu_s() - start;
    DestroyWindow(window);
    return used;
}

double driver_calls_cpu_s(unsigned seconds) {
    tw::AdlTrayDriver driver{{tw::open_adl_library, tw::desktop_displays}};
    auto cards = driver.reconnect();
    // Without a connection the driver share is 0 and nothing is subtracted from the tray's time.
    if (!cards) return 0;
    const double start = thread_cpu_s();
    // The seconds are only counted, not waited for: 60 give 60 sensor reads per card and 2
    // listings, at 30 and 60.
    for (unsigned second = 1; second <= seconds; ++second) {
        for (const tw::GpuCard& card : *cards) (void)driver.sensors(card);
        if (second % 30 == 0) (void)driver.list_cards();
    }
    return thread_cpu_s() - start;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "tray_cpu <sekunden> <szenario.json>\n");
        return 2;
    }
    // atoi returns 0 for text that is no number; such input and negative values become one second.
    const unsigned seconds = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
    const std::filesystem::path scenario = std::filesystem::absolute(argv[2]);
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "taktwerk-tray-cpu";
    // Leftovers of an earlier run would change what the tray finds at start-up.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Both variables must be set before CreateProcessW, because the child inherits a copy of the
    // environment at that moment.
    SetEnvironmentVariableW(L"TAKTWERK_INSTALL_WURZEL", root.wstring().c_str());
    SetEnvironmentVariableW(L"TAKTWERK_SIM_SZENARIO", scenario.wstring().c_str());

    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring program = (std::filesystem::path(own).parent_path() / "Taktwerk.exe").wstring();
    // The path is quoted in case it contains spaces. The string is not const because
    // CreateProcessW may write into the command line buffer.
    std::wstring command = L"\"" + program + L"\" --tray";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION tray{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &tray)) {
        std::fprintf(stderr, "Taktwerk.exe nicht startbar\n");
        return 1;
    }
    Sleep(5000);  // start-up (first watch cycle, first samples) is not the steady state
    FILETIME created, ended, kernel, user;
    GetProcessTimes(tray.hProcess, &created, &ended, &kernel, &user);
    // Start-up time is already contained in this value and drops out in the later subtraction.
    const double tray_start = seconds_of(kernel) + seconds_of(user);
    double idle = 0;
    // A thread of its own gives the loop its own CPU clock and message queue; the join then holds
    // main for the whole stretch.
    std::thread idle_thread([&] { idle = idle_loop_cpu_s(seconds * 1000); });
    idle_thread.join();
    GetProcessTimes(tray.hProcess, &created, &ended, &kernel, &user);
    const double tray_used = seconds_of(kernel) + seconds_of(user) - tray_start;
    if (HWND window = FindWindowW(tw::tray_message::kWindowClass, nullptr))
        PostMessageW(window, tw::tray_message::kQuit, 0, 0);
    // The tray gets up to 15 seconds to end before the driver calls are measured.
    WaitForSingleObject(tray.hProcess, 15000);
    CloseHandle(tray.hThread);
    CloseHandle(tray.hProcess);

    const double driver = driver_calls_cpu_s(seconds);
    // The two costs come from separate runs, so the difference can fall below zero. For example
    // 0.40 s for the tray, 0.25 s for the driver and 0.05 s idle give 0.15 s and a ratio of 3.00.
    const double own_work = std::max(0.0, tray_used - driver);
    std::printf("Tray:              %.3f s CPU in %u s\n", tray_used, seconds);
    std::printf("Treiberaufrufe:    %.3f s CPU (simulierter Treiber, gleiche Aufrufe allein)\n", driver);
    std::printf("Tray ohne Treiber: %.3f s CPU\n", own_work);
    std::printf("Leerlauf-Schleife: %.3f s CPU (gleiche Timer)\n", idle);
    // Thread times advance in coarse steps and can read 0 after a short run; the ratio is then
    // left out.
    if (idle > 0) std::printf("Verhältnis:        %.2f\n", own_work / idle);
    std::filesystem::remove_all(root);
    return 0;
}
