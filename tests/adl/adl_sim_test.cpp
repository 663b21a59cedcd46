// The simulated AMD driver, called in-process through the same function
// pointers the product resolves: what it reports, what it refuses, what it
// records, and that its state lives in the scenario file.
#include "adl_sim/adl_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "base/system.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using nlohmann::json;
using namespace adl_sim;

// Card 0 drives three outputs (adapter indices 5, 6, 7); card 1 is listed
// second but has the lowest index, and Overdrive 7 only.
json two_cards() {
    // Limit rows are [feature, min, max, default], and feature 0 marks an entry that is not
    // offered. The capabilities 13 are the features in use, 1 + 4 + 8. Current values differ from
    // the defaults at indices 0, 8 and 9, so card 0 starts away from its factory state. Card 1
    // leaves out the vendor, the limits and the sensors, which exercises the defaults.
    return json::parse(R"json({
      "cards": [
        {
          "name": "AMD Radeon RX 7900 XTX",
          "vendor_id": 4098,
          "bus": 3,
          "device": 0,
          "function": 0,
          "pnp": "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&2D6C6E6&0&00000019",
          "outputs": [
            {"adapter_index": 5, "display": "\\\\.\\DISPLAY1"},
            {"adapter_index": 6, "display": "\\\\.\\DISPLAY2"},
            {"adapter_index": 7}
          ],
          "od8_capabilities": 13,
          "od8_limits": [
            [1, 500, 3000, 2500], [1, 0, 2800, 500], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0],
            [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [4, 1000, 1400, 1250], [8, -10, 15, 0]
          ],
          "od8_current": [2600, 500, 0, 0, 0, 0, 0, 0, 1300, 5],
          "sensors": {"1": 2450, "41": 16, "73": 310},
          "round_to": {"0": 5}
        },
        {
          "name": "AMD Radeon RX 580",
          "bus": 8,
          "pnp": "PCI\\VEN_1002&DEV_67DF&SUBSYS_E3661DA2&REV_E7\\4&1A2B3C&0&0008",
          "outputs": [{"adapter_index": 2, "display": "\\\\.\\DISPLAY3"}],
          "overdrive": {"supported": true, "enabled": true, "version": 7}
        }
      ]
    })json");
}

// The pointers start as null, so a function that was not resolved can be told from one that was.
struct Api {
    adl::MainControlCreateFn create = nullptr;
    adl::AdapterNumberOfAdaptersGetFn number_of_adapters = nullptr;
    adl::AdapterInfoGetFn adapter_info = nullptr;
    adl::OverdriveCapsFn caps = nullptr;
    adl::Od8InitSettingX2GetFn init_x2 = nullptr;
    adl::Od8CurrentSettingX2GetFn current_x2 = nullptr;
    adl::Od8SettingSetFn set = nullptr;
    adl::NewQueryPmLogDataGetFn pmlog = nullptr;
};

// Fn comes from the pointer passed in, so the name and the Api field must belong together: the
// cast hides a wrong pairing from the compiler. With required false a null result is accepted and
// the caller must check it before a call.
template <class Fn>
void resolve(const SymbolLookup& lookup, const char* name, Fn& out, bool required = true) {
    out = reinterpret_cast<Fn>(lookup(name));
    if (required) {
        EXPECT_NE(out, nullptr) << name;
    }
}

// A loaded simulation with one context, as the product's binding holds it.
struct Connection {
    Api api;
    adl::Context context = nullptr;
    // Stays at -100 when create was never called, which no test can mistake for success.
    int create_result = -100;
};

// Opens the scenario as a program would: load, resolve, create. Problems are reported as test
// failures, but a Connection is still returned, so tests check create_result before they use the
// context.
Connection connect(const std::string& scenario_path) {
    Connection connection;
    const auto lookup = load_library(scenario_path);
    if (!lookup) {
        // ADD_FAILURE and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return a Connection.
        ADD_FAILURE() << "library reported missing";
        return connection;
    }
    Api& api = connection.api;
    resolve(*lookup, "ADL2_Main_Control_Create", api.create);
    resolve(*lookup, "ADL2_Adapter_NumberOfAdapters_Get", api.number_of_adapters);
    resolve(*lookup, "ADL2_Adapter_AdapterInfo_Get", api.adapter_info);
    resolve(*lookup, "ADL2_Overdrive_Caps", api.caps);
    resolve(*lookup, "ADL2_Overdrive8_Init_SettingX2_Get", api.init_x2);
    resolve(*lookup, "ADL2_Overdrive8_Current_SettingX2_Get", api.current_x2);
    resolve(*lookup, "ADL2_Overdrive8_Setting_Set", api.set);
    // Optional because one test lists this function as missing and goes on connecting with the
    // same scenario.
    resolve(*lookup, "ADL2_New_QueryPMLogData_Get", api.pmlog, /*required=*/false);
    if (api.create) {
        // The driver allocates its lists with the callback given here, so they must be freed
        // through the same memory(), which Release does.
        connection.create_result = api.create(memory().allocate, 1, &connection.context);
    }
    return connection;
}

