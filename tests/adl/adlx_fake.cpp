/*
 * Plays the ADLX driver DLL in memory. The two exports lead to the system object, which hands out
 * the GPU list and the tuning services; the services create a generic object per tuning kind, and
 * its QueryInterface creates the typed interface. GPU and tuning objects hold an index into
 * fake->gpus, so reads and writes go straight to the card data a test has set up. Result codes are
 * looked up by method name, writes to a card are logged in fake->writes, and every FakeObject
 * counts in live_objects. The exports and the system object reach their fake through g_fake, so
 * only one FakeAdlx can be in use at a time.
 */
#include "adl/adlx_fake.h"

#include <algorithm>

namespace tw::testing {
namespace {

// Set by the FakeAdlx constructor and cleared by its destructor. Objects created later carry their
// own pointer to the fake.
FakeAdlx* g_fake = nullptr;  // the exports are plain functions

using adlx::Bool;
using adlx::ResultCode;
using adlx::WideChar;

// ---- objects ----

struct GpuObj : adlx::Gpu, FakeObject {
    GpuObj(FakeAdlx* owner, std::size_t gpu_index) : FakeObject(owner), index(gpu_index) {}
    std::size_t index;
    // Looked up on each call, so changes a test makes after connecting are seen, and a reallocated
    // vector does no harm as long as the index stays in range.
    FakeGpu& state() const { return fake->gpus[index]; }
};
struct GpuListObj : adlx::GpuList, FakeObject {
    using FakeObject::FakeObject;
};
struct ServicesObj : adlx::GpuTuningServices, FakeObject {
    using FakeObject::FakeObject;
};

// Selects the getter name, the interface id and the typed object in kind_info and generic_query.
enum class TuningKind { Graphics, Vram, Fan, Power };

// The untyped object the GetManual...Tuning calls return. It only remembers the card and the kind
// until QueryInterface is called with the matching id.
struct GenericObj : adlx::Interface, FakeObject {
    GenericObj(FakeAdlx* owner, std::size_t gpu_index, TuningKind tuning_kind)
        : FakeObject(owner), index(gpu_index), kind(tuning_kind) {}
    std::size_t index;
    TuningKind kind;
};

// A tuning interface of one GPU.
template <class I>
struct TuningObj : I, FakeObject {
    // The vtbl is not set here; new_tuning fills it in, and the object cannot be called before
    // that.
    TuningObj(FakeAdlx* owner, std::size_t gpu_index) : FakeObject(owner), index(gpu_index) {}
    std::size_t index;
    FakeGpu& state() const { return fake->gpus[index]; }
};
using GraphicsObj = TuningObj<adlx::ManualGraphicsTuning2>;
using VramObj = TuningObj<adlx::ManualVramTuning2>;
using FanObj = TuningObj<adlx::ManualFanTuning>;
using PowerObj = TuningObj<adlx::ManualPowerTuning>;

// Owns a copy of a fan curve. Edits through its states stay in this copy until SetFanTuningStates
// stores it on the card.
struct FanListObj : adlx::ManualFanTuningStateList, FakeObject {
    FanListObj(FakeAdlx* owner, std::vector<FanPoint> curve) : FakeObject(owner), points(std::move(curve)) {}
    std::vector<FanPoint> points;
};
// One point of a fan list, addressed by index. It holds a reference on the list because point()
// reads from the list's memory.
struct FanStateObj : adlx::ManualFanTuningState, FakeObject {
    FanStateObj(FakeAdlx* owner, FanListObj* owning_list, std::size_t point_index)
        : FakeObject(owner), list(owning_list), index(point_index) {
        // Balanced by the Release entry in kFanStateVtbl, which gives the list back when the last
        // reference to the state is gone.
        ++list->refs;
    }
    FanListObj* list;
    std::size_t index;
    FanPoint& point() const { return list->points[index]; }
};

template <class O, class I>
adlx::RefCount TW_ADLX_METHOD acquire(I* self) noexcept {
    // The object derives from both the interface and FakeObject, and the count sits in the second
    // base. The cast to the full type O is what finds it from an interface pointer.
    return ++static_cast<O*>(self)->refs;
}

template <class O, class I>
adlx::RefCount TW_ADLX_METHOD release(I* self) noexcept {
    O* object = static_cast<O*>(self);
    // The count is copied first, since the object may be gone by the time it is returned.
    const int left = --object->refs;
    // Deletes through the full type O, so the FakeObject destructor runs and live_objects goes
    // down without a virtual destructor in the interface.
    if (left == 0) delete object;
    return left;
}

// For objects that offer no other interface: whatever id is asked for, the answer is unknown and
// the output, if given, is null.
template <class I>
ResultCode TW_ADLX_METHOD no_interface(I*, const WideChar*, void** out) noexcept {
    if (out != nullptr) *out = nullptr;
    return adlx::kUnknownInterface;
}

// Runs `work` unless the method is told to fail; a success code other than
// 0 ("already initialised") is returned after doing the work.
template <class Work>
ResultCode unless_failing(FakeAdlx* fake, const std::string& method, Work work) {
    // The method name is the key under which tests set a code: failures["GetGPUs"] = 8 makes
    // GetGPUs return 8 and skip the work.
    const ResultCode code = fake->result_of(method);
    // The work runs before this function returns, so callers can capture locals and output
    // pointers by reference.
    if (adlx::succeeded(code)) work();
    return code;
}

// Adds one line such as "SetPowerLimit 10" to the log, in call order.
void record(FakeAdlx* fake, const std::string& method, std::int32_t value) {
    fake->writes.push_back(method + " " + std::to_string(value));
}

// ---- GPU and GPU list ----

template <std::string FakeGpu::* Field>
ResultCode TW_ADLX_METHOD gpu_text(adlx::Gpu* self, const char** text) noexcept {
    // The text returned is borrowed from the FakeGpu string and stays valid only until that string
    // is changed or destroyed. No failure code is consulted here.
    auto* gpu = static_cast<GpuObj*>(self);
    *text = (gpu->state().*Field).c_str();
    return adlx::kOk;
}

ResultCode TW_ADLX_METHOD gpu_unique_id(adlx::Gpu* self, std::int32_t* id) noexcept {
    auto* gpu = static_cast<GpuObj*>(self);
    // On failure *id is left untouched, so the caller's starting value remains.
    return unless_failing(gpu->fake, "UniqueId", [&] { *id = gpu->state().unique_id; });
}

const adlx::GpuVtbl kGpuVtbl = {
    .Acquire = acquire<GpuObj, adlx::Gpu>,
    .Release = release<GpuObj, adlx::Gpu>,
    .QueryInterface = no_interface<adlx::Gpu>,
    .Name = gpu_text<&FakeGpu::name>,
    .PNPString = gpu_text<&FakeGpu::pnp>,
    .SubSystemId = gpu_text<&FakeGpu::subsys>,
    .UniqueId = gpu_unique_id,
};

std::uint32_t TW_ADLX_METHOD gpu_list_size(adlx::GpuList* self) noexcept {
    // Includes positions listed in failing_gpu_positions: three cards with one failing still give
    // a size of 3.
    return static_cast<std::uint32_t>(static_cast<GpuListObj*>(self)->fake->gpus.size());
}

ResultCode TW_ADLX_METHOD gpu_list_at(adlx::GpuList* self, std::uint32_t location, adlx::Gpu** out) noexcept {
    FakeAdlx* fake = static_cast<GpuListObj*>(self)->fake;
    *out = nullptr;
    const auto& failing = fake->failing_gpu_positions;
    // Checked before the range, so a listed position returns kFail even if it lies past the end of
    // the list.
    if (std::find(failing.begin(), failing.end(), location) != failing.end()) return adlx::kFail;
    if (location >= fake->gpus.size()) return adlx::kInvalidArgs;
    // Every successful call creates a new object that the caller has to release, even for a
    // position fetched before.
    auto* gpu = new GpuObj(fake, location);
    gpu->vtbl = &kGpuVtbl;
    *out = gpu;
    return adlx::kOk;
}

const adlx::GpuListVtbl kGpuListVtbl = {
    .Acquire = acquire<GpuListObj, adlx::GpuList>,
    .Release = release<GpuListObj, adlx::GpuList>,
    .QueryInterface = no_interface<adlx::GpuList>,
    .Size = gpu_list_size,
    .At_GPUList = gpu_list_at,
};

// ---- tuning interfaces ----

ResultCode range(FakeObject* object, const char* method, const adlx::IntRange& source, adlx::IntRange* out) {
    // The output is written only on success; get and yes_no work the same way.
    return unless_failing(object->fake, method, [&] { *out = source; });
}

ResultCode get(FakeObject* object, const char* method, std::int32_t source, std::int32_t* out) {
    return unless_failing(object->fake, method, [&] { *out = source; });
}

template <class Store>
ResultCode set(FakeObject* object, FakeGpu& gpu, const char* method, std::int32_t value, Store store) {
    // Logged before the result is known, so the log also holds writes that were refused.
    record(object->fake, method, value);
    return unless_failing(object->fake, method, [&] {
        store();
        // Only a successful write takes the card out of its factory state; a refused one changes
        // neither the value nor this flag.
        gpu.at_factory = false;
    });
}

ResultCode yes_no(FakeObject* object, const char* method, bool source, Bool* out) {
    // ADLX passes truth values as integers, so the bool is turned into exactly 1 or 0.
    return unless_failing(object->fake, method, [&] { *out = source ? 1 : 0; });
}

using Gfx = adlx::ManualGraphicsTuning2;
// The entries all follow one pattern: cast to the full object, then let range, get or set do the
// work under the method's own name. That name is also the key for failures, so it has to match
// what tests use.
const adlx::ManualGraphicsTuning2Vtbl kGraphicsVtbl = {
    .Acquire = acquire<GraphicsObj, Gfx>,
    .Release = release<GraphicsObj, Gfx>,
    .QueryInterface = no_interface<Gfx>,
    .GetGPUMinFrequencyRange =
        [](Gfx* self, adlx::IntRange* out) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            return range(o, "GetGPUMinFrequencyRange", o->state().min_range, out);
        },
    .GetGPUMinFrequency =
        [](Gfx* self, std::int32_t* out) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            return get(o, "GetGPUMinFrequency", o->state().values.takt_min, out);
        },
    .SetGPUMinFrequency =
        [](Gfx* self, std::int32_t value) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            return set(o, o->state(), "SetGPUMinFrequency", value, [&] { o->state().values.takt_min = value; });
        },
    .GetGPUMaxFrequencyRange =
        [](Gfx* self, adlx::IntRange* out) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            return range(o, "GetGPUMaxFrequencyRange", o->state().max_range, out);
        },
    .GetGPUMaxFrequency =
        [](Gfx* self, std::int32_t* out) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            return get(o, "GetGPUMaxFrequency", o->state().values.takt_max, out);
        },
    .SetGPUMaxFrequency =
        [](Gfx* self, std::int32_t value) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            // The card may store something other than what was asked for. With
            // takt_max_rounding_mhz at 5, a write of 2500 is logged as 2500 but read back as 2505.
            return set(o, o->state(), "SetGPUMaxFrequency", value,
                       [&] { o->state().values.takt_max = value + o->state().takt_max_rounding_mhz; });
        },
    .GetGPUVoltageRange =
        [](Gfx* self, adlx::IntRange* out) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            return range(o, "GetGPUVoltageRange", o->state().voltage_range, out);
        },
    .GetGPUVoltage =
        [](Gfx* self, std::int32_t* out) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            return get(o, "GetGPUVoltage", o->state().values.spannung, out);
        },
    .SetGPUVoltage =
        [](Gfx* self, std::int32_t value) noexcept {
            auto* o = static_cast<GraphicsObj*>(self);
            return set(o, o->state(), "SetGPUVoltage", value, [&] { o->state().values.spannung = value; });
        },
};

