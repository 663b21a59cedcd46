/*
 * Turns the bytes of an Adrenalin export into an AdrenalinProfile. The decoded text is scanned tag
 * by tag, and a builder adds each GPU, FEATURE or STATE tag to the profile under construction,
 * stopping at the first error. Lookups later search the result by feature and state id.
 */
#include "profil/adrenalin_profile.h"

#include <utility>

#include "base/system.h"
#include "base/text.h"
#include "profil/export_text.h"

namespace tw {
namespace {

bool is_true(std::string_view text) {
    return equals_ignoring_ascii_case(text, "true");
}

// Collects the profile tag by tag; a second GPU element or a broken FEATURE
// or STATE ends the read.
class ProfileBuilder {
public:
    Status add(std::string_view tag) {
        switch (element_of(tag)) {
            case ExportElement::gpu: return add_gpu(tag);
            case ExportElement::feature: return add_feature(tag);
            case ExportElement::state: return add_state(tag);
            // Other elements are skipped without an error, so additional tags in an export do not
            // stop the read.
            case ExportElement::other: break;
        }
        return {};
    }

    // Moves the profile out, which is why it needs an expiring builder: call it once, after the
    // last tag. A GPU element without a DevID counts as no GPU element, which keeps dev_id
    // non-empty in a finished profile.
    Result<AdrenalinProfile> finish() && {
        if (!gpu_seen_ || profile_.dev_id.empty()) {
            return fail("Keine Adrenalin-Tuning-Datei (kein <GPU DevID=…>)");
        }
        return std::move(profile_);
    }

private:
    Status add_gpu(std::string_view tag) {
        // A profile holds a single card identity, so a second GPU element would overwrite the
        // first and mix two cards' features.
        if (gpu_seen_) {
            return fail("Datei enthält mehrere Karten – bitte je Karte einzeln aus Adrenalin exportieren");
        }
        gpu_seen_ = true;
        profile_.dev_id = ascii_upper(attribute_text(tag, kDevIdAttribute).value_or(""));
        profile_.rev_id = ascii_upper(attribute_text(tag, kRevIdAttribute).value_or(""));
        return {};
    }

    Status add_feature(std::string_view tag) {
        const auto id = attribute_number(tag, kIdAttribute);
        if (!id) return fail("FEATURE ohne ID");
        const auto enabled = attribute_text(tag, kEnabledAttribute).value_or("");
        profile_.features.push_back({*id, std::string(enabled), {}});
        return {};
    }

    Status add_state(std::string_view tag) {
        // A STATE belongs to the FEATURE read last, so tag order carries the nesting; before the
        // first FEATURE there is nothing to attach it to.
        if (profile_.features.empty()) return fail("STATE außerhalb von FEATURE");
        const auto id = attribute_number(tag, kIdAttribute);
        if (!id) return fail("STATE ohne ID");
        const auto value = attribute_number(tag, kValueAttribute);
        if (!value) return fail("STATE ohne Value");
        const bool enabled = is_true(attribute_text(tag, kEnabledAttribute).value_or(""));
        profile_.features.back().states.push_back({*id, *value, enabled});
        return {};
    }

    AdrenalinProfile profile_;
    bool gpu_seen_ = false;
};

}  // namespace

Result<AdrenalinProfile> read_profile(const std::string& path) {
    const auto bytes = read_file(path);
    if (!bytes) return fail("Datei nicht lesbar: " + path + bracketed_detail(bytes.error()));
    return parse_profile(*bytes);
}

Result<AdrenalinProfile> parse_profile(std::string_view file_bytes) {
    const std::string text = decode_export(file_bytes);
    ProfileBuilder builder;
    TagScanner tags(text);
    while (const auto tag = tags.next()) {
        if (auto added = builder.add(*tag); !added) return fail(added.error());
    }
    return std::move(builder).finish();
}

std::optional<ProfileValue> find_value(const AdrenalinProfile& profile, int feature_id, int state_id) {
    for (const ProfileFeature& feature : profile.features) {
        if (feature.id != feature_id) continue;
        for (const ProfileState& state : feature.states) {
            // The flag comes from the FEATURE, not from the STATE's own Enabled. If a state id
            // occurs twice, the first one wins.
            if (state.id == state_id) return ProfileValue{state.value, is_true(feature.enabled)};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tw