// Takes void* so that one deleter serves lists of every element type. A unique_ptr does not call
// it for null, so a list the driver never filled needs no special case.
struct Release {
    void operator()(void* list) const { memory().release(list); }
};
// Holds a whole array through a pointer to its first element, so entries are reached with
// get()[i].
template <class T>
using DriverList = std::unique_ptr<T, Release>;

// The input and output tables of one write. make_unique zeroes both, so an entry that value() did
// not touch has its requested flag at 0 and is not part of the write.
struct Request {
    std::unique_ptr<adl::Od8SetSetting> set = std::make_unique<adl::Od8SetSetting>();
    std::unique_ptr<adl::Od8CurrentSetting> current = std::make_unique<adl::Od8CurrentSetting>();
    Request() {
        // Both counts must be set, because the driver refuses a call in which either is 0.
        set->count = 75;
        current->count = 75;
    }
    Request& value(int index, int value) {
        // The fields are value, requested and reset: 1 asks for the entry to be written, 0 means
        // use this value and not the default.
        set->od8SettingTable[index] = {value, 1, 0};
        return *this;
    }
};

// The request is not const, because the driver writes the resulting values into its current table.
int send(const Connection& c, int adapter_index, Request& request) {
    return c.api.set(c.context, adapter_index, request.set.get(), request.current.get());
}

// The count goes in as the number of entries expected, 75, and comes back as the number the card
// has, 10 for card 0. The values are copied out, so the driver's list can be freed on return.
std::vector<int> read_current(const Connection& c, int adapter_index) {
    int count = 75;
    int* raw = nullptr;
    const int result = c.api.current_x2(c.context, adapter_index, &count, &raw);
    // Takes ownership before the result is checked, so the early return below frees the list as
    // well.
    DriverList<int> list(raw);
    EXPECT_EQ(result, adl::kAdlOk);
    if (result != adl::kAdlOk || raw == nullptr) return {};
    return std::vector<int>(raw, raw + count);
}

class AdlSim : public ::testing::Test {
protected:
    // Every test starts with a newly written scenario in its own fixture, so writes and switches
    // from one test do not reach another.
    void SetUp() override { ASSERT_TRUE(write_scenario(path, two_cards())); }

    // Edits the file the simulation works on. Contexts that are already open see the change at
    // their next call, so tests can switch faults on and off without reconnecting.
    void change(const std::function<void(json&)>& edit) {
        json scenario = read_scenario(path).value();
        edit(scenario);
        ASSERT_TRUE(write_scenario(path, scenario));
    }

    // Must be declared before path: members are initialised in declaration order, and path is
    // built from this folder.
    tw::testing::TestFolder folder;
    const std::string path = folder.file("szenario.json");
};

// The same numbers as card 0's "od8_current"; comparing with them shows that nothing was applied.
const std::vector<int> kStartValues = {2600, 500, 0, 0, 0, 0, 0, 0, 1300, 5};
// The fourth number of each of card 0's limit rows, which is what a reset has to restore.
const std::vector<int> kFactoryValues = {2500, 500, 0, 0, 0, 0, 0, 0, 1250, 0};

