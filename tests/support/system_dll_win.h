#pragma once
// Loading a DLL from System32 the way the product loads the driver, for the
// tests of the stand-in driver DLLs.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/handle_win.h"
#include "base/wide_win.h"

namespace tw::testing {

inline UniqueModule load_system_dll(const wchar_t* name) {
    return UniqueModule(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

template <class Fn>
Fn dll_function(const UniqueModule& module, const char* name) {
    // Through void*, as FARPROC's own signature is unrelated to the export's.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module.get(), name)));
}

// Lower case, for comparing with the system folder.
inline std::string module_path(const UniqueModule& module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module.get(), path, MAX_PATH);
    std::string text = to_utf8(path);
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace tw::testing