using Vram = adlx::ManualVramTuning2;
const adlx::ManualVramTuning2Vtbl kVramVtbl = {
    .Acquire = acquire<VramObj, Vram>,
    .Release = release<VramObj, Vram>,
    .QueryInterface = no_interface<Vram>,
    .GetMaxVRAMFrequencyRange =
        [](Vram* self, adlx::IntRange* out) noexcept {
            auto* o = static_cast<VramObj*>(self);
            return range(o, "GetMaxVRAMFrequencyRange", o->state().vram_range, out);
        },
    .GetMaxVRAMFrequency =
        [](Vram* self, std::int32_t* out) noexcept {
            auto* o = static_cast<VramObj*>(self);
            return get(o, "GetMaxVRAMFrequency", o->state().values.vram_max, out);
        },
    .SetMaxVRAMFrequency =
        [](Vram* self, std::int32_t value) noexcept {
            auto* o = static_cast<VramObj*>(self);
            return set(o, o->state(), "SetMaxVRAMFrequency", value, [&] { o->state().values.vram_max = value; });
        },
};

using Power = adlx::ManualPowerTuning;
// The limits are not checked against a range here; a value is stored as it comes.
const adlx::ManualPowerTuningVtbl kPowerVtbl = {
    .Acquire = acquire<PowerObj, Power>,
    .Release = release<PowerObj, Power>,
    .QueryInterface = no_interface<Power>,
    .GetPowerLimit =
        [](Power* self, std::int32_t* out) noexcept {
            auto* o = static_cast<PowerObj*>(self);
            return get(o, "GetPowerLimit", o->state().values.leistung, out);
        },
    .SetPowerLimit =
        [](Power* self, std::int32_t value) noexcept {
            auto* o = static_cast<PowerObj*>(self);
            return set(o, o->state(), "SetPowerLimit", value, [&] { o->state().values.leistung = value; });
        },
    .IsSupportedTDCLimit =
        [](Power* self, Bool* out) noexcept {
            auto* o = static_cast<PowerObj*>(self);
            return yes_no(o, "IsSupportedTDCLimit", o->state().tdc_supported, out);
        },
    .GetTDCLimit =
        [](Power* self, std::int32_t* out) noexcept {
            auto* o = static_cast<PowerObj*>(self);
            // An unset TDC limit reads as 0. Support is a separate question, and this getter does
            // not look at tdc_supported.
            return get(o, "GetTDCLimit", o->state().values.tdc.value_or(0), out);
        },
    .SetTDCLimit =
        [](Power* self, std::int32_t value) noexcept {
            auto* o = static_cast<PowerObj*>(self);
            // Also gives the optional a value if it had none, whatever tdc_supported says.
            return set(o, o->state(), "SetTDCLimit", value, [&] { o->state().values.tdc = value; });
        },
};