TEST_F(AdlSim, ListsOneDriverEntryPerOutputInAdapterIndexOrder) {
    const Connection c = connect(path);
    ASSERT_EQ(c.create_result, adl::kAdlOk);
    int count = 0;
    ASSERT_EQ(c.api.number_of_adapters(c.context, &count), adl::kAdlOk);
    // Three outputs of card 0 and one of card 1: the driver counts outputs, not cards.
    ASSERT_EQ(count, 4);
    std::vector<adl::AdapterInfo> infos(4);
    // The size is given in bytes and must cover every record; one record too few is refused.
    ASSERT_EQ(c.api.adapter_info(c.context, infos.data(), 4 * sizeof(adl::AdapterInfo)), adl::kAdlOk);

    const std::string pnp = "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&2D6C6E6&0&00000019";
    struct Expected {
        int index;
        int bus;
        int vendor;
        const char* name;
        const char* display;
        std::string pnp;
    };
    // Sorted by adapter index, so the card listed second comes first. Its vendor 1002 is the
    // default for a scenario that names none, while 4098 is 0x1002, the same digits read as
    // hexadecimal. A card's first output has the plain PNP string and the later ones get "&01" and
    // "&02" added.
    const Expected expected[] = {
        {2, 8, 1002, "AMD Radeon RX 580", "\\\\.\\DISPLAY3",
         "PCI\\VEN_1002&DEV_67DF&SUBSYS_E3661DA2&REV_E7\\4&1A2B3C&0&0008"},
        {5, 3, 4098, "AMD Radeon RX 7900 XTX", "\\\\.\\DISPLAY1", pnp},
        {6, 3, 4098, "AMD Radeon RX 7900 XTX", "\\\\.\\DISPLAY2", pnp + "&01"},
        {7, 3, 4098, "AMD Radeon RX 7900 XTX", "", pnp + "&02"},
    };
    for (std::size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(infos[i].iSize, static_cast<int>(sizeof(adl::AdapterInfo)));
        EXPECT_EQ(infos[i].iAdapterIndex, expected[i].index);
        EXPECT_EQ(infos[i].iBusNumber, expected[i].bus);
        EXPECT_EQ(infos[i].iVendorID, expected[i].vendor);
        EXPECT_STREQ(infos[i].strAdapterName, expected[i].name);
        EXPECT_STREQ(infos[i].strDisplayName, expected[i].display);
        EXPECT_EQ(infos[i].strPNPString, expected[i].pnp);
        EXPECT_EQ(infos[i].iPresent, 1);
    }

    int supported = 0, enabled = 0, version = 0;
    // Index 6 is card 0's second output: any output's index answers for its card. The scenario
    // states no "overdrive" for this card, so 1, 1, 8 are the defaults.
    EXPECT_EQ(c.api.caps(c.context, 6, &supported, &enabled, &version), adl::kAdlOk);
    EXPECT_EQ(std::vector<int>({supported, enabled, version}), std::vector<int>({1, 1, 8}));
    EXPECT_EQ(c.api.caps(c.context, 2, &supported, &enabled, &version), adl::kAdlOk);
    EXPECT_EQ(version, 7);
}

// The X2 lists must come from the caller's allocator, which frees them.
int g_allocations = 0;
// A plain function pointer cannot capture anything, hence the global counter. It forwards to
// memory(), so the lists can still be freed by Release.
void* TW_ADL_CALLBACK counting_allocate(int bytes) {
    ++g_allocations;
    return memory().allocate(bytes);
}

TEST_F(AdlSim, ReportsLimitsValuesAndSensorsOfTheScenario) {
    Connection c = connect(path);
    // connect() has already created a context with the uncounted allocator; this second create
    // replaces it with one that counts.
    ASSERT_EQ(c.api.create(&counting_allocate, 1, &c.context), adl::kAdlOk);
    // Reset after create, so that only the lists requested below are counted.
    g_allocations = 0;

    int capabilities = 0;
    int count = 75;
    adl::Od8SingleInitSetting* raw_limits = nullptr;
    ASSERT_EQ(c.api.init_x2(c.context, 5, &capabilities, &count, &raw_limits), adl::kAdlOk);
    DriverList<adl::Od8SingleInitSetting> limits(raw_limits);
    EXPECT_EQ(capabilities, 13);
    // The count went in as 75 and is now the number of limit rows in the scenario.
    ASSERT_EQ(count, 10);
    // Index 8 is the fourth kind of row worth checking: its feature, minimum, maximum and default
    // must arrive in this order.
    EXPECT_EQ(std::vector<int>({limits.get()[8].featureID, limits.get()[8].minValue, limits.get()[8].maxValue,
                                limits.get()[8].defaultValue}),
              std::vector<int>({4, 1000, 1400, 1250}));
    EXPECT_EQ(limits.get()[9].minValue, -10);
    // The whole list is one allocation, so a single release frees it.
    EXPECT_EQ(g_allocations, 1);

    // Index 7 is another output of the same card, so it reads the values that belong to index 5.
    EXPECT_EQ(read_current(c, 7), kStartValues);
    EXPECT_EQ(g_allocations, 2);

    adl::PmLogDataOutput data;
    std::memset(&data, 0x5A, sizeof data);  // stale bytes must not read as sensors
    ASSERT_EQ(c.api.pmlog(c.context, 5, &data), adl::kAdlOk);
    // Every slot is checked, because the buffer was filled with non-zero bytes and any slot the
    // driver left alone would count as supported.
    for (int sensor = 0; sensor < adl::kPmLogMaxSensors; ++sensor) {
        const bool wanted = sensor == 1 || sensor == 41 || sensor == 73;
        EXPECT_EQ(data.sensors[sensor].supported != 0, wanted) << sensor;
    }
    EXPECT_EQ(data.sensors[1].value, 2450);
    EXPECT_EQ(data.sensors[41].value, 16);
    EXPECT_EQ(data.sensors[73].value, 310);
    // The buffer still holds card 0's sensors. Card 1 has none, so the old entry must be cleared.
    ASSERT_EQ(c.api.pmlog(c.context, 2, &data), adl::kAdlOk);
    EXPECT_EQ(data.sensors[1].supported, 0);
}

