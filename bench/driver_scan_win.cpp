// Under Wine: the time of one scan for running programs with the AMD driver
// loaded, over a few hundred running processes: idle children (this program
// in its waiting mode) and a few copies of the test tuner holding the
// simulated atiadlxx.dll loaded. Reports the median of several scans.
//   driver_scan <scenario.json> [processes, default 300] [tuners, default 5] [scans, default 7]
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/handle_win.h"
#include "base/wide_win.h"
#include "spiele/process_list_win.h"

namespace {

// Fills the system with child processes, waits until the scan reports every tuner, then times
// repeated scans and prints median, fastest and slowest. The same executable plays both parts:
// with kIdleMode as first argument main becomes a waiting child, otherwise it starts copies of
// itself with that argument. Idle children report through a named semaphore which must exist
// before the first of them starts; the tuners are awaited by polling the scan itself. The Children
// object lives in an inner block, so its processes are ended before the folder holding the tuner
// copies is removed.
constexpr const char* kIdleMode = "--leerlauf";
// Applies to each single semaphore wait and once more to the whole search for the tuners, so it
// does not limit the start-up as a whole.
constexpr DWORD kStartUpMs = 120'000;

// A child's whole life: say it is up, then wait to be ended.
int idle_child(const char* semaphore_name) {
    // Opening finds the parent's semaphore by name and never creates one. A child that fails here
    // ends with 1, and the parent's wait for its count runs out.
    const tw::UniqueHandle started(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, tw::to_wide(semaphore_name).c_str()));
    if (!started) return 1;
    ReleaseSemaphore(started.get(), 1, nullptr);
    Sleep(INFINITE);
    return 0;
}

std::filesystem::path own_program() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The children's standard handles: the tuners' lines would fill our report.
HANDLE open_inheritable_null() {
    // TRUE makes the handle inheritable; without it the handle value passed to a child would mean
    // nothing there.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
}

class Children {
public:
    Children() : job_(CreateJobObjectW(nullptr, nullptr)), null_(open_inheritable_null()) {
        // Children never outlive the benchmark, however it ends.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // The system closes the job handle even after a crash, and closing the last one ends the
        // processes in the job. The handle is not inheritable, so no child keeps the job open.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() {
        // TerminateProcess returns before the process is gone. Ending all of them first lets them
        // shut down side by side; the waits then give the tuners time to let go of their
        // executables.
        for (const tw::UniqueHandle& process : processes_) TerminateProcess(process.get(), 0);
        for (const tw::UniqueHandle& process : processes_) WaitForSingleObject(process.get(), 5'000);
    }

    bool start(const std::filesystem::path& program, const std::wstring& args) {
        // The quotes keep a path with spaces in one piece. The string is not const because
        // CreateProcessW may write into the buffer.
        std::wstring command_line = L"\"" + program.wstring() + L"\" " + args;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = null_.get();
        startup.hStdOutput = null_.get();
        startup.hStdError = null_.get();
        PROCESS_INFORMATION started{};
        // No console: under Wine each console child brings a conhost.exe along,
        // which would double the processes the scan walks.
        if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                            nullptr, &startup, &started)) {
            return false;
        }
        const tw::UniqueHandle thread(started.hThread);
        processes_.emplace_back(started.hProcess);
        AssignProcessToJobObject(job_.get(), started.hProcess);
        return true;
    }

private:
    tw::UniqueHandle job_;
    tw::UniqueFileHandle null_;
    std::vector<tw::UniqueHandle> processes_;
};

std::size_t running_processes() {
    std::size_t count = 0;
    const tw::UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        ++count;
    }
    return count;
}

// Further programs in the found list do no harm; each name only has to appear at least once.
bool lists_all(const std::vector<std::string>& found, const std::vector<std::string>& names) {
    return std::ranges::all_of(names, [&](const std::string& name) { return std::ranges::count(found, name) > 0; });
}

