#pragma once
// Edited values go back into the card's Adrenalin export itself, so the file
// stays the one source of the card's profile and stays importable by
// Adrenalin: only the Value attributes of the named STATE elements change.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tw {

// The STATE `state_id` inside the FEATURE `feature_id` gets `value`.
struct ProfileValueUpdate {
    int feature_id = 0;
    int state_id = 0;
    std::int32_t value = 0;

    bool operator==(const ProfileValueUpdate&) const = default;
};

// The new file content: every byte outside the rewritten values stays as it
// was, in the file's own encoding (UTF-16 LE with mark, UTF-8 with or without
// mark). Fails unless every update was written exactly once.
[[nodiscard]] Result<std::string> rewrite_profile_values(std::string_view file_bytes,
                                                         const std::vector<ProfileValueUpdate>& updates);

// Rewrites the export in place through "{path}.neu"; on any error the export
// is left untouched.
[[nodiscard]] Status write_profile_values(const std::string& path, const std::vector<ProfileValueUpdate>& updates);

}  // namespace tw