TEST_F(AdlSim, RefusesFaultyCallsLikeAStrictDriver) {
    const Connection c = connect(path);
    ASSERT_EQ(c.create_result, adl::kAdlOk);
    const Api& api = c.api;
    adl::Context ctx = c.context;
    int a = 0, b = 0, v = 0;
    int expected_count = 75;
    int zero_count = 0;
    adl::Od8SingleInitSetting* limits = nullptr;
    int* values = nullptr;
    // One record more than the four adapters need, so the case with 4 extra bytes still names a
    // size that lies inside the buffer.
    std::vector<adl::AdapterInfo> infos(5);
    adl::PmLogDataOutput data{};
    const int record = sizeof(adl::AdapterInfo);
    // The value itself is valid for card 0, so only the counts or the adapter can be the reason
    // for a refusal.
    auto request_with = [&](int set_count, int current_count, int adapter) {
        Request request;
        request.value(0, 2500);
        request.set->count = set_count;
        request.current->count = current_count;
        return send(c, adapter, request);
    };

    // Each call has one fault and expects the code for it. The unknown context is the address of a
    // local variable, which create never handed out. Adapters 1, 4, 99 and -1 belong to no output,
    // while 2 exists but lacks Overdrive 8.
    const struct {
        const char* call;
        std::function<int()> run;
        int expected;
    } cases[] = {
        {"create without callback",
         [&] {
             adl::Context x;
             return api.create(nullptr, 1, &x);
         },
         kAdlErrInvalidCallback},
        {"create without context", [&] { return api.create(memory().allocate, 1, nullptr); }, kAdlErrNullPointer},
        {"create with flag 2",
         [&] {
             adl::Context x;
             return api.create(memory().allocate, 2, &x);
         },
         kAdlErrInvalidParam},
        {"unknown context", [&] { return api.number_of_adapters(&a, &a); }, kAdlErrNotInit},
        {"count into null", [&] { return api.number_of_adapters(ctx, nullptr); }, kAdlErrNullPointer},
        {"info into null", [&] { return api.adapter_info(ctx, nullptr, 4 * record); }, kAdlErrNullPointer},
        {"info one record short", [&] { return api.adapter_info(ctx, infos.data(), 3 * record); },
         kAdlErrInvalidParamSize},
        {"info size not whole records", [&] { return api.adapter_info(ctx, infos.data(), 4 * record + 4); },
         kAdlErrInvalidParamSize},
        {"caps of unknown adapter", [&] { return api.caps(ctx, 99, &a, &b, &v); }, kAdlErrInvalidAdapterIndex},
        {"caps into null", [&] { return api.caps(ctx, 5, &a, nullptr, &v); }, kAdlErrNullPointer},
        {"limits without expected count", [&] { return api.init_x2(ctx, 5, &a, &zero_count, &limits); },
         kAdlErrInvalidParamSize},
        {"limits into null", [&] { return api.init_x2(ctx, 5, &a, &expected_count, nullptr); }, kAdlErrNullPointer},
        {"limits of an Overdrive 7 card", [&] { return api.init_x2(ctx, 2, &a, &expected_count, &limits); },
         kAdlErrNotSupported},
        {"values of unknown adapter", [&] { return api.current_x2(ctx, -1, &expected_count, &values); },
         kAdlErrInvalidAdapterIndex},
        {"set into null", [&] { return api.set(ctx, 5, nullptr, nullptr); }, kAdlErrNullPointer},
        {"set count 0", [&] { return request_with(0, 75, 5); }, kAdlErrInvalidParamSize},
        {"set count above the table", [&] { return request_with(129, 75, 5); }, kAdlErrInvalidParamSize},
        {"output count 0", [&] { return request_with(75, 0, 5); }, kAdlErrInvalidParamSize},
        {"set on unknown adapter", [&] { return request_with(75, 75, 4); }, kAdlErrInvalidAdapterIndex},
        {"sensors into null", [&] { return api.pmlog(ctx, 5, nullptr); }, kAdlErrNullPointer},
        {"sensors of unknown adapter", [&] { return api.pmlog(ctx, 1, &data); }, kAdlErrInvalidAdapterIndex},
    };
    for (const auto& each : cases) EXPECT_EQ(each.run(), each.expected) << each.call;

    // A refused query leaves the caller's pointer alone, so there is nothing to free.
    EXPECT_EQ(limits, nullptr);
    EXPECT_EQ(values, nullptr);
    // Calls with bad pointers, counts or adapters leave no record at all. This differs from a
    // well-formed write whose values are refused, which is recorded with its error code.
    EXPECT_EQ(recorded_writes(path).value(), std::vector<RecordedWrite>{});
    EXPECT_EQ(current_values(path).value(), kStartValues);
}

