#pragma once
// Asked before an automatic write of a profile and told of every write that
// took, so that a profile that keeps crashing the driver can be held back.
#include <optional>
#include <string>

#include "adl/gpu_cards.h"
#include "base/result.h"
#include "profil/compare_apply.h"

namespace tw {

class ProfileGuard {
public:
    virtual ~ProfileGuard() = default;
    // Why this profile must not be loaded onto the card automatically now.
    virtual std::optional<std::string> held_back(const GpuCard& card, const std::string& profile_file) = 0;
    // After a write that took; `read_back` is the card compared with the
    // profile. A note for the user when there is one to give.
    virtual std::optional<std::string> loaded(const GpuCard& card, const std::string& profile_file,
                                              const Result<ProfileComparison>& read_back) = 0;
};

}  // namespace tw
