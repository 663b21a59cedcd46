#pragma once
// The simulated driver's file time (count_file_time_in) as a named counter
// per process and DLL, so a measuring program can take it out of what it
// measures for a process that uses the stand-ins.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace tw::adl_sim {

inline std::wstring file_time_name(DWORD process_id, const wchar_t* dll) {
    return L"Local\\TaktwerkAttrappenDateizeit-" + std::to_wstring(process_id) + L"-" + dll;
}

// In DllMain: the counter of this process and DLL, kept until the process ends.
void publish_file_time(const wchar_t* dll);

// Nanoseconds the DLL of that process has spent on its scenario file; 0
// when it does not run there.
std::uint64_t published_file_time(DWORD process_id, const wchar_t* dll);

}  // namespace tw::adl_sim