TEST_F(AdlSim, WriteAppliesRoundedValuesAndIsRecordedAsRequested) {
    const Connection c = connect(path);
    ASSERT_EQ(c.create_result, adl::kAdlOk);
    Request request;
    // Given out of order, but recorded by index below.
    request.value(9, -7).value(0, 2503).value(1, 700);
    // With the reset flag set the 0 is not used as a value: index 8 has a minimum of 1000, and the
    // entry becomes its default 1250.
    request.set->od8SettingTable[8] = {0, 1, 1};  // back to the factory value
    ASSERT_EQ(send(c, 6, request), adl::kAdlOk);

    // 2503 / 5 is 500.6, so the nearest step is 501 * 5 = 2505. Index 1 has no rounding and keeps
    // 700; the entries that were not requested keep 0.
    const std::vector<int> written = {2505, 700, 0, 0, 0, 0, 0, 0, 1250, -7};
    EXPECT_EQ(read_current(c, 5), written);
    EXPECT_EQ(current_values(path).value(), written);
    // The reply table of the write must agree with a later read and with the file.
    EXPECT_EQ(std::vector<int>(request.current->Od8SettingTable, request.current->Od8SettingTable + 10), written);
    // A record is the adapter index used for the call, the result and the requested entries. It
    // keeps 2503 and not 2505, and marks index 8 as a reset.
    EXPECT_EQ(recorded_writes(path).value(),
              (std::vector<RecordedWrite>{{6, 0, {{0, 2503}, {1, 700}, {8, 0, true}, {9, -7}}}}));

    // Rounding never leaves the limits: 2998 is nearest to 3000, above max 2999.
    change([](json& s) { s["cards"][0]["od8_limits"][0] = json::array({1, 500, 2999, 2500}); });
    Request edge;
    edge.value(0, 2998);
    ASSERT_EQ(send(c, 5, edge), adl::kAdlOk);
    // 3000 would break the new maximum, so the value goes one step of 5 down to 2995 and not to
    // 2999, which is no step.
    EXPECT_EQ(read_current(c, 5)[0], 2995);
}

TEST_F(AdlSim, RefusedWriteChangesNothingButIsRecorded) {
    // The numbers lie just past card 0's limits: 3001 against a maximum of 3000, -11 against a
    // minimum of -10. Index 2 has feature 0, and index 10 follows the last of ten rows. An invalid
    // value and an entry that is not offered give different codes.
    const struct {
        const char* why;
        int index;
        int value;
        int requested;
        int adapter;
        int expected;
    } cases[] = {
        {"above max", 0, 3001, 1, 5, kAdlErrInvalidParam},
        {"below min", 9, -11, 1, 5, kAdlErrInvalidParam},
        {"not offered", 2, 0, 1, 5, kAdlErrNotSupported},
        {"beyond the driver's table", 10, 0, 1, 5, kAdlErrNotSupported},
        {"requested flag not 0 or 1", 9, 3, 2, 5, kAdlErrInvalidParam},
        {"card without Overdrive 8", 0, 2500, 1, 2, kAdlErrNotSupported},
    };
    const Connection c = connect(path);
    ASSERT_EQ(c.create_result, adl::kAdlOk);
    std::vector<RecordedWrite> expected_writes;
    for (const auto& each : cases) {
        Request request;
        request.value(1, 600);  // valid, and must not be applied either
        request.set->od8SettingTable[each.index] = {each.value, each.requested, 0};
        EXPECT_EQ(send(c, each.adapter, request), each.expected) << each.why;
        // A write is applied as a whole or not at all, so the valid 600 at index 1 must be missing
        // too.
        EXPECT_EQ(current_values(path).value(), kStartValues) << each.why;
        std::vector<WrittenEntry> entries = {{1, 600}, {each.index, each.value}};
        // Records are in index order, so a faulty index 0 comes before the valid index 1 and the
        // others after it.
        std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.index < y.index; });
        expected_writes.push_back({each.adapter, each.expected, entries});
    }
    // The list grows over all cases, so this also checks that records are appended in call order.
    EXPECT_EQ(recorded_writes(path).value(), expected_writes);

    // The driver refusing every write: recorded with its code, nothing applied.
    change([](json& s) { s["fail"]["ADL2_Overdrive8_Setting_Set"] = -23; });
    Request valid;
    valid.value(1, 600);
    // The forced code is returned as it stands, although the values are valid.
    EXPECT_EQ(send(c, 5, valid), -23);
    EXPECT_EQ(current_values(path).value(), kStartValues);
    expected_writes.push_back({5, -23, {{1, 600}}});
    EXPECT_EQ(recorded_writes(path).value(), expected_writes);
}