using FanState = adlx::ManualFanTuningState;
const adlx::ManualFanTuningStateVtbl kFanStateVtbl = {
    .Acquire = acquire<FanStateObj, FanState>,
    .Release =
        [](FanState* self) noexcept {
            // The list pointer has to be read first, because the release on the next line may
            // delete the state that holds it.
            FanListObj* list = static_cast<FanStateObj*>(self)->list;
            const adlx::RefCount left = release<FanStateObj, FanState>(self);
            // Returns the reference taken in the FanStateObj constructor. This may delete the list
            // if the caller has already released it.
            if (left == 0) list->vtbl->Release(list);
            return left;
        },
    .QueryInterface = no_interface<FanState>,
    .GetFanSpeed =
        [](FanState* self, std::int32_t* out) noexcept {
            auto* o = static_cast<FanStateObj*>(self);
            return get(o, "GetFanSpeed", o->point().speed_percent, out);
        },
    .SetFanSpeed =
        [](FanState* self, std::int32_t value) noexcept {
            auto* o = static_cast<FanStateObj*>(self);
            // Changes only the point in the list. Nothing is logged and at_factory stays as it is,
            // because the card has not been written yet.
            return unless_failing(o->fake, "SetFanSpeed", [&] { o->point().speed_percent = value; });
        },
    .GetTemperature =
        [](FanState* self, std::int32_t* out) noexcept {
            auto* o = static_cast<FanStateObj*>(self);
            return get(o, "GetTemperature", o->point().temperature_c, out);
        },
    .SetTemperature =
        [](FanState* self, std::int32_t value) noexcept {
            auto* o = static_cast<FanStateObj*>(self);
            return unless_failing(o->fake, "SetTemperature", [&] { o->point().temperature_c = value; });
        },
};

