/*
 * Reads Windows performance counters through pdh.dll, whose functions are looked up at run time
 * instead of being linked. open_pdh_query hands out a query only when the whole function table was
 * found, so PdhQuery calls through it without checking again. add turns a path into an index into
 * counters_, and value and items take that index back. collect has to run before values are read,
 * and rate counters need two collects.
 */
#include "base/counters_win.h"

#include <windows.h>
// after windows.h, which they need
#include <pdh.h>
#include <pdhmsg.h>

#include <vector>

#include "base/wide_win.h"

namespace tw {
namespace {

// pdh.dll from the system folder only, looked up once and kept loaded for
// the life of the process like the queries that use it.
struct PdhFunctions {
    decltype(&PdhOpenQueryW) open = nullptr;
    decltype(&PdhAddEnglishCounterW) add = nullptr;
    decltype(&PdhCollectQueryData) collect = nullptr;
    decltype(&PdhGetFormattedCounterValue) value = nullptr;
    decltype(&PdhGetFormattedCounterArrayW) array = nullptr;
    decltype(&PdhCloseQuery) close = nullptr;

    bool complete() const { return open && add && collect && value && array && close; }
};

template <class Fn>
void look_up(HMODULE module, const char* name, Fn& function) {
    // Through void*, as FARPROC's own signature is unrelated to the export's.
    function = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const PdhFunctions& pdh() {
    // A function-local static, so the first caller loads the library and later ones, from any
    // thread, get the finished table. A failed load is kept too and not tried again.
    static const PdhFunctions functions = [] {
        PdhFunctions found;
        const HMODULE module = LoadLibraryExW(L"pdh.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return found;
        look_up(module, "PdhOpenQueryW", found.open);
        look_up(module, "PdhAddEnglishCounterW", found.add);
        look_up(module, "PdhCollectQueryData", found.collect);
        look_up(module, "PdhGetFormattedCounterValue", found.value);
        look_up(module, "PdhGetFormattedCounterArrayW", found.array);
        look_up(module, "PdhCloseQuery", found.close);
        return found;
    }();
    return functions;
}

DWORD format_of(PercentCap cap) {
    // Without the extra flag PDH cuts percentages at 100, which would hide a process that keeps
    // several cores busy.
    return PDH_FMT_DOUBLE | (cap == PercentCap::uncapped ? PDH_FMT_NOCAP100 : 0);
}

class PdhQuery : public CounterQuery {
public:
    explicit PdhQuery(PDH_HQUERY query) : query_(query) {}
    PdhQuery(const PdhQuery&) = delete;
    PdhQuery& operator=(const PdhQuery&) = delete;
    ~PdhQuery() override { pdh().close(query_); }  // releases every counter

    std::optional<CounterId> add(const std::string& english_path) override {
        PDH_HCOUNTER counter = nullptr;
        if (pdh().add(query_, to_wide(english_path).c_str(), 0, &counter) != ERROR_SUCCESS) return std::nullopt;
        counters_.push_back(counter);
        // The id is the position: the first counter gets 0, the next 1. Nothing is ever removed,
        // so ids hold as long as the query.
        return counters_.size() - 1;
    }

    bool collect() override { return pdh().collect(query_) == ERROR_SUCCESS; }

    std::optional<CounterValue> value(CounterId counter, PercentCap cap) override {
        PDH_FMT_COUNTERVALUE value{};
        if (counter >= counters_.size() ||
            pdh().value(counters_[counter], format_of(cap), nullptr, &value) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // A successful read can still carry a bad status; it is passed on for the caller to judge,
        // as readable does.
        return CounterValue{value.CStatus, value.doubleValue};
    }

    std::vector<CounterItem> items(CounterId counter, PercentCap cap) override {
        // Only counters this query added reach PDH here.
        if (counter >= counters_.size()) return {};
        DWORD bytes = 0;
        DWORD count = 0;
        // With no buffer this call only asks for the size, so PDH_MORE_DATA is the answer hoped
        // for and plain success means there is nothing to fetch.
        const PDH_STATUS sized = pdh().array(counters_[counter], format_of(cap), &bytes, &count, nullptr);
        if (static_cast<DWORD>(sized) != static_cast<DWORD>(PDH_MORE_DATA) || bytes == 0) return {};
        // The items come first, their names behind them in the same buffer.
        std::vector<PDH_FMT_COUNTERVALUE_ITEM_W> buffer(bytes / sizeof(PDH_FMT_COUNTERVALUE_ITEM_W) + 1);
        // The buffer was rounded up to whole items, so PDH is told its real size: with 24-byte
        // items, 100 bytes asked for become 5 items and 120 bytes.
        bytes = static_cast<DWORD>(buffer.size() * sizeof(PDH_FMT_COUNTERVALUE_ITEM_W));
        if (pdh().array(counters_[counter], format_of(cap), &bytes, &count, buffer.data()) != ERROR_SUCCESS) {
            return {};
        }
        std::vector<CounterItem> items;
        const DWORD fitting = static_cast<DWORD>(std::min<std::size_t>(count, buffer.size()));
        items.reserve(fitting);
        for (DWORD i = 0; i < fitting; ++i) {
            const auto& item = buffer[i];
            CounterItem converted{std::nullopt, item.FmtValue.CStatus, item.FmtValue.doubleValue};
            // The name points into buffer, which dies on return, so the text is converted into a
            // string of its own.
            if (item.szName != nullptr) converted.name = to_utf8(item.szName);
            items.push_back(std::move(converted));
        }
        return items;
    }

private:
    PDH_HQUERY query_;
    std::vector<PDH_HCOUNTER> counters_;
};

}  // namespace

std::unique_ptr<CounterQuery> open_pdh_query() {
    if (!pdh().complete()) return nullptr;
    PDH_HQUERY query = nullptr;
    if (pdh().open(nullptr, 0, &query) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<PdhQuery>(query);
}

}  // namespace tw
