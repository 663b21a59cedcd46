// The stand-in atiadlxx.dll under Wine: it loads from System32 the way the
// product loads the driver, answers from the scenario that
// TAKTWERK_SIM_SZENARIO names, and shares its state through that file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adl/adl_api.h"
#include "adl_sim/adl_sim.h"
#include "base/handle_win.h"
#include "support/system_dll_win.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using nlohmann::json;
using testing::dll_function;
using testing::load_system_dll;
using testing::module_path;

// One card with two outputs, which ADL lists as two adapters. The current clock of 2450 differs
// from the default of 2400, so a reset is visible. Backslashes are doubled for JSON only, since
// the raw string leaves them alone.
json one_card() {
    return json::parse(R"json({
      "cards": [{
        "name": "AMD Radeon RX 6800",
        "bus": 12,
        "device": 0,
        "function": 0,
        "pnp": "PCI\\VEN_1002&DEV_73BF&SUBSYS_23181002&REV_C3\\6&1F2E3D4C&0&00000019",
        "outputs": [
          {"adapter_index": 0, "display": "\\\\.\\DISPLAY1"},
          {"adapter_index": 1, "display": "\\\\.\\DISPLAY2"}
        ],
        "od8_capabilities": 9,
        "od8_limits": [[1, 500, 2600, 2400], [1, 0, 2500, 500]],
        "od8_current": [2450, 500],
        "sensors": {"27": 71}
      }]
    })json");
}

// The callback receives nothing but a size, so the count has to be kept outside it.
int g_allocations = 0;
void* __stdcall counting_allocate(int bytes) {
    ++g_allocations;
    return std::malloc(static_cast<std::size_t>(bytes));
}

// The state lives in the scenario file: what the driver writes is read back from the file, and
// what the test changes in the file is read back through the driver.
TEST(AdlSimDll, LoadsFromSystem32AndSharesStateThroughTheScenario) {
    testing::TestFolder folder;
    const std::string path = folder.file("szenario.json");
    ASSERT_TRUE(adl_sim::write_scenario(path, one_card()));
    testing::ScopedEnvironment variable(adl_sim::kScenarioVariable, path);

    const UniqueModule driver = load_system_dll(L"atiadlxx.dll");
    ASSERT_TRUE(driver) << GetLastError();
    EXPECT_TRUE(module_path(driver).ends_with("\\system32\\atiadlxx.dll")) << module_path(driver);

    const auto create = dll_function<adl::MainControlCreateFn>(driver, "ADL2_Main_Control_Create");
    const auto count_adapters =
        dll_function<adl::AdapterNumberOfAdaptersGetFn>(driver, "ADL2_Adapter_NumberOfAdapters_Get");
    const auto adapter_info = dll_function<adl::AdapterInfoGetFn>(driver, "ADL2_Adapter_AdapterInfo_Get");
    const auto init_x2 = dll_function<adl::Od8InitSettingX2GetFn>(driver, "ADL2_Overdrive8_Init_SettingX2_Get");
    const auto current_x2 =
        dll_function<adl::Od8CurrentSettingX2GetFn>(driver, "ADL2_Overdrive8_Current_SettingX2_Get");
    const auto set = dll_function<adl::Od8SettingSetFn>(driver, "ADL2_Overdrive8_Setting_Set");
    const auto pmlog = dll_function<adl::NewQueryPmLogDataGetFn>(driver, "ADL2_New_QueryPMLogData_Get");
    // Checked together before the first call, since calling a missing export would crash the test.
    ASSERT_TRUE(create && count_adapters && adapter_info && init_x2 && current_x2 && set && pmlog);

    adl::Context context = nullptr;
    ASSERT_EQ(create(&counting_allocate, 1, &context), adl::kAdlOk);
    int count = 0;
    ASSERT_EQ(count_adapters(context, &count), adl::kAdlOk);
    // Has to hold before the next step, because the array below has room for exactly two adapters.
    ASSERT_EQ(count, 2);
    adl::AdapterInfo infos[2] = {};
    // The size is that of the whole array in bytes, not the number of entries.
    ASSERT_EQ(adapter_info(context, infos, sizeof infos), adl::kAdlOk);
    EXPECT_STREQ(infos[0].strAdapterName, "AMD Radeon RX 6800");
    EXPECT_EQ(infos[1].iAdapterIndex, 1);
    EXPECT_EQ(infos[1].iBusNumber, 12);
    EXPECT_STREQ(infos[1].strDisplayName, "\\\\.\\DISPLAY2");
    // The second output's string is the card's own with "&01" added, the per-output suffix that
    // normalize_pnp removes.
    EXPECT_STREQ(infos[1].strPNPString, "PCI\\VEN_1002&DEV_73BF&SUBSYS_23181002&REV_C3\\6&1F2E3D4C&0&00000019&01");

    // Set back so that only the limits query is counted, which must ask for a single buffer.
    g_allocations = 0;
    int capabilities = 0;
    // In and out: 75 is offered, and 2 comes back because the scenario has two limit rows.
    int features = 75;
    adl::Od8SingleInitSetting* limits = nullptr;
    ASSERT_EQ(init_x2(context, 0, &capabilities, &features, &limits), adl::kAdlOk);
    EXPECT_EQ(g_allocations, 1);
    EXPECT_EQ(capabilities, 9);
    ASSERT_EQ(features, 2);
    EXPECT_EQ(limits[0].maxValue, 2600);
    std::free(limits);

    adl::PmLogDataOutput data{};
    // Asks adapter 1, the second output, and gets the sensor of the card that both outputs share.
    ASSERT_EQ(pmlog(context, 1, &data), adl::kAdlOk);
    EXPECT_EQ(data.sensors[27].supported, 1);
    EXPECT_EQ(data.sensors[27].value, 71);
    // A sensor that the scenario does not list is reported as unsupported.
    EXPECT_EQ(data.sensors[8].supported, 0);

    auto request = std::make_unique<adl::Od8SetSetting>();
    auto output = std::make_unique<adl::Od8CurrentSetting>();
    request->count = output->count = 75;
    // Only this row is marked as requested. The count of 75 covers the whole table, yet the record
    // below holds one write and the second value stays at 500.
    request->od8SettingTable[0] = {2550, 1, 0};
    ASSERT_EQ(set(context, 0, request.get(), output.get()), adl::kAdlOk);
    EXPECT_EQ(adl_sim::recorded_writes(path).value(), (std::vector<adl_sim::RecordedWrite>{{0, 0, {{0, 2550}}}}));
    EXPECT_EQ(adl_sim::current_values(path).value(), (std::vector<int>{2550, 500}));

    // A driver restart made by the test is what the loaded driver reports next.
    ASSERT_TRUE(adl_sim::reset_to_factory(path));
    // The earlier call left 2 here, so the full size has to be offered again.
    features = 75;
    int* values = nullptr;
    ASSERT_EQ(current_x2(context, 0, &features, &values), adl::kAdlOk);
    ASSERT_EQ(features, 2);
    // These are the last numbers of the two limit rows. The scenario's starting clock of 2450 does
    // not return.
    EXPECT_EQ(std::vector<int>(values, values + 2), (std::vector<int>{2400, 500}));
    std::free(values);
}