using FanList = adlx::ManualFanTuningStateList;
const adlx::ManualFanTuningStateListVtbl kFanListVtbl = {
    .Acquire = acquire<FanListObj, FanList>,
    .Release = release<FanListObj, FanList>,
    .QueryInterface = no_interface<FanList>,
    .Size =
        [](FanList* self) noexcept {
            return static_cast<std::uint32_t>(static_cast<FanListObj*>(self)->points.size());
        },
    .At_ManualFanTuningStateList =
        [](FanList* self, std::uint32_t location, FanState** out) noexcept {
            auto* list = static_cast<FanListObj*>(self);
            *out = nullptr;
            // Here every code other than kOk stops the call without an object, whereas
            // unless_failing goes on for other success codes.
            const ResultCode code = list->fake->result_of("At_ManualFanTuningStateList");
            if (code != adlx::kOk) return code;
            if (location >= list->points.size()) return adlx::kInvalidArgs;
            // The new state takes a reference on the list, so the caller may release the list and
            // keep using the state.
            auto* state = new FanStateObj(list->fake, list, location);
            state->vtbl = &kFanStateVtbl;
            *out = state;
            return adlx::kOk;
        },
};

// Joins the points as temperature/speed with a space before each one: 40 C at 30 % and 60 C at 55
// % give " 40/30 60/55". The leading space separates the curve from the method name in the log.
std::string curve_text(const std::vector<FanPoint>& points) {
    std::string text;
    for (const FanPoint& point : points) {
        text += " " + std::to_string(point.temperature_c) + "/" + std::to_string(point.speed_percent);
    }
    return text;
}

