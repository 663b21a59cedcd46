/*
 * Moves a set of tuning values between a Werte and a GPU. For each of the four areas (graphics,
 * VRAM, power, fan) tuning_interface fetches the ADLX object, and small read or write helpers work
 * on it; the object is released when its reference goes out of scope. Reading tolerates failing
 * getters, while writing checks clock and voltage ranges first and stops at the first area that
 * fails. factory_state asks the tuning services directly and needs none of these objects.
 */
#include "adl/adlx_tuning.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tw {
namespace {

using adlx::ResultCode;
using adlx::succeeded;

using TuningGetter = decltype(&adlx::GpuTuningServicesVtbl::GetManualGFXTuning);

std::string code_text(ResultCode code) {
    return std::to_string(code);
}

// The tuning-services getters hand out a generic object that is asked for
// the specific interface; the generic one is released either way.
template <class Specific>
Result<AdlxRef<Specific>> tuning_interface(const AdlxLibrary& adlx, const AdlxGpu& gpu, TuningGetter getter,
                                           const adlx::WideChar* iid, std::string_view name) {
    // `getter` selects the vtable entry and `iid` the interface wanted. The result is written
    // through a void**, so the compiler cannot check that `iid` belongs to `Specific`; the four
    // wrappers below keep the pairs together.
    adlx::GpuTuningServices* services = adlx.tuning.get();
    AdlxRef<adlx::Interface> generic;
    ResultCode code = (services->vtbl->*getter)(services, gpu.gpu.get(), generic.put());
    // A successful code with a null object is treated like an error, because the next step calls
    // through the object.
    if (!succeeded(code) || !generic) {
        return fail(std::string(name) + " nicht verfügbar (ADLX " + code_text(code) + ")");
    }
    AdlxRef<Specific> specific;
    code = generic->vtbl->QueryInterface(generic.get(), iid, specific.put_void());
    if (!succeeded(code) || !specific) {
        return fail(std::string(name) + ": Dienst liefert nichts (ADLX " + code_text(code) + ")");
    }
    return specific;
}

// Accepts only the interface named by this id. A GPU whose graphics object does not offer it fails
// here, and with it the whole read or write.
Result<AdlxRef<adlx::ManualGraphicsTuning2>> graphics_tuning(const AdlxLibrary& adlx, const AdlxGpu& gpu) {
    return tuning_interface<adlx::ManualGraphicsTuning2>(adlx, gpu, &adlx::GpuTuningServicesVtbl::GetManualGFXTuning,
                                                         adlx::kIidManualGraphicsTuning2, "IADLXManualGraphicsTuning2");
}

Result<AdlxRef<adlx::ManualVramTuning2>> vram_tuning(const AdlxLibrary& adlx, const AdlxGpu& gpu) {
    return tuning_interface<adlx::ManualVramTuning2>(adlx, gpu, &adlx::GpuTuningServicesVtbl::GetManualVRAMTuning,
                                                     adlx::kIidManualVramTuning2, "IADLXManualVRAMTuning2");
}

Result<AdlxRef<adlx::ManualFanTuning>> fan_tuning(const AdlxLibrary& adlx, const AdlxGpu& gpu) {
    return tuning_interface<adlx::ManualFanTuning>(adlx, gpu, &adlx::GpuTuningServicesVtbl::GetManualFanTuning,
                                                   adlx::kIidManualFanTuning, "IADLXManualFanTuning");
}

Result<AdlxRef<adlx::ManualPowerTuning>> power_tuning(const AdlxLibrary& adlx, const AdlxGpu& gpu) {
    return tuning_interface<adlx::ManualPowerTuning>(adlx, gpu, &adlx::GpuTuningServicesVtbl::GetManualPowerTuning,
                                                     adlx::kIidManualPowerTuning, "IADLXManualPowerTuning");
}

// "Says yes": the call succeeds and answers true.
template <class Interface, class Method>
bool says_yes(Interface* object, Method method) {
    // A failed call counts as no, so an optional feature is skipped rather than reported as an
    // error.
    adlx::Bool answer = 0;
    return succeeded((object->vtbl->*method)(object, &answer)) && answer != 0;
}

// ---- reading ----

void read_fan_curve(adlx::ManualFanTuning* fan, Werte& werte) {
    AdlxRef<adlx::ManualFanTuningStateList> list;
    // Without a list the curve stays empty, which write_fan takes as "leave the fan alone".
    if (!succeeded(fan->vtbl->GetFanTuningStates(fan, list.put())) || !list) return;
    const std::uint32_t size = list->vtbl->Size(list.get());
    for (std::uint32_t index = 0; index < size; ++index) {
        AdlxRef<adlx::ManualFanTuningState> state;
        const ResultCode code = list->vtbl->At_ManualFanTuningStateList(list.get(), index, state.put());
        // A skipped point makes the curve shorter: one unreadable state out of five leaves four
        // points, and write_fan would refuse that curve for a list of five.
        if (!succeeded(code) || !state) continue;
        FanPoint point;
        // A getter that fails without writing leaves its half of the point at 0; the point is
        // still added.
        state->vtbl->GetTemperature(state.get(), &point.temperature_c);
        state->vtbl->GetFanSpeed(state.get(), &point.speed_percent);
        werte.luefter.push_back(point);
    }
}

// Leaves the field absent when the feature is unsupported or cannot be read, so writing these
// values back does not touch it.
void read_zero_rpm(adlx::ManualFanTuning* fan, Werte& werte) {
    if (!says_yes(fan, &adlx::ManualFanTuningVtbl::IsSupportedZeroRPM)) return;
    adlx::Bool on = 0;
    if (succeeded(fan->vtbl->GetZeroRPMState(fan, &on))) werte.zero_rpm = on != 0;
}

// An absent TDC means unsupported or unreadable, which differs from a limit of 0; write_power
// skips it when absent.
void read_tdc(adlx::ManualPowerTuning* power, Werte& werte) {
    if (!says_yes(power, &adlx::ManualPowerTuningVtbl::IsSupportedTDCLimit)) return;
    std::int32_t tdc = 0;
    if (succeeded(power->vtbl->GetTDCLimit(power, &tdc))) werte.tdc = tdc;
}

// ---- writing ----

bool outside(std::int32_t value, const adlx::IntRange& range) {
    // Both ends belong to the range: for 500 to 3000, the values 500 and 3000 pass and 3001 does
    // not.
    return value < range.minValue || value > range.maxValue;
}

// Names the value and its limits, for example "VRAM-Takt 2800 außerhalb 100–2700".
std::string outside_note(std::string_view name, std::int32_t value, const adlx::IntRange& range) {
    return std::string(name) + " " + std::to_string(value) + " außerhalb " + std::to_string(range.minValue) + "–" +
           std::to_string(range.maxValue);
}

Status fail_graphics(ResultCode code) {
    return fail("GPU-Takt/Spannung setzen: ADLX-Fehler " + code_text(code));
}

// Every value is checked before the first one is set, so a bad one leaves
// the clocks and voltage untouched.
Status write_graphics(adlx::ManualGraphicsTuning2* gfx, const Werte& werte) {
    adlx::IntRange min_range{}, max_range{}, voltage_range{};
    // The braces run all three queries before the loop looks at the first code; the loop then
    // reports the first failure in this order.
    for (const ResultCode code :
         {gfx->vtbl->GetGPUMinFrequencyRange(gfx, &min_range), gfx->vtbl->GetGPUMaxFrequencyRange(gfx, &max_range),
          gfx->vtbl->GetGPUVoltageRange(gfx, &voltage_range)}) {
        // Without its range a value cannot be checked, so nothing is set.
        if (!succeeded(code)) return fail_graphics(code);
    }
    // Collected rather than returned one at a time, so a single message names all the values that
    // are out of range.
    std::vector<std::string> notes;
    if (outside(werte.takt_min, min_range)) {
        notes.push_back(outside_note("GPU-Takt min", werte.takt_min, min_range));
    }
    if (outside(werte.takt_max, max_range)) {
        notes.push_back(outside_note("GPU-Takt max", werte.takt_max, max_range));
    }
    if (outside(werte.spannung, voltage_range)) {
        notes.push_back(outside_note("Spannung", werte.spannung, voltage_range));
    }
    if (!notes.empty()) return fail(join(notes, "; "));

    // Max first, so a raised minimum fits under the new maximum.
    ResultCode code = gfx->vtbl->SetGPUMaxFrequency(gfx, werte.takt_max);
    // Each set runs only if the one before succeeded, so `code` ends up holding the first error. A
    // failure here does not undo what was already set.
    if (succeeded(code)) code = gfx->vtbl->SetGPUMinFrequency(gfx, werte.takt_min);
    if (succeeded(code)) code = gfx->vtbl->SetGPUVoltage(gfx, werte.spannung);
    if (!succeeded(code)) return fail_graphics(code);
    // Again: the driver may have clamped the maximum against the old minimum.
    gfx->vtbl->SetGPUMaxFrequency(gfx, werte.takt_max);
    return {};
}

Status write_vram(adlx::ManualVramTuning2* vram, const Werte& werte) {
    adlx::IntRange range{};
    ResultCode code = vram->vtbl->GetMaxVRAMFrequencyRange(vram, &range);
    // If the range query fails, nothing is set and its code reaches the shared error message
    // below. An out-of-range value returns earlier, with its own text.
    if (succeeded(code)) {
        if (outside(werte.vram_max, range)) return fail(outside_note("VRAM-Takt", werte.vram_max, range));
        code = vram->vtbl->SetMaxVRAMFrequency(vram, werte.vram_max);
    }
    if (!succeeded(code)) return fail("VRAM-Takt setzen: ADLX-Fehler " + code_text(code));
    return {};
}

Status write_power(adlx::ManualPowerTuning* power, const Werte& werte) {
    // The TDC limit is tried even when this call fails, and the message carries both codes: "3/0"
    // means code 3 for the power limit and either success or no call for TDC.
    const ResultCode power_code = power->vtbl->SetPowerLimit(power, werte.leistung);
    ResultCode tdc_code = adlx::kOk;  // 0 for a call not made
    // A TDC in the values is passed over without an error when the GPU does not support one.
    if (werte.tdc && says_yes(power, &adlx::ManualPowerTuningVtbl::IsSupportedTDCLimit)) {
        tdc_code = power->vtbl->SetTDCLimit(power, *werte.tdc);
    }
    if (succeeded(power_code) && succeeded(tdc_code)) return {};
    return fail("Leistungsgrenze setzen: ADLX-Fehler " + code_text(power_code) + "/" + code_text(tdc_code));
}

Status fail_fan_curve(ResultCode code, std::int32_t point) {
    return fail("Lüfterkurve setzen: ADLX-Fehler " + code_text(code) + " (Punkt " + std::to_string(point) + ")");
}

// Edits the states of the driver's list in place; nothing takes effect until write_fan hands the
// list back. The list must have as many states as `curve` has points, which write_fan checks
// first.
Status fill_fan_curve(adlx::ManualFanTuningStateList* list, const std::vector<FanPoint>& curve) {
    for (std::uint32_t index = 0; index < curve.size(); ++index) {
        // A point left unchanged would send a curve nobody asked for.
        const auto point = static_cast<std::int32_t>(index);
        AdlxRef<adlx::ManualFanTuningState> state;
        ResultCode code = list->vtbl->At_ManualFanTuningStateList(list, index, state.put());
        // The point number in the message counts from 0.
        if (!succeeded(code) || !state) return fail_fan_curve(code, point);
        code = state->vtbl->SetTemperature(state.get(), curve[index].temperature_c);
        if (succeeded(code)) code = state->vtbl->SetFanSpeed(state.get(), curve[index].speed_percent);
        if (!succeeded(code)) return fail_fan_curve(code, point);
    }
    return {};
}

Status write_fan(adlx::ManualFanTuning* fan, const Werte& werte) {
    // An empty curve leaves the fan as it is, and its Zero-RPM setting too.
    if (werte.luefter.empty()) return {};
    AdlxRef<adlx::ManualFanTuningStateList> list;
    // The current list serves as the template: its states are overwritten and the same list is
    // sent back.
    ResultCode code = fan->vtbl->GetFanTuningStates(fan, list.put());
    if (!succeeded(code) || !list) return fail("Lüfterkurve lesen: ADLX-Fehler " + code_text(code));
    const std::uint32_t size = list->vtbl->Size(list.get());
    // The curve has to fill the list exactly. With fewer points some states would keep their old
    // values; with more, the surplus would have no state to go to.
    if (size != werte.luefter.size()) {
        return fail("Lüfterkurve hat " + std::to_string(size) + " Punkte, Profil " +
                    std::to_string(werte.luefter.size()));
    }
    if (Status filled = fill_fan_curve(list.get(), werte.luefter); !filled) return filled;
    // Stays at -1 unless the check names a bad point, so the curve is set only when the call
    // succeeds and the index is still -1.
    std::int32_t error_index = -1;
    code = fan->vtbl->IsValidFanTuningStates(fan, list.get(), &error_index);
    if (succeeded(code) && error_index == -1) code = fan->vtbl->SetFanTuningStates(fan, list.get());
    if (!succeeded(code) || error_index != -1) return fail_fan_curve(code, error_index);
    // Comes after the curve has been accepted, so a rejected curve leaves Zero RPM unchanged.
    if (werte.zero_rpm && says_yes(fan, &adlx::ManualFanTuningVtbl::IsSupportedZeroRPM)) {
        fan->vtbl->SetZeroRPMState(fan, *werte.zero_rpm ? 1 : 0);
    }
    return {};
}

}  // namespace

