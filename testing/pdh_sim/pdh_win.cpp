// pdh.dll stand-in: the counters a scenario file lists can be added, with their
// values, status and instances; every add and read is recorded in the file's
// "calls". The scenario is named by TAKTWERK_PDH_SZENARIO (README.md).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/system.h"
#include "base/wide_win.h"

using nlohmann::json;

namespace {

constexpr LONG kSuccess = 0;
constexpr LONG kMoreData = static_cast<LONG>(0x800007D2);       // PDH_MORE_DATA
constexpr LONG kNoCounter = static_cast<LONG>(0xC0000BB9);      // PDH_CSTATUS_NO_COUNTER
constexpr LONG kInvalidHandle = static_cast<LONG>(0xC0000BBC);  // PDH_INVALID_HANDLE
constexpr LONG kInvalidData = static_cast<LONG>(0xC0000BC6);    // PDH_INVALID_DATA
constexpr LONG kNoData = static_cast<LONG>(0x800007D5);         // PDH_NO_DATA
constexpr DWORD kFormatDouble = 0x00000200;                     // PDH_FMT_DOUBLE
constexpr DWORD kNoCap100 = 0x00008000;                         // PDH_FMT_NOCAP100

// PDH_FMT_COUNTERVALUE and PDH_FMT_COUNTERVALUE_ITEM_W.
struct FormattedValue {
    // The double is aligned to 8 bytes, so four bytes of padding follow the status; callers read
    // this memory by PDH's own layout, so order and types must stay.
    DWORD status;
    double value;
};
struct FormattedItem {
    wchar_t* name;
    FormattedValue value;
};

// What a query handle points to. The whole scenario stays in memory and record() writes it back in
// full, so edits made to the file while the query is open are overwritten.
struct Query {
    std::string file;
    json scenario;
};

// What a counter handle points to. The query pointer does not own, so a counter must not be read
// after PdhCloseQuery; the scripted entry is a copy taken when the counter was added.
struct Counter {
    Query* query;
    std::string path;
    json scripted;
};

// Rewrites the file on each call, so the log is on disk even if the process dies later. A failed
// write is ignored and does not change the answer the caller gets.
void record(Query& query, json call) {
    query.scenario["calls"].push_back(std::move(call));
    (void)tw::write_file_atomic(query.file, query.scenario.dump(2) + "\n");
}

// value() throws on anything but an object, hence the type check first; a missing key counts as
// false.
bool flag(const json& object, const char* key) {
    return object.is_object() && object.value(key, false);
}

// Percentages are cut at 100 as PDH does, unless asked not to.
double formatted(const Counter& counter, double value, DWORD format) {
    // For a path with a percent sign, 140 becomes 100, or stays 140 with the no-cap flag; other
    // paths pass their value unchanged.
    if (counter.path.find('%') != std::string::npos && !(format & kNoCap100)) return std::min(value, 100.0);
    return value;
}

}  // namespace

#define TW_EXPORT extern "C" __declspec(dllexport)

TW_EXPORT LONG WINAPI PdhOpenQueryW(const wchar_t*, DWORD_PTR, HANDLE* query) {
    const auto file = tw::environment_variable("TAKTWERK_PDH_SZENARIO");
    if (!file) return kInvalidData;
    const auto text = tw::read_file(*file);
    if (!text) return kInvalidData;
    json scenario = json::parse(*text, nullptr, false);
    // Broken JSON arrives here as a discarded value and is refused together with non-objects.
    if (!scenario.is_object() || flag(scenario, "open_fails")) return kInvalidData;
    if (!scenario.contains("calls")) scenario["calls"] = json::array();
    *query = new Query{*file, std::move(scenario)};
    return kSuccess;
}