using Fan = adlx::ManualFanTuning;
const adlx::ManualFanTuningVtbl kFanVtbl = {
    .Acquire = acquire<FanObj, Fan>,
    .Release = release<FanObj, Fan>,
    .QueryInterface = no_interface<Fan>,
    .GetFanTuningStates =
        [](Fan* self, FanList** out) noexcept {
            auto* o = static_cast<FanObj*>(self);
            *out = nullptr;
            return unless_failing(o->fake, "GetFanTuningStates", [&] {
                // The list receives a copy of the card's curve, so editing it leaves the card
                // unchanged.
                auto* list = new FanListObj(o->fake, o->state().values.luefter);
                list->vtbl = &kFanListVtbl;
                *out = list;
            });
        },
    .IsValidFanTuningStates =
        [](Fan* self, FanList*, std::int32_t* error_index) noexcept {
            auto* o = static_cast<FanObj*>(self);
            // The points themselves are not examined. The verdict comes from the configured code,
            // with -1 as the index on kOk and invalid_fan_point otherwise.
            const ResultCode code = o->fake->result_of("IsValidFanTuningStates");
            *error_index = code == adlx::kOk ? -1 : o->fake->invalid_fan_point;
            return code;
        },
    .SetFanTuningStates =
        [](Fan* self, FanList* list) noexcept {
            auto* o = static_cast<FanObj*>(self);
            // The list must be one made by this fake, since it is cast to FanListObj without a
            // check.
            const auto& points = static_cast<FanListObj*>(list)->points;
            o->fake->writes.push_back("SetFanTuningStates" + curve_text(points));
            return unless_failing(o->fake, "SetFanTuningStates", [&] {
                // Copies the points, so the caller keeps its list and later edits to it do not
                // reach the card.
                o->state().values.luefter = points;
                o->state().at_factory = false;
            });
        },
    .IsSupportedZeroRPM =
        [](Fan* self, Bool* out) noexcept {
            auto* o = static_cast<FanObj*>(self);
            return yes_no(o, "IsSupportedZeroRPM", o->state().zero_rpm_supported, out);
        },
    .GetZeroRPMState =
        [](Fan* self, Bool* out) noexcept {
            auto* o = static_cast<FanObj*>(self);
            // A state that was never set reads as off.
            return yes_no(o, "GetZeroRPMState", o->state().values.zero_rpm.value_or(false), out);
        },
    .SetZeroRPMState =
        [](Fan* self, Bool on) noexcept {
            auto* o = static_cast<FanObj*>(self);
            // The log holds the raw integer that was passed, while the card stores only whether it
            // was non-zero.
            record(o->fake, "SetZeroRPMState", on);
            return unless_failing(o->fake, "SetZeroRPMState", [&] { o->state().values.zero_rpm = on != 0; });
        },
};

// ---- generic objects and the tuning services ----

struct KindInfo {
    const char* getter;
    const WideChar* iid;
    const char* name;
};

KindInfo kind_info(TuningKind kind) {
    switch (kind) {
        case TuningKind::Graphics:
            return {"GetManualGFXTuning", adlx::kIidManualGraphicsTuning2, "IADLXManualGraphicsTuning2"};
        case TuningKind::Vram: return {"GetManualVRAMTuning", adlx::kIidManualVramTuning2, "IADLXManualVRAMTuning2"};
        case TuningKind::Fan: return {"GetManualFanTuning", adlx::kIidManualFanTuning, "IADLXManualFanTuning"};
        // Power leaves the switch and is answered by the return below, so the function has a
        // result on every path.
        case TuningKind::Power: break;
    }
    return {"GetManualPowerTuning", adlx::kIidManualPowerTuning, "IADLXManualPowerTuning"};
}

