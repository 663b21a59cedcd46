// The Adrenalin profile reader over arbitrary file bytes. Beyond "no crash":
// a profile that reads is complete, every value it holds is found where the
// look-up rules say, and the same text gives the same result in all three
// encodings an export can have.
#include <algorithm>
#include <set>
#include <utility>

#include "base/text.h"
#include "fuzz_support.h"
#include "profil/adrenalin_profile.h"
#include "profil/export_text.h"

namespace tw {
namespace {

bool has_lower_ascii(std::string_view text) {
    return text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
}

bool says_true(std::string_view text) {
    return text.size() == 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' && (text[2] | 0x20) == 'u' &&
           (text[3] | 0x20) == 'e';
}

void check_complete(const AdrenalinProfile& profile) {
    FUZZ_CHECK(!profile.dev_id.empty());
    FUZZ_CHECK(!has_lower_ascii(profile.dev_id) && !has_lower_ascii(profile.rev_id));
    FUZZ_CHECK(is_valid_utf8(profile.dev_id) && is_valid_utf8(profile.rev_id));
    for (const ProfileFeature& feature : profile.features) FUZZ_CHECK(is_valid_utf8(feature.enabled));
}

// Each value of the first FEATURE of an id is found (the first STATE of an id
// within it); a later FEATURE with the same id never answers a look-up.
void check_look_ups(const AdrenalinProfile& profile) {
    std::set<int> seen_features;
    for (const ProfileFeature& feature : profile.features) {
        const bool first_of_id = seen_features.insert(feature.id).second;
        std::set<int> seen_states;
        for (const ProfileState& state : feature.states) {
            if (!seen_states.insert(state.id).second) continue;
            const auto found = find_value(profile, feature.id, state.id);
            if (first_of_id) {
                FUZZ_CHECK(found.has_value());
                FUZZ_CHECK(found->value == state.value);
                FUZZ_CHECK(found->feature_enabled == says_true(feature.enabled));
            } else if (found) {
                // answered by the first FEATURE of this id, never by this one
                const auto first = std::find_if(profile.features.begin(), profile.features.end(),
                                                [&](const auto& f) { return f.id == feature.id; });
                FUZZ_CHECK(std::any_of(first->states.begin(), first->states.end(),
                                       [&](const auto& s) { return s.id == state.id && s.value == found->value; }));
            }
        }
    }
}

// The text re-encoded as plain UTF-8, UTF-8 with mark and UTF-16 with mark
// reads exactly as the original bytes did.
void check_encodings(std::string_view file_bytes, const Result<AdrenalinProfile>& original) {
    const std::string text = decode_export(file_bytes);
    FUZZ_CHECK(is_valid_utf8(text));
    const std::string variants[] = {text, "\xEF\xBB\xBF" + text, "\xFF\xFE" + utf8_to_utf16le(text)};
    for (const std::string& variant : variants) {
        const auto again = parse_profile(variant);
        FUZZ_CHECK(again.has_value() == original.has_value());
        if (original) {
            FUZZ_CHECK(*again == *original);
        } else {
            FUZZ_CHECK(again.error() == original.error());
        }
    }
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const std::string_view bytes = fuzz::bytes_of(data, size);
    const auto profile = parse_profile(bytes);
    if (profile) {
        check_complete(*profile);
        check_look_ups(*profile);
    } else {
        FUZZ_CHECK(!profile.error().empty());
    }
    check_encodings(bytes, profile);
    return 0;
}
