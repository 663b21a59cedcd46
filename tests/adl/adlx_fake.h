#pragma once
// A small in-process ADLX for the binding's tests: the vtables the binding
// calls, GPUs with tuning values and ranges, injectable failures, a record
// of every write, and a count of live objects so leaked references show.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adl/adlx_library.h"
#include "adl/adlx_werte.h"

namespace tw::testing {

struct FakeGpu {
    std::string name = "AMD Radeon RX 7900 XTX";
    std::string pnp = "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&1A2B3C4D&0&00000019";
    std::string subsys = "0E3A1DA2";
    std::int32_t unique_id = 1;

    adlx::IntRange min_range{500, 3000, 1};
    adlx::IntRange max_range{500, 3000, 1};
    adlx::IntRange voltage_range{700, 1200, 5};
    adlx::IntRange vram_range{1000, 1500, 1};

    Werte values{.takt_min = 500,
                 .takt_max = 2500,
                 .spannung = 1150,
                 .vram_max = 1250,
                 .leistung = 0,
                 .tdc = 0,
                 .luefter = {{30, 20}, {50, 30}, {70, 50}, {85, 70}, {95, 100}},
                 .zero_rpm = true};
    bool tdc_supported = true;
    bool zero_rpm_supported = true;
    bool at_factory = true;
    std::int32_t takt_max_rounding_mhz = 0;  // added to every stored maximum clock
};

class FakeAdlx;

// Every fake object: reference count and a link to its driver.
struct FakeObject {
    explicit FakeObject(FakeAdlx* owner);
    ~FakeObject();
    FakeAdlx* fake;
    int refs = 1;
};

class FakeAdlx {
public:
    FakeAdlx();
    ~FakeAdlx();
    FakeAdlx(const FakeAdlx&) = delete;
    FakeAdlx& operator=(const FakeAdlx&) = delete;

    std::vector<FakeGpu> gpus{FakeGpu{}};
    // Method name -> the result it returns instead of doing its work.
    std::map<std::string, adlx::ResultCode> failures;
    // Indexes at which the GPU list's At fails.
    std::vector<std::uint32_t> failing_gpu_positions;
    std::int32_t invalid_fan_point = -1;  // error index of a failing IsValidFanTuningStates
    std::vector<std::string> writes;      // "SetGPUMaxFrequency 2600", ...
    std::uint64_t full_version = 0x0001000400000070;
    std::optional<std::uint64_t> initialized_with;
    bool null_system = false;
    int live_objects = 0;

    adlx::ResultCode result_of(const std::string& method) const {
        const auto found = failures.find(method);
        return found == failures.end() ? adlx::kOk : found->second;
    }
    bool fails(const std::string& method) const { return result_of(method) != adlx::kOk; }

    // The exports; `missing` names one that is not there.
    SymbolLookup exports(std::string missing = {}) const;

    Result<AdlxLibrary> connect(const AdlxPrint& print = {}) const {
        const SymbolLookup lookup = exports();
        return connect_adlx(&lookup, print);
    }
};

}  // namespace tw::testing
