/*
 * Asks powercfg about power plans and pulls GUIDs and numbers out of its German or English text
 * output. The queries go through run_powercfg, which turns a failed start or a nonzero exit code
 * into an error and otherwise hands on valid UTF-8. The parsers work on text alone and keep
 * nothing between calls. GUIDs leave here in lower case, the form kCpuSettings uses, so the two
 * can be matched directly.
 */
#include "energie/power_plan.h"

#include <array>
#include <charconv>

#include "base/text.h"
#include "energie/cpu_profile.h"

namespace tw {
namespace {

constexpr std::size_t kGuidLength = 36;

bool is_guid_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        if (text.find(part) != std::string_view::npos) return true;
    }
    return false;
}

// from_chars takes no "0x" prefix in base 16, so it is cut off first. The rest must be hex digits
// to the end: "0x00000064" gives 100, while an empty text, a trailing character or more than 32
// bits gives nothing.
std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool is_guid(std::string_view text) {
    if (text.size() != kGuidLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        // Rejects a missing dash as well as a stray one; the four places split the text into
        // 8-4-4-4-12 digits.
        if (dash_place != (text[i] == '-') || !is_guid_character(text[i])) return false;
    }
    return true;
}

std::optional<std::string> find_guid(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (!is_guid_character(text[at])) {
            ++at;
            continue;
        }
        // Takes the longest run before testing it, so a GUID glued to more hex digits is not cut
        // out of them. Ordinary words yield short runs such as "e", which fail on length.
        std::size_t end = at;
        while (end < text.size() && is_guid_character(text[end])) ++end;
        if (const std::string_view run = text.substr(at, end - at); is_guid(run)) return ascii_lower(run);
        at = end;
    }
    return std::nullopt;
}

Result<std::string> run_powercfg(const SystemTools& tools, const std::vector<std::string>& args) {
    const auto run = tools.run("powercfg", args);
    if (!run) return fail("powercfg nicht startbar: " + run.error());
    if (run->exit_code != 0) {
        // Both streams go into the message, so the reason shows whichever one carried it.
        const std::string output = to_valid_utf8(run->output + run->error_output);
        return fail("powercfg " + join(args, " ") + ": " + std::string(trim(output)));
    }
    return to_valid_utf8(run->output);
}

std::optional<std::string> parse_active_scheme(std::string_view output) {
    for (std::string_view line : split_lines(output)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (auto guid = find_guid(line.substr(colon + 1))) return guid;
    }
    return std::nullopt;
}

Result<std::string> active_scheme(const SystemTools& tools) {
    const auto output = run_powercfg(tools, {"/getactivescheme"});
    if (output) {
        if (auto guid = parse_active_scheme(*output)) return *guid;
    }
    return fail("Aktiver Energieplan nicht lesbar");
}

std::optional<std::string> active_overlay(const SystemTools& tools) {
    const auto output = run_powercfg(tools, {"/getactiveoverlayscheme"});
    if (!output) return std::nullopt;
    return find_guid(*output);
}

bool scheme_exists(const SystemTools& tools, std::string_view guid) {
    const auto output = run_powercfg(tools, {"/list"});
    // A failed "/list" also counts as "does not exist".
    return output && ascii_lower(*output).find(ascii_lower(guid)) != std::string::npos;
}

// Walks the lines with one piece of memory: the GUID of the setting last announced, to which a
// following AC line belongs. DC lines match neither test and are skipped.
ProcessorValues parse_processor_values(std::string_view qh_output) {
    ProcessorValues values;
    std::optional<std::string> setting;
    for (std::string_view raw : split_lines(qh_output)) {
        const std::string line = ascii_lower(trim(raw));
        // Plan, subgroup and alias lines mention "guid" too. An alias line without a GUID would
        // otherwise wipe the remembered setting before its value arrives.
        if (line.find("guid") != std::string::npos &&
            !contains_any(line, {"alias", "schema", "scheme", "untergruppe", "subgroup"})) {
            setting = find_guid(line);
            continue;
        }
        if (!contains_any(line, {"wechselstromeinstellung", "ac power setting"})) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || !setting) continue;
        // powercfg prints the value in hex: "0x0000000a" is stored as 10. An unreadable value
        // leaves the setting out of the map.
        if (const auto value = parse_hex_u32(trim(std::string_view(line).substr(colon + 1)))) {
            values[*setting] = *value;
        }
    }
    return values;
}

Result<ProcessorValues> read_processor_values(const SystemTools& tools, const std::string& scheme) {
    const auto output = run_powercfg(tools, {"/qh", scheme, std::string(kProcessorSubgroup)});
    if (!output) return fail(output.error());
    return parse_processor_values(*output);
}

}  // namespace tw
