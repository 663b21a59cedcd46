#include "cpu/cpu_sets_win.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace tw {
namespace {

// MinGW-w64 10 declares neither the function nor its record; the records are
// read from raw bytes (cpu_sets.cpp) and the function is looked up in the
// already loaded kernel32, which also keeps the program starting where it is
// missing.
using GetSystemCpuSetInformationFn = BOOL(WINAPI*)(PVOID information, ULONG length, PULONG returned, HANDLE process,
                                                   ULONG flags);

GetSystemCpuSetInformationFn cpu_set_function() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<GetSystemCpuSetInformationFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemCpuSetInformation")));
}

}  // namespace

CpuTopology read_cpu_topology() {
    const GetSystemCpuSetInformationFn get_cpu_sets = cpu_set_function();
    if (get_cpu_sets == nullptr) return {};
    ULONG length = 0;
    get_cpu_sets(nullptr, 0, &length, GetCurrentProcess(), 0);
    if (length == 0) return {};
    std::vector<std::byte> buffer(length);
    if (!get_cpu_sets(buffer.data(), length, &length, GetCurrentProcess(), 0)) return {};
    buffer.resize(std::min<std::size_t>(length, buffer.size()));
    return parse_cpu_set_records(buffer);
}

bool is_hybrid_cpu() {
    static const bool hybrid = has_several_efficiency_classes(read_cpu_topology());
    return hybrid;
}

}  // namespace tw
