/*
 * Builds an AdlLibrary in two stages: it finds and runs the driver's create call, which fills in
 * the context, then looks up the remaining entry points by export name. The first required export
 * that is missing ends the attempt with a message naming it, so a successful result has all entry
 * points set except possibly pmlog_data_get.
 */
#include "adl/adl_connect.h"

#include <string>

namespace tw {
namespace {

template <class Fn>
bool resolve(const SymbolLookup& library, const char* name, Fn& out) {
    // The cast is unchecked: Fn comes from the type of `out`, so that field's declared signature
    // must match the named export.
    out = reinterpret_cast<Fn>((library)(name));
    return out != nullptr;
}

std::string missing_function(const char* name) {
    return std::string("Treiber zu alt: Funktion ") + name + " fehlt";
}

}  // namespace

Result<AdlLibrary> connect_adl(const SymbolLookup* library, AdlMemory memory) {
    if (library == nullptr) {
        return fail(
            "AMD-Treiber nicht gefunden (atiadlxx.dll fehlt) – ist ein AMD-Grafiktreiber "
            "installiert?");
    }
    adl::MainControlCreateFn create = nullptr;
    if (!resolve(*library, "ADL2_Main_Control_Create", create)) {
        return fail(missing_function("ADL2_Main_Control_Create"));
    }
    AdlLibrary adl;
    adl.release_memory = memory.release;
    // The driver keeps this allocator for its lists, so the release function stored in the table
    // must belong to the same heap.
    const int code = create(memory.allocate, 1, &adl.context);
    if (code != adl::kAdlOk) {
        return fail("AMD-Treiber antwortet nicht (ADL-Start Fehler " + std::to_string(code) + ")");
    }
    if (!resolve(*library, "ADL2_Overdrive8_Init_SettingX2_Get", adl.init_setting_x2_get)) {
        return fail(missing_function("ADL2_Overdrive8_Init_SettingX2_Get"));
    }
    if (!resolve(*library, "ADL2_Overdrive8_Current_SettingX2_Get", adl.current_setting_x2_get)) {
        return fail(missing_function("ADL2_Overdrive8_Current_SettingX2_Get"));
    }
    if (!resolve(*library, "ADL2_Overdrive8_Setting_Set", adl.setting_set)) {
        return fail(missing_function("ADL2_Overdrive8_Setting_Set"));
    }
    // The result is ignored on purpose: when the export is missing the pointer stays null, and
    // callers must test it first.
    resolve(*library, "ADL2_New_QueryPMLogData_Get", adl.pmlog_data_get);  // optional
    if (!resolve(*library, "ADL2_Overdrive_Caps", adl.overdrive_caps)) {
        return fail(missing_function("ADL2_Overdrive_Caps"));
    }
    if (!resolve(*library, "ADL2_Adapter_NumberOfAdapters_Get", adl.number_of_adapters_get)) {
        return fail(missing_function("ADL2_Adapter_NumberOfAdapters_Get"));
    }
    if (!resolve(*library, "ADL2_Adapter_AdapterInfo_Get", adl.adapter_info_get)) {
        return fail(missing_function("ADL2_Adapter_AdapterInfo_Get"));
    }
    return adl;
}

}  // namespace tw