// Three stages: no scenario, two hidden functions, no library. The driver is let go after each, as
// the switches are read when it loads.
TEST(AdlSimDll, LoadTimeSwitchesAndAMissingScenario) {
    testing::TestFolder folder;
    const std::string path = folder.file("szenario.json");
    {
        testing::ScopedEnvironment unset(adl_sim::kScenarioVariable, std::nullopt);
        const UniqueModule driver = load_system_dll(L"atiadlxx.dll");
        ASSERT_TRUE(driver);
        adl::Context context = nullptr;
        const auto create = dll_function<adl::MainControlCreateFn>(driver, "ADL2_Main_Control_Create");
        ASSERT_NE(create, nullptr);
        // The load itself succeeds without a scenario; creating the context is what fails.
        EXPECT_EQ(create(&counting_allocate, 1, &context), adl_sim::kAdlErr);
    }
    testing::ScopedEnvironment variable(adl_sim::kScenarioVariable, path);
    json scenario = one_card();
    scenario["missing_functions"] = {"ADL2_New_QueryPMLogData_Get", "ADL2_Overdrive_Caps"};
    ASSERT_TRUE(adl_sim::write_scenario(path, scenario));
    {
        const UniqueModule driver = load_system_dll(L"atiadlxx.dll");
        ASSERT_TRUE(driver);
        for (const char* name : {"ADL2_New_QueryPMLogData_Get", "ADL2_Overdrive_Caps"}) {
            EXPECT_EQ(GetProcAddress(driver.get(), name), nullptr) << name;
        }
        // The functions that were not named must still be found, so hiding two entries may not
        // disturb the rest of the table.
        for (const char* name :
             {"ADL2_Main_Control_Create", "ADL2_Main_Control_Destroy", "ADL2_Adapter_NumberOfAdapters_Get",
              "ADL2_Adapter_AdapterInfo_Get", "ADL2_Overdrive8_Init_SettingX2_Get",
              "ADL2_Overdrive8_Current_SettingX2_Get", "ADL2_Overdrive8_Setting_Set"}) {
            EXPECT_NE(GetProcAddress(driver.get(), name), nullptr) << name;
        }
    }
    // At the top level this switch makes atiadlxx.dll itself fail to load, as if no driver were
    // installed.
    scenario["library_missing"] = true;
    ASSERT_TRUE(adl_sim::write_scenario(path, scenario));
    EXPECT_FALSE(load_system_dll(L"atiadlxx.dll"));
}

}  // namespace
}  // namespace tw
