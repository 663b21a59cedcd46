// The stand-in amdadlx64.dll under Wine: it loads from System32 the way the
// product loads ADLX, answers from the scenario that TAKTWERK_SIM_SZENARIO
// names, and shows the same card as atiadlxx.dll beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adl/adl_api.h"
#include "adl/adlx_api.h"
#include "adl/adlx_ref.h"
#include "adl_sim/adl_sim.h"
#include "base/handle_win.h"
#include "e2e/taktwerk_run_win.h"
#include "support/system_dll_win.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using nlohmann::json;
using testing::dll_function;
using testing::load_system_dll;
using testing::module_path;

// Has six "&" and so no per-output suffix. The eight digits after SUBSYS_ are what the tests
// expect back from SubSystemId and in the product's output.
constexpr char kPnp[] = "PCI\\VEN_1002&DEV_73BF&SUBSYS_23181002&REV_C3\\6&1F2E3D4C&0&00000019";

// Clocks, VRAM, power and a five-point fan curve; no voltage, TDC or Zero-RPM.
json one_card() {
    // Rows 0 to 28 have to exist before single ones are filled in. A row left at four zeros has no
    // feature bit and no range, so that setting counts as not offered.
    json limits = json::array();
    for (int i = 0; i <= 28; ++i) limits.push_back({0, 0, 0, 0});
    // A row is feature bit, minimum, maximum, default. Row 0 holds the upper clock and row 1 the
    // lower one, so a reset brings the upper clock back to 2400.
    limits[0] = {1, 500, 2600, 2400};
    limits[1] = {1, 0, 2500, 500};
    limits[8] = {4, 1000, 2100, 2000};
    limits[9] = {8, -10, 15, 0};
    // Each fan point takes two neighbouring rows: point 0 uses 19 and 20 with defaults 40 and 20,
    // point 4 uses 27 and 28 with defaults 80 and 80. Row 28 is the last one, which fixes the
    // table's length above.
    for (int point = 0; point < 5; ++point) {
        limits[19 + 2 * point] = {8192, 25, 100, 40 + 10 * point};
        limits[20 + 2 * point] = {8192, 0, 100, 20 + 15 * point};
    }
    // The additional pair of braces around the card, and around its output, makes each a JSON
    // array with one object instead of the object itself.
    return {{"cards",
             {{{"name", "AMD Radeon RX 6800"},
               {"bus", 12},
               {"pnp", kPnp},
               {"outputs", {{{"adapter_index", 0}, {"display", "\\\\.\\DISPLAY1"}}}},
               {"od8_capabilities", 8201},
               {"od8_limits", limits}}}}};
}

// ADL calls this for the arrays it hands back. adl_value releases them with std::free, so the
// memory has to come from malloc.
void* __stdcall allocate(int bytes) {
    return std::malloc(static_cast<std::size_t>(bytes));
}

// The ADL side of the same card: the current value at an OD8 index.
std::optional<int> adl_value(const UniqueModule& ati, adl::Context context, int index) {
    const auto current = dll_function<adl::Od8CurrentSettingX2GetFn>(ati, "ADL2_Overdrive8_Current_SettingX2_Get");
    // Goes in as 75 and is read again after the call, so the index is checked against the count
    // that the library reports.
    int count = 75;
    int* values = nullptr;
    if (current == nullptr || current(context, 0, &count, &values) != adl::kAdlOk) return {};
    // The number is copied out before the array is freed. An index past the reported count gives
    // no value instead of a read beyond the array.
    const std::optional<int> value = index < count ? std::optional<int>(values[index]) : std::nullopt;
    std::free(values);
    return value;
}

