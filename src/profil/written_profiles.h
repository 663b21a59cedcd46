#pragma once
// What the driver made of a profile on its last write to a card. A driver
// keeps some values on its own grid (clocks in 5-MHz steps, for instance):
// the value it keeps for the profile's value is then in force, and writing
// the card again could never change it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "adl/gpu_cards.h"
#include "base/result.h"
#include "profil/compare_apply.h"

namespace tw {

class WrittenProfiles {
public:
    // After a write that took: `read_back` is the card compared with the
    // profile right after it. Without a usable read-back the card is forgotten.
    void remember(const GpuCard& card, const Result<ProfileComparison>& read_back);
    void forget(const GpuCard& card);
    // Whether a write of ours took on this card and has not been forgotten.
    bool remembers(const GpuCard& card) const;
    // Forgets every card that is not in the list.
    void keep_listed(const std::vector<GpuCard>& cards);

    // Values set by the profile that the card holds neither as the profile
    // has them nor as the driver answered the last write of this same
    // profile (same file, same values) to this card.
    std::size_t values_not_in_force(const GpuCard& card, const ProfileComparison& comparison) const;
    // What someone else changed since our last write of this same profile to
    // this card: "GPU-Takt max 2605→2700" per value; empty when the card holds
    // what the driver made of that write, or when we wrote something else.
    std::vector<std::string> changes_since_write(const GpuCard& card, const ProfileComparison& comparison) const;

private:
    // The profile's settable values by OD8 index: what identifies its content.
    using Values = std::vector<std::pair<unsigned, std::int32_t>>;

    struct Written {
        std::string profile_file;
        Values wanted;
        std::map<unsigned, std::int32_t> kept;  // what the card held after the write
    };
    // The last write to the card when it was this same profile (file, values).
    const Written* written_for(const GpuCard& card, const ProfileComparison& comparison) const;
    // A value set by the profile that the card holds neither as the profile
    // has it nor as the driver answered `written` (which may be none).
    static bool off_write(const ComparisonRow& row, const Written* written);

    static Values wanted_values(const ProfileComparison& comparison);

    std::map<std::string, Written> by_card_;  // by card_key
};

}  // namespace tw
