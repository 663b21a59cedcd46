#include "cpu/cpu_monitor_win.h"

#include <windows.h>
// after windows.h, which it needs
#include <powrprof.h>

#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>  // MinGW's <intrin.h> __cpuid clashes with this one
#endif

#include <cstring>
#include <vector>

#include "base/counters_win.h"
#include "base/text.h"
#include "base/wide_win.h"
#include "cpu/cpu_sets_win.h"

namespace tw {
namespace {

constexpr const wchar_t* kProcessorKey = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
// CallNtPowerInformation answers for at most this many processors here.
constexpr std::size_t kPowerRecords = 64;

// PROCESSOR_POWER_INFORMATION, which MinGW-w64 does not declare.
struct ProcessorPower {
    // Windows fills these records in place, so the order and width of the fields must stay: six
    // ULONGs, 24 bytes per processor.
    ULONG number;
    ULONG max_mhz;
    ULONG current_mhz;
    ULONG mhz_limit;
    ULONG max_idle_state;
    ULONG current_idle_state;
};

std::string read_model() {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kProcessorKey, L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes == 0) {
        return kUnreadableModel;
    }
    // One element more than reported leaves room for a terminator: 50 bytes give 25 + 1 = 26
    // characters, so the second call is offered 52 bytes.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kProcessorKey, L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS) {
        return kUnreadableModel;
    }
    // The buffer is longer than the text; without the cut the trailing nulls would stay in the
    // string as characters.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return std::string(trim(to_utf8(text)));
}

double read_nominal_mhz() {
    DWORD mhz = 0;
    DWORD bytes = sizeof mhz;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kProcessorKey, L"~MHz", RRF_RT_REG_DWORD, nullptr, &mhz, &bytes) !=
        ERROR_SUCCESS) {
        return 0;
    }
    return mhz;
}

std::string read_vendor() {
    unsigned registers[4] = {};  // EAX, EBX, ECX, EDX
#ifdef _MSC_VER
    __cpuid(reinterpret_cast<int*>(registers), 0);
#else
    if (__get_cpuid(0, &registers[0], &registers[1], &registers[2], &registers[3]) == 0) return {};
#endif
    // CPUID leaf 0 spreads the vendor text over EBX, EDX and ECX in that order, so index 3 is
    // copied before index 2. The 12 characters carry no terminator, hence the explicit length.
    char vendor[12];
    std::memcpy(vendor, &registers[1], 4);
    std::memcpy(vendor + 4, &registers[3], 4);
    std::memcpy(vendor + 8, &registers[2], 4);
    return std::string(vendor, sizeof vendor);
}

}  // namespace

MaxClocks read_max_clocks() {
    // powrprof.dll from the system folder, loaded only by the CPU readers.
    using PowerInformation = decltype(&CallNtPowerInformation);
    // Looked up once per process, and a failed lookup is remembered too. The module is not freed
    // because the pointer into it stays in use.
    static const auto call_power_information = [] {
        const HMODULE module = LoadLibraryExW(L"powrprof.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return module == nullptr ? nullptr
                                 : reinterpret_cast<PowerInformation>(
                                       reinterpret_cast<void*>(GetProcAddress(module, "CallNtPowerInformation")));
    }();
    if (call_power_information == nullptr) return {};
    // Zeroed: Windows may fill fewer records than the buffer holds.
    std::vector<ProcessorPower> records(kPowerRecords);
    const ULONG size = static_cast<ULONG>(records.size() * sizeof records[0]);
    if (call_power_information(ProcessorInformation, nullptr, 0, records.data(), size) != 0) return {};
    MaxClocks clocks;
    for (const ProcessorPower& record : records) {
        // Unfilled records are all zero and would otherwise overwrite the entry of processor 0.
        if (record.max_mhz != 0) clocks[record.number] = record.max_mhz;
    }
    return clocks;
}

CpuIdentity read_cpu_identity() {
    return {read_model(), read_vendor(), read_nominal_mhz(), read_cpu_topology(), read_max_clocks()};
}

std::optional<CpuMonitor> create_cpu_monitor() {
    auto query = open_pdh_query();
    if (!query) return std::nullopt;
    return CpuMonitor::create(std::move(query), read_cpu_identity());
}

std::optional<CpuReading> read_cpu_reading() {
    std::optional<CpuMonitor> monitor = create_cpu_monitor();
    if (!monitor) return std::nullopt;
    // The first collection only primes the rates.
    Sleep(1000);
    (void)monitor->sample();
    Sleep(1000);
    CpuSample sample = monitor->sample();
    return CpuReading{std::move(sample), monitor->identity().max_mhz};
}

std::string cpu_report_text() {
    const auto reading = read_cpu_reading();
    return reading ? cpu_report_text(reading->sample, reading->max_mhz) : std::string(kCpuCountersMissing);
}

}  // namespace tw
