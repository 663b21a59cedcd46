#pragma once
// Switches that act on a stand-in DLL's export table once it is loaded.
#include <windows.h>

#include <string>

namespace tw::adl_sim {

// GetProcAddress must not find an export the scenario removes, but a DLL's
// exports are fixed at link time. So the name is changed in the loaded image:
// only its last character, which keeps the sorted name table (searched by
// bisection) in order, as long as no two of the DLL's names differ only there.
void hide_export(HMODULE module, const std::string& name);

}  // namespace tw::adl_sim
