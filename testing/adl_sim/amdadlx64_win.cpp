// The simulated driver as amdadlx64.dll: the ADLX C exports, forwarding to
// the simulation, which reads its scenario file from TAKTWERK_SIM_SZENARIO
// when ADLX starts. The objects they hand out carry their own vtables.
#include <windows.h>

#include <cstdint>

#include "adl_sim/adlx_face.h"
#include "adl_sim/export_table_win.h"
#include "adl_sim/file_time_win.h"
#include "adl_sim/scenario.h"
#include "base/system.h"

using namespace tw;

#define TW_EXPORT extern "C" __declspec(dllexport)

TW_EXPORT adlx::ResultCode TW_ADLX_EXPORT ADLXQueryFullVersion(std::uint64_t* full_version) {
    return adl_sim::adlx_query_full_version(full_version);
}

TW_EXPORT adlx::ResultCode TW_ADLX_EXPORT ADLXQueryVersion(const char** version) {
    return adl_sim::adlx_query_version(version);
}

TW_EXPORT adlx::ResultCode TW_ADLX_EXPORT ADLXInitialize(std::uint64_t version, adlx::System** system) {
    return adl_sim::adlx_initialize(version, system);
}

TW_EXPORT adlx::ResultCode TW_ADLX_EXPORT ADLXInitializeWithIncompatibleDriver(std::uint64_t version,
                                                                               adlx::System** system) {
    return adl_sim::adlx_initialize_with_incompatible_driver(version, system);
}

TW_EXPORT adlx::ResultCode TW_ADLX_EXPORT ADLXTerminate() {
    return adl_sim::adlx_terminate();
}

namespace {

// Switches that act when the library is loaded: a missing ADLX fails the
// load, a missing export vanishes from the export table.
BOOL attach(HMODULE self) {
    adl_sim::publish_file_time(L"amdadlx64");
    const auto path = environment_variable(adl_sim::kScenarioVariable);
    if (!path) return TRUE;
    const auto scenario = adl_sim::load_scenario(*path);
    if (!scenario) return TRUE;
    if (scenario->adlx.library_missing) return FALSE;
    for (const std::string& name : scenario->adlx.missing_functions) {
        adl_sim::hide_export(self, name);
    }
    return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    DisableThreadLibraryCalls(instance);
    try {
        return attach(instance);
    } catch (...) {
        return TRUE;
    }
}