// One value travels in both directions: the upper clock is set through ADLX and read through ADL,
// then the lower clock is set through ADL and read through ADLX. A reset through the scenario file
// must then show up in the library that is already loaded.
TEST(AdlxSimDll, LoadsFromSystem32AndSharesTheCardWithAtiadlxx) {
    testing::TestFolder folder;
    const std::string path = folder.file("szenario.json");
    ASSERT_TRUE(adl_sim::write_scenario(path, one_card()));
    testing::ScopedEnvironment variable(adl_sim::kScenarioVariable, path);

    const UniqueModule library = load_system_dll(L"amdadlx64.dll");
    ASSERT_TRUE(library) << GetLastError();
    // Only the end of the path is compared, so the Windows folder may be anywhere, but a library
    // of the same name from another folder fails here.
    EXPECT_TRUE(module_path(library).ends_with("\\system32\\amdadlx64.dll")) << module_path(library);
    const auto query_full_version = dll_function<adlx::QueryFullVersionFn>(library, adlx::kQueryFullVersionName);
    const auto initialize = dll_function<adlx::InitializeFn>(library, adlx::kInitializeName);
    const auto terminate = dll_function<adlx::TerminateFn>(library, adlx::kTerminateName);
    // All three pointers are checked before the first is called, because a missing export would
    // otherwise crash the test instead of failing it.
    ASSERT_TRUE(query_full_version && initialize && terminate);

    std::uint64_t version = 0;
    ASSERT_EQ(query_full_version(&version), adlx::kOk);
    EXPECT_EQ(version, 0x000100040000006EULL);
    adlx::System* system = nullptr;
    ASSERT_EQ(initialize(version, &system), adlx::kOk);
    ASSERT_NE(system, nullptr);
    {
        // The AdlxRefs live in this inner block so that they are gone before terminate() below,
        // whose kOk stands for nothing being held any more.
        AdlxRef<adlx::GpuList> list;
        ASSERT_EQ(system->vtbl->GetGPUs(system, list.put()), adlx::kOk);
        ASSERT_EQ(list->vtbl->Size(list.get()), 1u);
        AdlxRef<adlx::Gpu> gpu;
        ASSERT_EQ(list->vtbl->At_GPUList(list.get(), 0, gpu.put()), adlx::kOk);
        // The same pointer is filled by three calls, so each string is compared before the next
        // call replaces it.
        const char* text = nullptr;
        ASSERT_EQ(gpu->vtbl->Name(gpu.get(), &text), adlx::kOk);
        EXPECT_STREQ(text, "AMD Radeon RX 6800");
        ASSERT_EQ(gpu->vtbl->PNPString(gpu.get(), &text), adlx::kOk);
        EXPECT_STREQ(text, kPnp);
        ASSERT_EQ(gpu->vtbl->SubSystemId(gpu.get(), &text), adlx::kOk);
        EXPECT_STREQ(text, "23181002");

        AdlxRef<adlx::GpuTuningServices> services;
        ASSERT_EQ(system->vtbl->GetGPUTuningServices(system, services.put()), adlx::kOk);
        // The tuning object arrives as the general interface. QueryInterface has to turn it into
        // the type that has the frequency calls.
        AdlxRef<adlx::Interface> generic;
        ASSERT_EQ(services->vtbl->GetManualGFXTuning(services.get(), gpu.get(), generic.put()), adlx::kOk);
        AdlxRef<adlx::ManualGraphicsTuning2> gfx;
        ASSERT_EQ(generic->vtbl->QueryInterface(generic.get(), adlx::kIidManualGraphicsTuning2, gfx.put_void()),
                  adlx::kOk);
        adlx::IntRange range{};
        ASSERT_EQ(gfx->vtbl->GetGPUMaxFrequencyRange(gfx.get(), &range), adlx::kOk);
        // 500 and 2600 come from row 0 of the limits. The step of 1 is not in the scenario; the
        // library supplies it.
        EXPECT_EQ(std::vector<int>({range.minValue, range.maxValue, range.step}), std::vector<int>({500, 2600, 1}));
        ASSERT_EQ(gfx->vtbl->SetGPUMaxFrequency(gfx.get(), 2550), adlx::kOk);
        // The record names just the one index that changed, together with the interface and the
        // function that wrote it.
        EXPECT_EQ(adl_sim::recorded_writes(path).value(),
                  (std::vector<adl_sim::RecordedWrite>{
                      {0, 0, {{0, 2550}}, adl_sim::WriteSource::Adlx, "SetGPUMaxFrequency"}}));

        // atiadlxx.dll in the same process reads and writes the same card.
        const UniqueModule ati = load_system_dll(L"atiadlxx.dll");
        ASSERT_TRUE(ati);
        const auto create = dll_function<adl::MainControlCreateFn>(ati, "ADL2_Main_Control_Create");
        const auto set = dll_function<adl::Od8SettingSetFn>(ati, "ADL2_Overdrive8_Setting_Set");
        ASSERT_TRUE(create && set);
        adl::Context context = nullptr;
        ASSERT_EQ(create(&allocate, 1, &context), adl::kAdlOk);
        EXPECT_EQ(adl_value(ati, context, 0), 2550);
        // make_unique zeroes both structures, so rows that the test does not fill in request
        // nothing.
        auto request = std::make_unique<adl::Od8SetSetting>();
        auto output = std::make_unique<adl::Od8CurrentSetting>();
        request->count = output->count = 75;
        // The fields are value, requested and reset. 700 lies within the 0 to 2500 of row 1.
        request->od8SettingTable[1] = {700, 1, 0};
        ASSERT_EQ(set(context, 0, request.get(), output.get()), adl::kAdlOk);
        std::int32_t mhz = 0;
        ASSERT_EQ(gfx->vtbl->GetGPUMinFrequency(gfx.get(), &mhz), adlx::kOk);
        EXPECT_EQ(mhz, 700);

        // Starts as the opposite of the expected answer, so a call that leaves it untouched fails
        // the check. The second query works the same way, going from 0 to 1.
        adlx::Bool at_factory = 1;
        ASSERT_EQ(services->vtbl->IsAtFactory(services.get(), gpu.get(), &at_factory), adlx::kOk);
        EXPECT_EQ(at_factory, 0);
        ASSERT_TRUE(adl_sim::reset_to_factory(path));
        ASSERT_EQ(services->vtbl->IsAtFactory(services.get(), gpu.get(), &at_factory), adlx::kOk);
        EXPECT_EQ(at_factory, 1);
        ASSERT_EQ(gfx->vtbl->GetGPUMaxFrequency(gfx.get(), &mhz), adlx::kOk);
        // mhz still held 700 from the earlier read, so 2400 can only come from this call.
        EXPECT_EQ(mhz, 2400);
    }
    EXPECT_EQ(terminate(), adlx::kOk) << "every object was released";
}

