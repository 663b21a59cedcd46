/*
 * Builds the console text for the listed GPUs, three lines each: identity, answers about factory
 * state and tuning kinds, and the current values. Questions go straight to the tuning services,
 * values through read_werte; a failure becomes text in its place, so the report goes on.
 */
#include "adl/adlx_reports.h"

#include "adl/adlx_tuning.h"

namespace tw {
namespace {

using SupportQuestion = decltype(&adlx::GpuTuningServicesVtbl::IsSupportedAutoTuning);

// "ja", "nein", or "?" when the call fails.
std::string answer(const AdlxLibrary& adlx, const AdlxGpu& gpu, SupportQuestion question) {
    // `question` picks a function pointer out of the services' vtable, so one helper serves all
    // the calls of this signature.
    adlx::GpuTuningServices* services = adlx.tuning.get();
    adlx::Bool yes = 0;
    if (!adlx::succeeded((services->vtbl->*question)(services, gpu.gpu.get(), &yes))) return "?";
    return yes != 0 ? "ja" : "nein";
}

std::string tuning_line(const AdlxLibrary& adlx, const AdlxGpu& gpu) {
    using Vtbl = adlx::GpuTuningServicesVtbl;
    const auto ask = [&](SupportQuestion question) { return answer(adlx, gpu, question); };
    // Asked in its own statement and so before the others, whose order within one expression C++
    // leaves open.
    const std::string factory = ask(&Vtbl::IsAtFactory);
    return "   Werkseinstellung: " + factory + " · Auto " + ask(&Vtbl::IsSupportedAutoTuning) + " · Preset " +
           ask(&Vtbl::IsSupportedPresetTuning) + " · Takt " + ask(&Vtbl::IsSupportedManualGFXTuning) + " · VRAM " +
           ask(&Vtbl::IsSupportedManualVRAMTuning) + " · Lüfter " + ask(&Vtbl::IsSupportedManualFanTuning) +
           " · Leistung " + ask(&Vtbl::IsSupportedManualPowerTuning) + "\n";
}

}  // namespace

std::string adlx_gpus_report(const AdlxLibrary& adlx) {
    std::string report;
    int number = 0;
    for (const AdlxGpu& gpu : adlx.gpus) {
        report += "ADLX-GPU " + std::to_string(++number) + ": " + gpu.name + " · PNP " + gpu.pnp + " · SUBSYS " +
                  gpu.subsys + " · UniqueId " + std::to_string(gpu.unique_id) + "\n";
        report += tuning_line(adlx, gpu);
        // If an interface is missing, its error text takes the place of the values.
        const Result<Werte> werte = read_werte(adlx, gpu);
        report += "   " + (werte ? werte_text(*werte) : werte.error()) + "\n";
    }
    return report;
}

}  // namespace tw