template <class I, class Vtbl>
void* new_tuning(FakeAdlx* fake, std::size_t index, const Vtbl& vtbl) {
    auto* object = new TuningObj<I>(fake, index);
    object->vtbl = &vtbl;
    return static_cast<I*>(object);
}

ResultCode TW_ADLX_METHOD generic_query(adlx::Interface* self, const WideChar* iid, void** out) noexcept {
    auto* generic = static_cast<GenericObj*>(self);
    *out = nullptr;
    const KindInfo info = kind_info(generic->kind);
    // Compares the characters of the ids, not their addresses, so an equal id from elsewhere
    // matches too. The id must be a null-terminated string. An id of another kind is rejected
    // before any configured failure is looked up.
    if (std::basic_string_view<WideChar>(iid) != info.iid) return adlx::kUnknownInterface;
    // The key includes the interface name, for example "QueryInterface IADLXManualFanTuning", so
    // one kind can fail while the others still work.
    const ResultCode code = generic->fake->result_of(std::string("QueryInterface ") + info.name);
    if (code != adlx::kOk) return code;
    FakeAdlx* fake = generic->fake;
    // The typed object is separate from the generic one, with its own reference count, and takes
    // over only the card index. Both have to be released.
    switch (generic->kind) {
        case TuningKind::Graphics:
            *out = new_tuning<adlx::ManualGraphicsTuning2>(fake, generic->index, kGraphicsVtbl);
            break;
        case TuningKind::Vram: *out = new_tuning<adlx::ManualVramTuning2>(fake, generic->index, kVramVtbl); break;
        case TuningKind::Fan: *out = new_tuning<adlx::ManualFanTuning>(fake, generic->index, kFanVtbl); break;
        case TuningKind::Power: *out = new_tuning<adlx::ManualPowerTuning>(fake, generic->index, kPowerVtbl); break;
    }
    return adlx::kOk;
}

const adlx::InterfaceVtbl kGenericVtbl = {
    .Acquire = acquire<GenericObj, adlx::Interface>,
    .Release = release<GenericObj, adlx::Interface>,
    .QueryInterface = generic_query,
};

using Services = adlx::GpuTuningServices;

// One function per kind; the kind decides which method name is checked for a failure and what the
// generic object will later accept.
template <TuningKind Kind>
ResultCode TW_ADLX_METHOD get_tuning(Services* self, adlx::Gpu* gpu, adlx::Interface** out) noexcept {
    FakeAdlx* fake = static_cast<ServicesObj*>(self)->fake;
    *out = nullptr;
    return unless_failing(fake, kind_info(Kind).getter, [&] {
        // Only the index is taken from the GPU object and no reference is kept, so the GPU may be
        // released before the tuning object.
        auto* generic = new GenericObj(fake, static_cast<GpuObj*>(gpu)->index, Kind);
        generic->vtbl = &kGenericVtbl;
        *out = generic;
    });
}

// Every support question answers yes unless told to fail.
template <const char* Method>
ResultCode TW_ADLX_METHOD supported(Services* self, adlx::Gpu*, Bool* out) noexcept {
    return yes_no(static_cast<ServicesObj*>(self), Method, true, out);
}

// Named arrays are needed because a string literal cannot be a template argument, while a constant
// with static storage can.
constexpr char kAuto[] = "IsSupportedAutoTuning";
constexpr char kPreset[] = "IsSupportedPresetTuning";
constexpr char kGfx[] = "IsSupportedManualGFXTuning";
constexpr char kVram[] = "IsSupportedManualVRAMTuning";
constexpr char kFan[] = "IsSupportedManualFanTuning";
constexpr char kPower[] = "IsSupportedManualPowerTuning";

