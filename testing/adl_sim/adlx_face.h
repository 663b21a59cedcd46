#pragma once
// The simulated driver behind the binary interface of amdadlx64.dll: its
// exports and the objects they hand out, over the same card state as the ADL
// face. Every call re-reads the scenario file (and writes it back after a
// change), checks its arguments like a strict driver and never lets an
// exception escape.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adl/adlx_api.h"

namespace tw::adl_sim {

// The version the simulated library reports: 1.4.0.110.
inline constexpr std::uint64_t kAdlxFullVersion = 0x000100040000006EULL;
inline constexpr const char kAdlxVersionText[] = "1.4.0.110";

// A fresh load of the library: ADLXInitialize starts from now on a system on
// `path`. Until the first load, and for a load without a path, it asks the
// environment when it starts (the DLL's way). Objects of an earlier load keep
// working on their own file.
void load_adlx(std::optional<std::string> path);

// The export of that name, or null when the simulation has none.
void* adlx_function(std::string_view name);

// Objects handed out in this process and not yet released.
int live_adlx_objects();

adlx::ResultCode adlx_query_full_version(std::uint64_t* full_version) noexcept;
adlx::ResultCode adlx_query_version(const char** version) noexcept;
adlx::ResultCode adlx_initialize(std::uint64_t version, adlx::System** system) noexcept;
adlx::ResultCode adlx_initialize_with_incompatible_driver(std::uint64_t version, adlx::System** system) noexcept;
adlx::ResultCode adlx_terminate() noexcept;

}  // namespace tw::adl_sim
