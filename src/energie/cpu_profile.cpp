/*
 * Reads and writes the CPU profile file and answers questions about single settings from the
 * tables in the header. Reading works line by line on attributes instead of using an XML parser,
 * so alias and value must stand on the same line, as the serializer writes them. Each value is
 * checked against its setting's maximum, and the first bad line rejects the whole profile, so
 * callers do not receive a partial one.
 */
#include "energie/cpu_profile.h"

#include <charconv>

#include "base/app_paths.h"
#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

constexpr std::string_view kFileName = "CPU.xml";

// The quoted text after `name=` and a quote character; the quote ends at the
// same character or at the end of the line.
std::optional<std::string_view> attribute(std::string_view line, std::string_view name) {
    const std::string key = std::string(name) + "=";
    for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
        const std::size_t quote = at + key.size();
        // A match without a quote character behind it is not the attribute; the search goes on one
        // character further.
        if (quote >= line.size() || (line[quote] != '"' && line[quote] != '\'')) continue;
        const std::string_view rest = line.substr(quote + 1);
        // Without a closing quote find returns npos, and substr then takes the rest of the line.
        return rest.substr(0, rest.find(line[quote]));
    }
    return std::nullopt;
}

std::optional<std::uint32_t> maximum_of(std::string_view alias) {
    if (alias == kPerformanceModeAlias) return kPerformanceModeMax;
    if (const CpuSettingDef* def = find_cpu_setting(alias)) return def->max;
    return std::nullopt;
}

// Checks presence, alias, number and range in this order, and changes the profile only when all
// four hold. A repeated alias overwrites the earlier value.
Status read_setting_line(std::string_view alias, std::string_view line, CpuProfile& profile) {
    const auto value_text = attribute(line, "wert");
    if (!value_text) return fail(std::string(alias) + ": Wert fehlt");
    const auto max = maximum_of(alias);
    if (!max) return fail("Unbekannte Einstellung " + std::string(alias));
    const auto value = parse_u32_decimal(*value_text);
    if (!value) return fail(std::string(alias) + ": Wert „" + std::string(*value_text) + "“ ist keine Zahl");
    if (*value > *max) {
        return fail(std::string(alias) + ": " + std::to_string(*value) + " liegt über dem Höchstwert " +
                    std::to_string(*max));
    }
    profile[std::string(alias)] = *value;
    return {};
}

}  // namespace

// Accepts one leading plus sign and otherwise digits only: "+15" gives 15, while "", "-1", "15 "
// and "4294967296", one above the 32-bit range, give nothing.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint32_t value = 0;  // from_chars takes neither sign nor blanks for unsigned
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

const CpuSettingDef* find_cpu_setting(std::string_view alias) {
    for (const CpuSettingDef& def : kCpuSettings) {
        if (def.alias == alias) return &def;
    }
    // The pointer refers to an entry of the table itself, so callers neither own nor free it.
    return nullptr;
}

// Without P and E cores a setting may have a label of its own; one without such a row falls back
// to the general label, and an unknown alias gives an empty text.
std::string_view cpu_setting_label(std::string_view alias, bool hybrid) {
    if (alias == kPerformanceModeAlias) return kPerformanceModeLabel;
    if (!hybrid) {
        for (const NonHybridLabel& row : kNonHybridLabels) {
            if (row.alias == alias) return row.label;
        }
    }
    const CpuSettingDef* def = find_cpu_setting(alias);
    return def ? def->label : std::string_view();
}

// Hides only class-one settings on CPUs that are not hybrid. Aliases outside the table, such as
// the performance mode, stay visible.
bool cpu_setting_visible(std::string_view alias, bool hybrid) {
    const CpuSettingDef* def = find_cpu_setting(alias);
    return hybrid || def == nullptr || !def->class_one;
}

Result<CpuProfile> parse_cpu_profile(std::string_view text) {
    if (text.find("<CpuProfil") == std::string_view::npos) {
        return fail("Kein CPU-Profil (Wurzel <CpuProfil> fehlt)");
    }
    CpuProfile profile;
    for (std::string_view line : split_lines(text)) {
        const auto alias = attribute(line, "alias");
        // Lines without an alias, such as the XML header and the root element, are passed over.
        if (!alias) continue;
        if (auto read = read_setting_line(*alias, line, profile); !read) return fail(read.error());
    }
    if (profile.empty()) return fail("Keine Einstellungen im Profil");
    return profile;
}

std::string serialize_cpu_profile(const CpuProfile& profile) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CpuProfil version=\"1\">\r\n";
    for (const auto& [alias, value] : profile) {
        text += "  <Einstellung alias=\"" + alias + "\" wert=\"" + std::to_string(value) + "\" />\r\n";
    }
    return text + "</CpuProfil>\r\n";
}

Result<CpuProfile> read_cpu_profile() {
    const auto text = read_file(app_paths::data_file(std::string(kFileName)));
    if (!text) return fail("Kein CPU-Profil (CPU.xml) vorhanden");
    return parse_cpu_profile(*text);
}

Status write_cpu_profile(const CpuProfile& profile) {
    Status written = create_folders(app_paths::data_folder());
    // Writing is tried only once the folder exists; either failure ends up in the same message
    // below.
    if (written)
        written = write_file_atomic(app_paths::data_file(std::string(kFileName)), serialize_cpu_profile(profile));
    if (!written) return fail("CPU.xml nicht schreibbar: " + written.error());
    return {};
}

}  // namespace tw
