/*
 * Renames one export of an already loaded DLL in memory, walking from the DOS header through the
 * PE headers to the export name table, whose entries are offsets from the module base.
 */
#include "adl_sim/export_table_win.h"

#include <cstring>

namespace tw::adl_sim {

void hide_export(HMODULE module, const std::string& name) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        char* exported = reinterpret_cast<char*>(base + names[i]);
        if (name != exported) continue;
        char* last = exported + std::strlen(exported) - 1;
        DWORD old_protection = 0;
        // Export names normally sit in read-only pages, so the write would fault without this; the
        // old protection is put back afterwards.
        if (VirtualProtect(last, 1, PAGE_READWRITE, &old_protection)) {
            *last = '#';
            VirtualProtect(last, 1, old_protection, &old_protection);
        }
    }
}

}  // namespace tw::adl_sim