TEST_F(AdlSim, StateIsSharedThroughTheScenarioFile) {
    const Connection first = connect(path);
    const Connection second = connect(path);  // another process, as far as the file goes
    ASSERT_EQ(first.create_result, adl::kAdlOk);
    ASSERT_EQ(second.create_result, adl::kAdlOk);
    Request request;
    request.value(8, 1400);
    ASSERT_EQ(send(first, 5, request), adl::kAdlOk);
    // The second connection was opened before the write and still sees it: values are read from
    // the file at each call and not kept per context.
    EXPECT_EQ(read_current(second, 5)[8], 1400);

    // Resetting one card leaves the other alone; a context already open sees it.
    change([](json& s) {
        s["cards"][1]["od8_limits"] = json::array({json::array({1, 0, 10, 4})});
        s["cards"][1]["od8_current"] = json::array({9});
    });
    // The number is the card's position in the scenario, not an adapter index. Without a number
    // every card is reset.
    ASSERT_TRUE(reset_to_factory(path, 0));
    EXPECT_EQ(read_current(first, 5), kFactoryValues);
    // Card 1 was given a current 9 and a default 4, so a reset that reached it would show as 4.
    EXPECT_EQ(current_values(path, 1).value(), std::vector<int>{9});
    ASSERT_TRUE(reset_to_factory(path));
    EXPECT_EQ(current_values(path, 1).value(), std::vector<int>{4});
    // There are only cards 0 and 1, so position 2 is an error and not a reset of nothing.
    EXPECT_FALSE(reset_to_factory(path, 2));
    // Only the write through the driver is recorded; resets leave no entry.
    EXPECT_EQ(recorded_writes(path).value().size(), 1u);
}

// The factory state ADLX reports is the card's: an accepted write through
// either face ends it, only a reset brings it back.
TEST_F(AdlSim, AcceptedWritesEndFactoryStateAndARestartBringsItBack) {
    // The scenario does not state "at_factory"; reading it fills the flag in. Card 0 gets false
    // because its values differ from its defaults, and card 1, with no values to compare, gets
    // true.
    auto at_factory = [&](int card) { return read_scenario(path).value()["cards"][card]["at_factory"].get<bool>(); };
    EXPECT_FALSE(at_factory(0)) << "values differ from the defaults";
    EXPECT_TRUE(at_factory(1));
    ASSERT_TRUE(reset_to_factory(path, 0));
    EXPECT_TRUE(at_factory(0));

    const Connection c = connect(path);
    ASSERT_EQ(c.create_result, adl::kAdlOk);
    Request refused;
    refused.value(0, 3001);
    // 3001 is above the maximum, and a refused write must not end the factory state.
    EXPECT_EQ(send(c, 5, refused), kAdlErrInvalidParam);
    EXPECT_TRUE(at_factory(0));

    // A result of 1 is positive and counts as success, so the write below is accepted and applied.
    change([](json& s) { s["fail"]["ADL2_Overdrive8_Setting_Set"] = 1; });
    Request accepted;
    accepted.value(0, 2500);  // the default itself, still a write
    EXPECT_EQ(send(c, 7, accepted), 1);
    // After the reset all values equal the defaults, and still the flag is false: it is remembered
    // from the write and not worked out again from the values.
    EXPECT_FALSE(at_factory(0));
    EXPECT_TRUE(at_factory(1));

    change([](json& s) { s["cards"][0]["at_factory"] = true; });
    EXPECT_TRUE(at_factory(0)) << "stated in the scenario";
}