// All four interfaces must be available, or no values are returned, even if some were already
// read.
Result<Werte> read_werte(const AdlxLibrary& adlx, const AdlxGpu& gpu) {
    Werte werte;
    const auto gfx = graphics_tuning(adlx, gpu);
    if (!gfx) return fail(gfx.error());
    (*gfx)->vtbl->GetGPUMinFrequency(gfx->get(), &werte.takt_min);
    (*gfx)->vtbl->GetGPUMaxFrequency(gfx->get(), &werte.takt_max);
    (*gfx)->vtbl->GetGPUVoltage(gfx->get(), &werte.spannung);

    const auto vram = vram_tuning(adlx, gpu);
    if (!vram) return fail(vram.error());
    (*vram)->vtbl->GetMaxVRAMFrequency(vram->get(), &werte.vram_max);

    const auto power = power_tuning(adlx, gpu);
    if (!power) return fail(power.error());
    (*power)->vtbl->GetPowerLimit(power->get(), &werte.leistung);
    read_tdc(power->get(), werte);

    const auto fan = fan_tuning(adlx, gpu);
    if (!fan) return fail(fan.error());
    read_fan_curve(fan->get(), werte);
    read_zero_rpm(fan->get(), werte);
    return werte;
}

// Each interface is fetched just before its step. A missing fan interface is therefore noticed
// only after clocks, VRAM and power have been written.
Status write_werte(const AdlxLibrary& adlx, const AdlxGpu& gpu, const Werte& werte) {
    const auto gfx = graphics_tuning(adlx, gpu);
    if (!gfx) return fail(gfx.error());
    if (Status written = write_graphics(gfx->get(), werte); !written) return written;

    const auto vram = vram_tuning(adlx, gpu);
    if (!vram) return fail(vram.error());
    if (Status written = write_vram(vram->get(), werte); !written) return written;

    const auto power = power_tuning(adlx, gpu);
    if (!power) return fail(power.error());
    if (Status written = write_power(power->get(), werte); !written) return written;

    const auto fan = fan_tuning(adlx, gpu);
    if (!fan) return fail(fan.error());
    return write_fan(fan->get(), werte);
}

FactoryState factory_state(const AdlxLibrary& adlx, const AdlxGpu& gpu) {
    adlx::GpuTuningServices* services = adlx.tuning.get();
    adlx::Bool at_factory = 0;
    // A failed call must not look like a changed card, so it has a state of its own.
    if (!succeeded(services->vtbl->IsAtFactory(services, gpu.gpu.get(), &at_factory))) {
        return FactoryState::Unknown;
    }
    return at_factory != 0 ? FactoryState::AtFactory : FactoryState::Changed;
}

FactoryState factory_state(const GpuCard& card) {
    // The shared pointer is held until the function returns, so `gpu`, which points into this
    // library object, stays valid even if the cache is reloaded meanwhile.
    const std::shared_ptr<const AdlxLibrary> adlx = cached_adlx();
    if (!adlx) return FactoryState::Unknown;
    const AdlxGpu* gpu = find_adlx_gpu(*adlx, card);
    return gpu != nullptr ? factory_state(*adlx, *gpu) : FactoryState::Unknown;
}

}  // namespace tw
