/*
 * Builds three kinds of file content from a generation number and reads that number back out of a
 * file's bytes. The builders use nothing but the number and constants, so the writer process and
 * the test checking its file arrive at the same text independently. Each reader looks at a single
 * marker and returns nullopt when it is missing. A number found therefore does not prove the file
 * whole; that takes the caller's comparison with the full text for that number.
 */
#include "base/crash_content.h"

#include "base/settings_store.h"
#include "base/text.h"
#include "profil/adrenalin_profile.h"

namespace tw::crash {
namespace {

// Large enough that a write takes a while, small enough for a thousand kills.
constexpr int kSettingsKeys = 4000;  // about 250 KB
constexpr int kFeatures = 20;
constexpr int kStatesPerFeature = 10;
constexpr int kFillerLines = 20;  // a comment between the FEATUREs; about 70 KB as UTF-16
constexpr std::string_view kGenerationKey = "GENERATION=";

}  // namespace

// Written as the store writes it (header, keys in byte order), but without
// building a map: the writer makes one of these per generation.
std::string settings_text(int generation) {
    const std::string g = std::to_string(generation);
    std::string text(kSettingsHeader);
    text += std::string(kGenerationKey) + g + "\r\n";
    for (int i = 0; i < kSettingsKeys; ++i) {
        // Counting from 100000 keeps each number at six digits (100000 to 103999), so counting
        // order is also byte order; counted from 0, "10" would sort before "9".
        const std::string n = std::to_string(100000 + i);
        text += "SUBSYS_" + n + "|6&1A2B3C4D&0&" + g + "=Profil " + g + " – Karte " + n + ".xml\r\n";
    }
    return text;
}

std::optional<int> settings_generation(std::string_view file_bytes) {
    const std::size_t key = file_bytes.find(kGenerationKey);
    if (key == std::string_view::npos) return std::nullopt;
    const std::size_t start = key + kGenerationKey.size();
    const std::size_t end = file_bytes.find("\r\n", start);
    // Without its line end the number may be cut short: "GENERATION=12" could be the start of 123,
    // so it counts as no generation.
    if (end == std::string_view::npos) return std::nullopt;
    return parse_int32(file_bytes.substr(start, end - start));
}

std::string profile_start() {
    std::string filler = "    <!-- ";
    for (int i = 0; i < kFillerLines; ++i)
        filler += "Zwischentext für einen langen Export, Zeile " + std::to_string(i) + "\r\n";
    filler += " -->\r\n";
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<PROFILE Name=\"Absturz\">\r\n"
        "  <GPU DevID=\"744C\" RevID=\"C8\">\r\n";
    for (int f = 0; f < kFeatures; ++f) {
        text += "    <FEATURE ID=\"" + std::to_string(f) + "\" Enabled=\"true\">\r\n";
        for (int s = 0; s < kStatesPerFeature; ++s) {
            text += "      <STATE ID=\"" + std::to_string(s) + "\" Value=\"0\" Enabled=\"true\"/>\r\n";
        }
        text += "    </FEATURE>\r\n" + filler;
    }
    text += "  </GPU>\r\n</PROFILE>\r\n";
    // The mark FF FE is already UTF-16LE bytes and must stay outside the conversion.
    return "\xFF\xFE" + utf8_to_utf16le(text);
}

std::vector<ProfileValueUpdate> profile_updates(int generation) {
    std::vector<ProfileValueUpdate> updates;
    for (int f = 0; f < kFeatures; ++f) {
        for (int s = 0; s < kStatesPerFeature; ++s) {
            // The offset runs from 0 to 199, below the factor 1000, so values of different
            // generations never meet. Generation 7, feature 3, state 4 gives 7034; feature 0,
            // state 0 gives 7000, which profile_generation divides back to 7. An int holds this up
            // to generation 2147483.
            updates.push_back({f, s, generation * 1000 + f * kStatesPerFeature + s});
        }
    }
    return updates;
}

std::string profile_text(int generation) {
    // The updates name each STATE of the start text, so no earlier value remains. The writer
    // rewrites its own previous file and must still end at this text.
    return rewrite_profile_values(profile_start(), profile_updates(generation)).value();
}

std::optional<int> profile_generation(std::string_view file_bytes) {
    const auto profile = parse_profile(file_bytes);
    if (!profile) return std::nullopt;
    const auto first = find_value(*profile, 0, 0);
    if (!first) return std::nullopt;
    return first->value / 1000;
}

SafetyNet safety_net(int generation) {
    const std::string g = std::to_string(generation);
    SafetyNet net;
    // The marker that safety_net_generation reads back.
    net.tray_since = generation;
    CardNet& card = net.cards["SUBSYS_0E3A1DA2|6&2D6C6E6&0&" + g];
    card.probation =
        Probation{"leise-" + g + ".xml", "f" + g, generation, "2027-01-15 14:00:00", {"GPU-Takt max " + g}};
    card.contents.push_back(
        {"alt-" + g + ".xml", "a" + g, {{1, "2027-01-15 14:02:00"}, {2, "2027-01-15 14:09:00"}}, true, {g}});
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(kKeptRestarts); ++k) {
        net.restarts.push_back({generation * 100 + k,
                                "2027-01-15 14:" + g,
                                k % 2 == 0,
                                "Spiel " + g,
                                {{"SUBSYS_0E3A1DA2|" + g, 1, "leise-" + g + ".xml", true, 3.1}}});
    }
    return net;
}

std::string safety_net_text(int generation) {
    return serialize_safety_net(safety_net(generation));
}

std::optional<int> safety_net_generation(std::string_view file_bytes) {
    const SafetyNet net = parse_safety_net(std::string(file_bytes));
    if (!net.tray_since) return std::nullopt;
    return static_cast<int>(*net.tray_since);
}

}  // namespace tw::crash