TW_EXPORT LONG WINAPI PdhAddEnglishCounterW(HANDLE query_handle, const wchar_t* path, DWORD_PTR, HANDLE* counter) {
    auto* query = static_cast<Query*>(query_handle);
    if (query == nullptr || path == nullptr || counter == nullptr) return kInvalidHandle;
    const std::string text = tw::to_utf8(path);
    // A missing "counters" becomes null here and makes each path unknown. The reference stays
    // valid across record(), which only appends to "calls".
    const json& counters = query->scenario["counters"];
    const bool known = counters.is_object() && counters.contains(text);
    // Recorded before the refusal, so the log also shows unknown paths, as ["add", path, false].
    record(*query, {"add", text, known});
    if (!known) return kNoCounter;
    *counter = new Counter{query, text, counters[text]};
    return kSuccess;
}

TW_EXPORT LONG WINAPI PdhCollectQueryData(HANDLE query_handle) {
    auto* query = static_cast<Query*>(query_handle);
    if (query == nullptr) return kInvalidHandle;
    // Scripted values are fixed, so there is nothing to sample; the call only reports the scripted
    // outcome and is not recorded.
    return flag(query->scenario, "collect_fails") ? kNoData : kSuccess;
}

TW_EXPORT LONG WINAPI PdhGetFormattedCounterValue(HANDLE counter_handle, DWORD format, DWORD* type,
                                                  FormattedValue* value) {
    auto* counter = static_cast<Counter*>(counter_handle);
    if (counter == nullptr || value == nullptr) return kInvalidHandle;
    record(*counter->query, {"wert", counter->path, format});
    if (!counter->scripted.contains("value") || !(format & kFormatDouble)) return kInvalidData;
    if (type != nullptr) *type = 0;
    // The value's status is separate from the return code: the call can succeed while the status
    // reports a bad value.
    value->status = counter->scripted.value("status", 0u);
    value->value = formatted(*counter, counter->scripted["value"].get<double>(), format);
    return kSuccess;
}

// The two-call protocol: too small a buffer gives the size needed and PDH_MORE_DATA.
TW_EXPORT LONG WINAPI PdhGetFormattedCounterArrayW(HANDLE counter_handle, DWORD format, DWORD* size, DWORD* count,
                                                   FormattedItem* items) {
    auto* counter = static_cast<Counter*>(counter_handle);
    if (counter == nullptr || size == nullptr || count == nullptr) return kInvalidHandle;
    // The size passed in is recorded too, which tells the sizing call from the filling call in the
    // log.
    record(*counter->query, {"feld", counter->path, format, *size});
    const json& instances = counter->scripted["instances"];
    if (!instances.is_array() || flag(counter->scripted, "array_fails") || !(format & kFormatDouble))
        return kInvalidData;
    std::vector<std::wstring> names;
    // On 64-bit an item takes 24 bytes, so instances "a" and "bc" need 2 * 24 for the items plus
    // (2 + 3) * 2 for the names with terminators: 58 bytes.
    DWORD needed = static_cast<DWORD>(instances.size() * sizeof(FormattedItem));
    for (const json& instance : instances) {
        names.push_back(tw::to_wide(instance.value("name", "")));
        needed += static_cast<DWORD>((names.back().size() + 1) * sizeof(wchar_t));
    }
    *count = static_cast<DWORD>(instances.size());
    if (items == nullptr || *size < needed) {
        *size = needed;
        return kMoreData;
    }
    // The names go directly behind the item array in the caller's single buffer, so the name
    // pointers are valid only as long as that buffer.
    auto* text = reinterpret_cast<wchar_t*>(items + instances.size());
    for (std::size_t i = 0; i < instances.size(); ++i) {
        std::memcpy(text, names[i].c_str(), (names[i].size() + 1) * sizeof(wchar_t));
        // An instance without a name reports a null pointer, yet its empty string still takes one
        // character, as counted in the size above.
        items[i].name = instances[i].contains("name") ? text : nullptr;
        items[i].value.status = instances[i].value("status", 0u);
        items[i].value.value = formatted(*counter, instances[i].value("value", 0.0), format);
        text += names[i].size() + 1;
    }
    *size = needed;
    return kSuccess;
}

TW_EXPORT LONG WINAPI PdhCloseQuery(HANDLE query_handle) {
    // Counters are small and live until the process ends; the query goes.
    delete static_cast<Query*>(query_handle);
    return kSuccess;
}
