// The simulated driver as atiadlxx.dll: plain C exports that forward to the
// simulation, which reads its scenario file from TAKTWERK_SIM_SZENARIO.
#include <windows.h>

#include "adl_sim/adl_face.h"
#include "adl_sim/export_table_win.h"
#include "adl_sim/file_time_win.h"
#include "adl_sim/scenario.h"
#include "base/system.h"

using namespace tw;

// extern "C" keeps the names free of C++ mangling, so a program finds them through GetProcAddress
// by their plain spelling. The same spelling is what a scenario lists under missing_functions and
// what attach hands to hide_export.
#define TW_EXPORT extern "C" __declspec(dllexport)

TW_EXPORT int ADL2_Main_Control_Create(adl::MemoryAllocCallback callback, int enum_connected_adapters,
                                       adl::Context* context) {
    return adl_sim::main_control_create(callback, enum_connected_adapters, context);
}

TW_EXPORT int ADL2_Main_Control_Destroy(adl::Context context) {
    return adl_sim::main_control_destroy(context);
}

TW_EXPORT int ADL2_Adapter_NumberOfAdapters_Get(adl::Context context, int* count) {
    return adl_sim::number_of_adapters_get(context, count);
}

TW_EXPORT int ADL2_Adapter_AdapterInfo_Get(adl::Context context, adl::AdapterInfo* info, int input_size_bytes) {
    return adl_sim::adapter_info_get(context, info, input_size_bytes);
}

TW_EXPORT int ADL2_Overdrive_Caps(adl::Context context, int adapter_index, int* supported, int* enabled, int* version) {
    return adl_sim::overdrive_caps(context, adapter_index, supported, enabled, version);
}

TW_EXPORT int ADL2_Overdrive8_Init_SettingX2_Get(adl::Context context, int adapter_index, int* capabilities,
                                                 int* number_of_features, adl::Od8SingleInitSetting** list) {
    return adl_sim::od8_init_setting_x2_get(context, adapter_index, capabilities, number_of_features, list);
}

TW_EXPORT int ADL2_Overdrive8_Current_SettingX2_Get(adl::Context context, int adapter_index, int* number_of_features,
                                                    int** list) {
    return adl_sim::od8_current_setting_x2_get(context, adapter_index, number_of_features, list);
}

TW_EXPORT int ADL2_Overdrive8_Setting_Set(adl::Context context, int adapter_index, adl::Od8SetSetting* set,
                                          adl::Od8CurrentSetting* current) {
    return adl_sim::od8_setting_set(context, adapter_index, set, current);
}

TW_EXPORT int ADL2_New_QueryPMLogData_Get(adl::Context context, int adapter_index, adl::PmLogDataOutput* data) {
    return adl_sim::new_query_pmlog_data_get(context, adapter_index, data);
}

namespace {

// Switches that act when the library is loaded: a missing library fails the
// load, a missing function vanishes from the export table.
BOOL attach(HMODULE self) {
    // Comes before load_scenario so that the time for this first read already lands in the
    // published counter.
    adl_sim::publish_file_time(L"atiadlxx");
    const auto path = environment_variable(adl_sim::kScenarioVariable);
    // Without the variable there are no switches to apply, and the DLL loads with its full export
    // table.
    if (!path) return TRUE;
    const auto scenario = adl_sim::load_scenario(*path);
    // An unreadable scenario does not fail the load either; a program then gets its error from the
    // ADL calls.
    if (!scenario) return TRUE;
    // FALSE during process attach makes Windows fail the LoadLibrary call, which is what a program
    // sees when the DLL is absent.
    if (scenario->library_missing) return FALSE;
    // Hiding happens during attach, before the loading program can ask for an address. Parsing has
    // already refused names that are not known exports.
    for (const std::string& name : scenario->missing_functions) {
        adl_sim::hide_export(self, name);
    }
    return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Only process attach has work to do; on detach nothing is undone.
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    // Turns off the notifications for thread start and end, which this DLL does not use.
    DisableThreadLibraryCalls(instance);
    // No C++ exception may leave DllMain, as its caller is the Windows loader. A failure while
    // applying the switches therefore leaves the DLL loaded.
    try {
        return attach(instance);
    } catch (...) {
        return TRUE;
    }
}
