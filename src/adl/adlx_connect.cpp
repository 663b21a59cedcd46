/*
 * Starts ADLX through a function that looks symbols up by name and turns its GPU list into plain
 * records that hold their own references. connect_adlx runs the steps in a fixed order, because
 * each needs the one before: resolve the entry points, start the system object, fetch the tuning
 * services, then read the list. A step that fails ends the connection with an error text, while a
 * single unreadable GPU is only left out. find_adlx_gpu later joins these records to cards by PCI
 * slot.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "adl/adlx_library.h"
#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

constexpr std::size_t kMaxAdlxTextBytes = 512;

template <class Fn>
bool resolve(const SymbolLookup& library, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(library(name));
    return out != nullptr;
}

// Written for the debug lines, where a null out value has to show: the do loop runs at least once,
// so null gives "0x0", and 26 gives "0x1a".
std::string pointer_text(const void* pointer) {
    constexpr char kDigits[] = "0123456789abcdef";
    auto value = reinterpret_cast<std::uintptr_t>(pointer);
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return "0x" + digits;
}

Result<adlx::System*> start_system(adlx::QueryFullVersionFn query_full_version, adlx::InitializeFn initialize) {
    // ADLX accepts the version of the library itself, whatever SDK we
    // were written against.
    std::uint64_t version = 0;
    adlx::ResultCode code = query_full_version(&version);
    adlx::System* system = nullptr;
    if (adlx::succeeded(code)) code = initialize(version, &system);
    // A null system counts as a failure even with a successful code, so the message can carry a
    // code that is no error.
    if (!adlx::succeeded(code) || system == nullptr) {
        return fail("ADLX startet nicht (Fehler " + std::to_string(code) + ")");
    }
    return system;
}

// Takes over the caller's reference to `gpu`; the caller must not release it afterwards.
AdlxGpu describe_gpu(adlx::Gpu* gpu) {
    // A getter that fails leaves its field empty; the GPU is still usable.
    AdlxGpu entry;
    const char* text = nullptr;
    gpu->vtbl->Name(gpu, &text);
    entry.name = adlx_text(text);
    // Cleared before the next getter: if that one fails without writing, the old pointer would
    // otherwise put the name into the PNP field.
    text = nullptr;
    gpu->vtbl->PNPString(gpu, &text);
    entry.pnp = adlx_text(text);
    text = nullptr;
    gpu->vtbl->SubSystemId(gpu, &text);
    entry.subsys = adlx_text(text);
    gpu->vtbl->UniqueId(gpu, &entry.unique_id);
    entry.gpu = AdlxRef<adlx::Gpu>(gpu);
    return entry;
}

std::vector<AdlxGpu> list_gpus(adlx::GpuList* list, const AdlxPrint& debug_print) {
    std::vector<AdlxGpu> gpus;
    const std::uint32_t size = list->vtbl->Size(list);
    if (debug_print) debug_print("ADLX Listengroesse " + std::to_string(size) + "\n");
    // Skipped entries close up, so a position in the result need not be the ADLX index: if index 1
    // of three fails, index 2 lands at position 1.
    for (std::uint32_t index = 0; index < size; ++index) {
        adlx::Gpu* gpu = nullptr;
        const adlx::ResultCode code = list->vtbl->At_GPUList(list, index, &gpu);
        if (debug_print) {
            debug_print("At(" + std::to_string(index) + ") -> " + std::to_string(code) + " " + pointer_text(gpu) +
                        "\n");
        }
        // On failure the out value is no reference of ours, whatever it holds.
        if (adlx::succeeded(code) && gpu != nullptr) gpus.push_back(describe_gpu(gpu));
    }
    return gpus;
}

}  // namespace

std::string adlx_text(const char* text) {
    if (text == nullptr) return {};
    // The limit is tested before the byte is read, so a text without a NUL is read for 512 bytes
    // and no further.
    std::size_t length = 0;
    while (length < kMaxAdlxTextBytes && text[length] != '\0') ++length;
    return to_valid_utf8(std::string_view(text, length));
}

Result<AdlxLibrary> connect_adlx(const SymbolLookup* library, const AdlxPrint& debug_print) {
    if (library == nullptr) return fail("ADLX nicht gefunden (amdadlx64.dll fehlt)");
    adlx::QueryFullVersionFn query_full_version = nullptr;
    adlx::InitializeFn initialize = nullptr;
    if (!resolve(*library, adlx::kQueryFullVersionName, query_full_version) ||
        !resolve(*library, adlx::kInitializeName, initialize)) {
        return fail("ADLX-Funktionen fehlen");
    }
    const Result<adlx::System*> system = start_system(query_full_version, initialize);
    if (!system) return fail(system.error());

    AdlxLibrary adlx;
    adlx.system = *system;
    adlx::ResultCode code = adlx.system->vtbl->GetGPUTuningServices(adlx.system, adlx.tuning.put());
    if (!adlx::succeeded(code) || !adlx.tuning) {
        return fail("ADLX-Tuning-Dienst fehlt (Fehler " + std::to_string(code) + ")");
    }
    // Needed only while the GPUs are read; it is released on return, and the entries keep
    // references of their own.
    AdlxRef<adlx::GpuList> list;
    code = adlx.system->vtbl->GetGPUs(adlx.system, list.put());
    if (!adlx::succeeded(code) || !list) {
        return fail("ADLX-Kartenliste fehlt (Fehler " + std::to_string(code) + ")");
    }
    const AdlxPrint none;
    // Only the presence of the variable counts, not its content.
    const bool debug = environment_variable("ADLX_DEBUG").has_value();
    adlx.gpus = list_gpus(list.get(), debug ? debug_print : none);
    return adlx;
}

std::string adlx_slot(std::string_view pnp) {
    // For "A\B\C\D" the separators are at 1, 3 and 5, which gives "C"; without the third one the
    // rest of the text is the slot.
    const std::size_t first = pnp.find('\\');
    if (first == std::string_view::npos) return {};
    const std::size_t second = pnp.find('\\', first + 1);
    if (second == std::string_view::npos) return {};
    const std::size_t third = pnp.find('\\', second + 1);
    return std::string(
        pnp.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1));
}

// The result points into `adlx.gpus` and is valid only as long as that vector lives unchanged.
const AdlxGpu* find_adlx_gpu(const AdlxLibrary& adlx, const GpuCard& card) {
    // An empty slot identifies nothing: it would match any PNP without one.
    if (card.slot.empty()) return nullptr;
    for (const AdlxGpu& gpu : adlx.gpus) {
        if (equals_ignoring_ascii_case(adlx_slot(gpu.pnp), card.slot)) return &gpu;
    }
    return nullptr;
}

}  // namespace tw
