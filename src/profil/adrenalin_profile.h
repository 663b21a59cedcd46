#pragma once
// Adrenalin tuning exports, read as the driver software wrote them: the card
// identity of the GPU element and the FEATURE/STATE values in file order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tw {

struct ProfileState {
    int id = 0;
    std::int32_t value = 0;
    bool enabled = false;  // Enabled="true", ASCII case ignored

    bool operator==(const ProfileState&) const = default;
};

struct ProfileFeature {
    int id = 0;
    std::string enabled;  // the Enabled attribute as written; empty when absent
    std::vector<ProfileState> states;

    bool operator==(const ProfileFeature&) const = default;
};

struct AdrenalinProfile {
    std::string dev_id;  // ASCII upper case, never empty
    std::string rev_id;  // ASCII upper case, empty when absent
    std::vector<ProfileFeature> features;

    bool operator==(const AdrenalinProfile&) const = default;
};

// UTF-16 LE with byte-order mark, UTF-8 with or without mark. Errors are the
// German texts shown to the user; no partial profile is ever returned.
[[nodiscard]] Result<AdrenalinProfile> read_profile(const std::string& path);
[[nodiscard]] Result<AdrenalinProfile> parse_profile(std::string_view file_bytes);

struct ProfileValue {
    std::int32_t value = 0;
    bool feature_enabled = false;  // its FEATURE's Enabled is "true", ASCII case ignored

    bool operator==(const ProfileValue&) const = default;
};

// Only the first FEATURE with `feature_id` counts: when it lacks the STATE,
// there is no value even if a later FEATURE with that id has one.
std::optional<ProfileValue> find_value(const AdrenalinProfile& profile, int feature_id, int state_id);

}  // namespace tw
