#pragma once
// The simulated driver behind the binary interface of atiadlxx.dll. Each call
// re-reads the scenario file (and writes it back after a change), checks its
// arguments like a strict driver and never lets an exception escape.
#include <string>
#include <string_view>

#include "adl/adl_api.h"

namespace tw::adl_sim {

// The scenario file for contexts created from now on in this process; until
// it is set, ADL2_Main_Control_Create asks the environment (the DLL's way).
void use_scenario_file(std::string path);

// The export of that name, or null when the simulation has none.
void* adl_function(std::string_view name);

int main_control_create(adl::MemoryAllocCallback callback, int enum_connected_adapters, adl::Context* context) noexcept;
int main_control_destroy(adl::Context context) noexcept;
int number_of_adapters_get(adl::Context context, int* count) noexcept;
int adapter_info_get(adl::Context context, adl::AdapterInfo* info, int input_size_bytes) noexcept;
int overdrive_caps(adl::Context context, int adapter_index, int* supported, int* enabled, int* version) noexcept;
int od8_init_setting_x2_get(adl::Context context, int adapter_index, int* capabilities, int* number_of_features,
                            adl::Od8SingleInitSetting** list) noexcept;
int od8_current_setting_x2_get(adl::Context context, int adapter_index, int* number_of_features, int** list) noexcept;
int od8_setting_set(adl::Context context, int adapter_index, adl::Od8SetSetting* set,
                    adl::Od8CurrentSetting* current) noexcept;
int new_query_pmlog_data_get(adl::Context context, int adapter_index, adl::PmLogDataOutput* data) noexcept;

}  // namespace tw::adl_sim