const adlx::GpuTuningServicesVtbl kServicesVtbl = {
    .Acquire = acquire<ServicesObj, Services>,
    .Release = release<ServicesObj, Services>,
    .QueryInterface = no_interface<Services>,
    .IsAtFactory =
        [](Services* self, adlx::Gpu* gpu, Bool* out) noexcept {
            auto* services = static_cast<ServicesObj*>(self);
            // The flag belongs to the card, so writes through any tuning object of that card show
            // up here.
            const FakeGpu& state = static_cast<GpuObj*>(gpu)->state();
            return yes_no(services, "IsAtFactory", state.at_factory, out);
        },
    .IsSupportedAutoTuning = supported<kAuto>,
    .IsSupportedPresetTuning = supported<kPreset>,
    .IsSupportedManualGFXTuning = supported<kGfx>,
    .IsSupportedManualVRAMTuning = supported<kVram>,
    .IsSupportedManualFanTuning = supported<kFan>,
    .IsSupportedManualPowerTuning = supported<kPower>,
    .GetManualGFXTuning = get_tuning<TuningKind::Graphics>,
    .GetManualVRAMTuning = get_tuning<TuningKind::Vram>,
    .GetManualFanTuning = get_tuning<TuningKind::Fan>,
    .GetManualPowerTuning = get_tuning<TuningKind::Power>,
};

// ---- the system object and the exports ----

const adlx::SystemVtbl kSystemVtbl = {
    .GetGPUs =
        [](adlx::System*, adlx::GpuList** out) noexcept {
            *out = nullptr;
            // The system object carries no pointer to a fake, so the current one is taken from
            // g_fake.
            return unless_failing(g_fake, "GetGPUs", [&] {
                auto* list = new GpuListObj(g_fake);
                list->vtbl = &kGpuListVtbl;
                *out = list;
            });
        },
    .GetGPUTuningServices =
        [](adlx::System*, Services** out) noexcept {
            *out = nullptr;
            return unless_failing(g_fake, "GetGPUTuningServices", [&] {
                // Each call creates a new services object, which the caller has to release.
                auto* services = new ServicesObj(g_fake);
                services->vtbl = &kServicesVtbl;
                *out = services;
            });
        },
};

// A static object without a reference count. It is not a FakeObject, so it never appears in
// live_objects.
adlx::System g_system{&kSystemVtbl};

ResultCode TW_ADLX_EXPORT query_full_version(std::uint64_t* version) noexcept {
    // On failure *version is not written.
    return unless_failing(g_fake, "ADLXQueryFullVersion", [&] { *version = g_fake->full_version; });
}

ResultCode TW_ADLX_EXPORT initialize(std::uint64_t version, adlx::System** system) noexcept {
    // Noted before the result is decided, so a test can see the requested version even when the
    // start is refused.
    g_fake->initialized_with = version;
    *system = nullptr;
    // With null_system set, the call reports its configured success code but leaves the system
    // null, which a caller can only notice by checking the pointer.
    return unless_failing(g_fake, "ADLXInitialize", [&] { *system = g_fake->null_system ? nullptr : &g_system; });
}

}  // namespace

// The count follows the C++ lifetime of the object, not its references: several references to one
// object still count as one.
FakeObject::FakeObject(FakeAdlx* owner) : fake(owner) {
    ++fake->live_objects;
}
FakeObject::~FakeObject() {
    // Writes to the owner, so every object has to be released before its FakeAdlx is destroyed.
    --fake->live_objects;
}

// Makes this the fake that the exports and the system object answer for.
FakeAdlx::FakeAdlx() {
    g_fake = this;
}
FakeAdlx::~FakeAdlx() {
    // From here on the exports and the system object must not be called, since they use g_fake
    // without checking it.
    g_fake = nullptr;
}

SymbolLookup FakeAdlx::exports(std::string missing) const {
    // The lookup keeps its own copy of the missing name and does not refer to this fake. The
    // functions it returns still need a live FakeAdlx when they are called.
    return [missing](const char* name) -> void* {
        // Comes first, so a name given as missing is hidden even if it is one of the two known
        // exports.
        if (missing == name) return nullptr;
        if (std::string_view(name) == adlx::kQueryFullVersionName) {
            // Passed as void* like an address looked up in a DLL; the caller has to cast it back
            // to the same function type before calling it.
            return reinterpret_cast<void*>(&query_full_version);
        }
        if (std::string_view(name) == adlx::kInitializeName) {
            return reinterpret_cast<void*>(&initialize);
        }
        // Names other than the two exports are reported as absent.
        return nullptr;
    };
}

}  // namespace tw::testing
