#pragma once
// Reading and switching Windows power plans through powercfg. Nothing here
// needs administrator rights.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/system_tools.h"

namespace tw {

// The first run of hex digits and '-' that has the shape of a GUID, lower case.
std::optional<std::string> find_guid(std::string_view text);
bool is_guid(std::string_view text);

// powercfg with each argument passed as its own; its standard output, or
// "powercfg nicht startbar: …" / "powercfg {args}: {output}".
Result<std::string> run_powercfg(const SystemTools& tools, const std::vector<std::string>& args);

// "/getactivescheme": the GUID after the first ':' of the first line that has one.
std::optional<std::string> parse_active_scheme(std::string_view output);
Result<std::string> active_scheme(const SystemTools& tools);
std::optional<std::string> active_overlay(const SystemTools& tools);
bool scheme_exists(const SystemTools& tools, std::string_view guid);

// setting GUID (lower case) -> AC value, from German or English "/qh" output.
using ProcessorValues = std::map<std::string, std::uint32_t>;
ProcessorValues parse_processor_values(std::string_view qh_output);
Result<ProcessorValues> read_processor_values(const SystemTools& tools, const std::string& scheme);

}  // namespace tw