// The fallback stands in for a missing argument only: "0" or "abc" gives 1, not the fallback.
int positive_or(char** argv, int argc, int at, int fallback) {
    return at < argc ? std::max(1, std::atoi(argv[at])) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come first, or a child would take the mode word for a scenario file and start
    // children of its own.
    if (argc == 3 && std::string(argv[1]) == kIdleMode) return idle_child(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "driver_scan <szenario.json> [prozesse] [tuner] [messungen]\n");
        return 2;
    }
    const int processes = positive_or(argv, argc, 2, 300);
    // Tuners count among the processes: 300 and 5 give 295 idle children. With 3 processes and the
    // default 5, all three are tuners.
    const int tuners = std::min(positive_or(argv, argc, 3, 5), processes);
    const int scans = positive_or(argv, argc, 4, 7);

    // The tuners write to the card: they get a copy of the scenario.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "taktwerk-treiber-scan";
    // Leftovers of an earlier run must go, because copy_file fails on an existing target.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::filesystem::path scenario = root / "szenario.json";
    std::filesystem::copy_file(std::filesystem::absolute(argv[1]), scenario);
    // Set before any child starts, since children inherit the environment as it is at their
    // creation.
    SetEnvironmentVariableW(L"TAKTWERK_SIM_SZENARIO", scenario.wstring().c_str());

    const std::wstring semaphore_name = L"TaktwerkTreiberScan-" + std::to_wstring(GetCurrentProcessId());
    // Starts at 0 with room for every process, so children can report while the parent is still
    // starting others.
    const tw::UniqueHandle started(CreateSemaphoreW(nullptr, 0, processes, semaphore_name.c_str()));
    int exit_code = 0;
    {
        Children children;
        const std::wstring idle_args = tw::to_wide(kIdleMode) + L" " + semaphore_name;
        for (int i = 0; i < processes - tuners; ++i) {
            if (!children.start(own_program(), idle_args)) {
                std::fprintf(stderr, "Kind %d nicht startbar (Fehler %lu)\n", i + 1, GetLastError());
                return 1;
            }
        }
        std::vector<std::string> tuner_names;
        const std::filesystem::path tuner = own_program().parent_path() / "TestTuner.exe";
        for (int i = 1; i <= tuners; ++i) {
            // Each copy gets its own name, because the scan's result is a list of names and the
            // tuners could not be told apart otherwise.
            tuner_names.push_back("Tuner-" + std::to_string(i) + ".exe");
            const std::filesystem::path copy = root / tuner_names.back();
            std::filesystem::copy_file(tuner, copy);
            if (!children.start(copy, L"2455 0 0")) {
                std::fprintf(stderr, "%s nicht startbar (Fehler %lu)\n", tuner_names.back().c_str(), GetLastError());
                return 1;
            }
        }
        for (int i = 0; i < processes - tuners; ++i) {
            // Each successful wait uses up one child's report, in whatever order they arrive, so i
            // is the number that have reported.
            if (WaitForSingleObject(started.get(), kStartUpMs) != WAIT_OBJECT_0) {
                std::fprintf(stderr, "nur %d von %d Kindern gestartet\n", i, processes - tuners);
                return 1;
            }
        }
        const ULONGLONG give_up = GetTickCount64() + kStartUpMs;
        while (!lists_all(tw::programs_with_driver_libraries(GetCurrentProcessId()), tuner_names)) {
            if (GetTickCount64() > give_up) {
                std::fprintf(stderr, "nicht alle Tuner gefunden\n");
                return 1;
            }
            Sleep(200);
        }

        const std::size_t walked = running_processes();
        std::vector<double> times_ms;
        std::vector<std::string> found;
        for (int i = 0; i < scans; ++i) {
            const auto start = std::chrono::steady_clock::now();
            found = tw::programs_with_driver_libraries(GetCurrentProcessId());
            times_ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // After sorting, the middle entry is the median: 7 scans take index 3. An even count such
        // as 4 takes index 2, the slower of the two middle times.
        std::ranges::sort(times_ms);
        std::printf("Treiber-Scan über %zu Prozesse: %.1f ms (Median von %d)\n", walked, times_ms[times_ms.size() / 2],
                    scans);
        std::printf("  schnellster %.1f ms, langsamster %.1f ms; gefunden: %zu Programme, darunter alle %d Tuner\n",
                    times_ms.front(), times_ms.back(), found.size(), tuners);
        if (!lists_all(found, tuner_names)) exit_code = 1;
    }
    std::filesystem::remove_all(root);
    return exit_code;
}