TEST_F(AdlSim, SwitchesActLikeBrokenOrMissingDrivers) {
    // Opens a new connection each time, so the result reflects the scenario as it is at that
    // moment.
    auto create_result = [&] {
        const Connection c = connect(path);
        return c.create_result;
    };
    change([](json& s) { s["library_missing"] = true; });
    // A missing library gives no lookup at all, whereas a missing function gives a lookup that
    // answers null for that name.
    EXPECT_FALSE(load_library(path).has_value());

    change([](json& s) {
        s["library_missing"] = false;
        s["missing_functions"] = json::array({"ADL2_New_QueryPMLogData_Get"});
    });
    const auto lookup = load_library(path);
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ((*lookup)("ADL2_New_QueryPMLogData_Get"), nullptr);
    EXPECT_NE((*lookup)("ADL2_Overdrive8_Setting_Set"), nullptr);
    // Not listed as missing, but the simulation does not offer this name, so it is null like any
    // unknown export.
    EXPECT_EQ((*lookup)("ADL2_Overdrive8_Current_SettingX3_Get"), nullptr);

    change([](json& s) { s["fail"]["ADL2_Main_Control_Create"] = -28; });
    // The sensor function is still missing here; connect() accepts that, so only the create call
    // fails.
    EXPECT_EQ(create_result(), -28);

    // Without a scenario file the library still loads, and the error appears only at create. Had
    // loading failed, connect() would have reported a test failure.
    EXPECT_EQ(connect(folder.file("fehlt.json")).create_result, kAdlErr);

    change(
        [](json& s) { s["fail"] = {{"ADL2_Adapter_NumberOfAdapters_Get", -1}, {"ADL2_Adapter_AdapterInfo_Get", -3}}; });
    // The assignment above replaced the whole "fail" object, so create works again and only the
    // two adapter calls are forced to fail.
    const Connection c = connect(path);
    ASSERT_EQ(c.create_result, adl::kAdlOk);
    int count = 0;
    std::vector<adl::AdapterInfo> infos(4);
    EXPECT_EQ(c.api.number_of_adapters(c.context, &count), -1);
    EXPECT_EQ(c.api.adapter_info(c.context, infos.data(), 4 * sizeof(adl::AdapterInfo)), -3);

    change([](json& s) {
        s["fail"] = json::object();
        s["no_adapters"] = true;
    });
    int supported = 0, enabled = 0, version = 0;
    // Same context as before: clearing "fail" is enough to make the call succeed again, now with
    // no adapters to count.
    EXPECT_EQ(c.api.number_of_adapters(c.context, &count), adl::kAdlOk);
    EXPECT_EQ(count, 0);
    // Index 5 is valid in the scenario, but with "no_adapters" it is unknown to the other calls as
    // well.
    EXPECT_EQ(c.api.caps(c.context, 5, &supported, &enabled, &version), kAdlErrInvalidAdapterIndex);

    // "Success, but": the write happens and the driver still answers 1.
    change([](json& s) {
        s["no_adapters"] = false;
        s["fail"] = {{"ADL2_Overdrive8_Setting_Set", 1}};
    });
    Request request;
    request.value(1, 600);
    EXPECT_EQ(send(c, 5, request), 1);
    EXPECT_EQ(current_values(path).value()[1], 600);
    // The record carries the 1 that the caller received, not the usual success code.
    EXPECT_EQ(recorded_writes(path).value(), (std::vector<RecordedWrite>{{5, 1, {{1, 600}}}}));
}