// Each stage loads the library afresh and lets it go at the end of its block, because the switches
// take effect at load time.
TEST(AdlxSimDll, LoadTimeSwitchesAndAMissingScenario) {
    testing::TestFolder folder;
    const std::string path = folder.file("szenario.json");
    {
        // Without the variable the library still loads and exports its functions; only the
        // initialization fails, and it leaves the system pointer null.
        testing::ScopedEnvironment unset(adl_sim::kScenarioVariable, std::nullopt);
        const UniqueModule library = load_system_dll(L"amdadlx64.dll");
        ASSERT_TRUE(library);
        const auto initialize = dll_function<adlx::InitializeFn>(library, adlx::kInitializeName);
        ASSERT_NE(initialize, nullptr);
        adlx::System* system = nullptr;
        EXPECT_EQ(initialize(0x000100040000006EULL, &system), adlx::kFail);
        EXPECT_EQ(system, nullptr);
    }
    testing::ScopedEnvironment variable(adl_sim::kScenarioVariable, path);
    json scenario = one_card();
    // These switches sit below "adlx" and concern amdadlx64.dll alone. The same names at the top
    // level of the scenario belong to atiadlxx.dll.
    scenario["adlx"]["missing_functions"] = {"ADLXInitialize", "ADLXQueryVersion"};
    ASSERT_TRUE(adl_sim::write_scenario(path, scenario));
    {
        const UniqueModule library = load_system_dll(L"amdadlx64.dll");
        ASSERT_TRUE(library);
        // ADLXInitialize is also the beginning of ADLXInitializeWithIncompatibleDriver, so hiding
        // by prefix would wrongly take the longer name away too.
        for (const char* name : {"ADLXInitialize", "ADLXQueryVersion"}) {
            EXPECT_EQ(GetProcAddress(library.get(), name), nullptr) << name;
        }
        // A hidden name must not hide its neighbours in the sorted table.
        for (const char* name : {"ADLXInitializeWithIncompatibleDriver", "ADLXQueryFullVersion", "ADLXTerminate"}) {
            EXPECT_NE(GetProcAddress(library.get(), name), nullptr) << name;
        }
    }
    scenario["adlx"]["library_missing"] = true;
    ASSERT_TRUE(adl_sim::write_scenario(path, scenario));
    EXPECT_FALSE(load_system_dll(L"amdadlx64.dll"));
    EXPECT_TRUE(load_system_dll(L"atiadlxx.dll")) << "ADL stays";
}

// The product's own loader and binding, in the real Taktwerk.exe.
TEST(AdlxSimDll, TheProductFindsItWhereTheDriverInstallsIt) {
    testing::TaktwerkSandbox sandbox;
    // The product runs as its own process, so the scenario reaches it through the environment
    // given to run() and not through this process.
    const std::string path = sandbox.root() + "\\szenario.json";
    ASSERT_TRUE(adl_sim::write_scenario(path, one_card()));
    const testing::TaktwerkRun run = sandbox.run({"--adlx"}, {{adl_sim::kScenarioVariable, path}});
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    // The line is searched for with its line break, so other output may surround it but nothing
    // may follow the UniqueId.
    EXPECT_NE(run.output.find("ADLX-GPU 1: AMD Radeon RX 6800 · PNP " + std::string(kPnp) +
                              " · SUBSYS 23181002 · UniqueId 1\n"),
              std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace tw
