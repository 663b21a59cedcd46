// The simulated driver as atiadlxx.dll: plain C exports that forward to the
// simulation, which reads its scenario file from TAKTWERK_SIM_SZENARIO.
#include <windows.h>

#include <cstring>

#include "adl_sim/adl_face.h"
#include "adl_sim/scenario.h"
#include "base/system.h"

using namespace tw;

#define TW_EXPORT extern "C" __declspec(dllexport)

TW_EXPORT int ADL2_Main_Control_Create(adl::MemoryAllocCallback callback,
                                       int enum_connected_adapters, adl::Context* context) {
    return adl_sim::main_control_create(callback, enum_connected_adapters, context);
}

TW_EXPORT int ADL2_Main_Control_Destroy(adl::Context context) {
    return adl_sim::main_control_destroy(context);
}

TW_EXPORT int ADL2_Adapter_NumberOfAdapters_Get(adl::Context context, int* count) {
    return adl_sim::number_of_adapters_get(context, count);
}

TW_EXPORT int ADL2_Adapter_AdapterInfo_Get(adl::Context context, adl::AdapterInfo* info,
                                           int input_size_bytes) {
    return adl_sim::adapter_info_get(context, info, input_size_bytes);
}

TW_EXPORT int ADL2_Overdrive_Caps(adl::Context context, int adapter_index, int* supported,
                                  int* enabled, int* version) {
    return adl_sim::overdrive_caps(context, adapter_index, supported, enabled, version);
}

TW_EXPORT int ADL2_Overdrive8_Init_SettingX2_Get(adl::Context context, int adapter_index,
                                                 int* capabilities, int* number_of_features,
                                                 adl::Od8SingleInitSetting** list) {
    return adl_sim::od8_init_setting_x2_get(context, adapter_index, capabilities,
                                            number_of_features, list);
}

TW_EXPORT int ADL2_Overdrive8_Current_SettingX2_Get(adl::Context context, int adapter_index,
                                                    int* number_of_features, int** list) {
    return adl_sim::od8_current_setting_x2_get(context, adapter_index, number_of_features, list);
}

TW_EXPORT int ADL2_Overdrive8_Setting_Set(adl::Context context, int adapter_index,
                                          adl::Od8SetSetting* set,
                                          adl::Od8CurrentSetting* current) {
    return adl_sim::od8_setting_set(context, adapter_index, set, current);
}

TW_EXPORT int ADL2_New_QueryPMLogData_Get(adl::Context context, int adapter_index,
                                          adl::PmLogDataOutput* data) {
    return adl_sim::new_query_pmlog_data_get(context, adapter_index, data);
}

namespace {

// GetProcAddress must not find a function the scenario removes, but a DLL's
// exports are fixed at link time. So the name is changed in the loaded image:
// only its last character, which keeps the sorted name table (searched by
// bisection) in order, because no two of our names differ only there.
void hide_export(HMODULE module, const std::string& name) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        char* exported = reinterpret_cast<char*>(base + names[i]);
        if (name != exported) continue;
        char* last = exported + std::strlen(exported) - 1;
        DWORD old_protection = 0;
        if (VirtualProtect(last, 1, PAGE_READWRITE, &old_protection)) {
            *last = '#';
            VirtualProtect(last, 1, old_protection, &old_protection);
        }
    }
}

// Switches that act when the library is loaded: a missing library fails the
// load, a missing function vanishes from the export table.
BOOL attach(HMODULE self) {
    const auto path = environment_variable(adl_sim::kScenarioVariable);
    if (!path) return TRUE;
    const auto scenario = adl_sim::load_scenario(*path);
    if (!scenario) return TRUE;
    if (scenario->library_missing) return FALSE;
    for (const std::string& name : scenario->missing_functions) hide_export(self, name);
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