TEST_F(AdlSim, ScenarioMistakesAreRejectedBeforeAnythingIsWritten) {
    // Each edit puts one mistake into an otherwise valid scenario, and the message is a part of
    // the error that identifies the rule. The rules also cover the ADLX settings and records of
    // earlier writes, so a wrong test file fails when it is written and not later in a misleading
    // result.
    const struct {
        const char* problem;
        std::function<void(json&)> edit;
        const char* message;
    } cases[] = {
        {"typo in a key", [](json& s) { s["cards"][0]["vendor"] = 1002; }, "unknown key \"vendor\""},
        {"adapter index twice", [](json& s) { s["cards"][1]["outputs"][0]["adapter_index"] = 6; },
         "adapter index 6 used twice"},
        {"unknown function", [](json& s) { s["missing_functions"] = json::array({"ADL2_Foo"}); },
         "unknown function ADL2_Foo"},
        {"sensor beyond the table", [](json& s) { s["cards"][0]["sensors"]["256"] = 1; },
         "index \"256\" not in 0..255"},
        {"limit with three numbers", [](json& s) { s["cards"][0]["od8_limits"][0] = {1, 2, 3}; },
         "[feature, min, max, default] expected"},
        {"card without outputs", [](json& s) { s["cards"][1]["outputs"] = json::array(); }, "at least one output"},
        {"name too long for ADL", [](json& s) { s["cards"][0]["name"] = std::string(256, 'x'); },
         "longer than 255 bytes"},
        {"value beyond 32 bits", [](json& s) { s["cards"][0]["bus"] = 4294967296LL; }, "outside 32 bits"},
        {"PNP string of two cards", [](json& s) { s["cards"][1]["pnp"] = s["cards"][0]["pnp"]; },
         "PNP string used twice"},
        {"typo in an ADLX switch", [](json& s) { s["adlx"]["missing"] = true; }, "unknown key \"missing\""},
        {"unknown ADLX export", [](json& s) { s["adlx"]["missing_functions"] = json::array({"ADLXInit"}); },
         "unknown function ADLXInit"},
        {"ADL function forced through ADLX", [](json& s) { s["adlx"]["fail"] = {{"ADL2_Overdrive8_Setting_Set", 3}}; },
         "unknown function ADL2_Overdrive8_Setting_Set"},
        {"ADLX_OK as forced result", [](json& s) { s["adlx"]["fail"] = {{"SetTDCLimit", 0}}; },
         "ADLX result 1..17 expected"},
        {"ADLX result beyond the list", [](json& s) { s["adlx"]["fail"] = {{"GetGPUs", 18}}; },
         "ADLX result 1..17 expected"},
        {"unknown tuning interface",
         [](json& s) { s["cards"][0]["adlx"]["unavailable"] = json::array({"IADLXManualGraphicsTuning1"}); },
         "unknown tuning interface IADLXManualGraphicsTuning1"},
        {"read offset on a value ADLX has not", [](json& s) { s["cards"][0]["adlx"]["read_offset"] = {{"2", 5}}; },
         "OD8 index 2 is not read through ADLX"},
        {"fan-curve point with a temperature only",
         [](json& s) {
             // Fan curve points take two entries each, and 19 and 20 are point 1. The 21 rows
             // reach just to index 20, which stays at feature 0, so the point has its temperature
             // but not its partner.
             s["cards"][0]["od8_limits"] = json::array();
             for (int i = 0; i < 21; ++i) s["cards"][0]["od8_limits"].push_back({0, 0, 0, 0});
             s["cards"][0]["od8_limits"][19] = {8192, 25, 100, 40};
             // One value for each limit row, so the incomplete point is the mistake that gets
             // reported.
             s["cards"][0]["od8_current"] = std::vector<int>(21, 0);
         },
         "fan curve point 1 needs both its OD8 entries offered or none"},
        {"fan-curve point after a missing one",
         [](json& s) {
             s["cards"][0]["od8_limits"] = json::array();
             // The 23 rows cover indices 19 to 22. Point 2 is complete at 21 and 22, but point 1
             // before it is not offered, and points may not leave a gap.
             for (int i = 0; i < 23; ++i) s["cards"][0]["od8_limits"].push_back({0, 0, 0, 0});
             s["cards"][0]["od8_limits"][21] = {8192, 25, 100, 40};
             s["cards"][0]["od8_limits"][22] = {8192, 0, 100, 20};
             s["cards"][0]["od8_current"] = std::vector<int>(23, 0);
         },
         "fan curve point 2 offered after a missing point"},
        {"ADLX write of no ADLX method",
         [](json& s) {
             s["writes"] = json::parse(R"([{"adapter_index": 5, "result": 0, "entries": [],
                                            "source": "adlx", "method": "SetFanSpeed"}])");
         },
         "no ADLX write method: SetFanSpeed"},
        {"ADL write naming a method",
         [](json& s) {
             // No "source" is given, so the record counts as an ADL write, and those have no
             // method name, even if the name itself is a valid one.
             s["writes"] = json::parse(R"([{"adapter_index": 5, "result": 0, "entries": [],
                                            "method": "SetGPUMaxFrequency"}])");
         },
         "\"method\" only with source \"adlx\""},
        {"write of an unknown face",
         [](json& s) {
             s["writes"] = json::parse(R"([{"adapter_index": 5, "result": 0, "entries": [], "source": "adl3"}])");
         },
         "\"adl\" or \"adlx\" expected"},
    };
    for (const auto& each : cases) {
        // A fresh copy for each case, so mistakes do not add up.
        json scenario = two_cards();
        each.edit(scenario);
        // The cases can share one file name because a rejected scenario never creates the file.
        const std::string file = folder.file("falsch.json");
        const Status written = write_scenario(file, scenario);
        ASSERT_FALSE(written) << each.problem;
        // Only a part is compared, as the error may also say where in the scenario the mistake is.
        EXPECT_NE(written.error().find(each.message), std::string::npos) << each.problem << ": " << written.error();
        EXPECT_FALSE(file_exists(file)) << each.problem;
    }
}

}  // namespace
}  // namespace tw
