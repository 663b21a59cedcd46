#include "profil/written_profiles.h"

#include <algorithm>

#include "profil/assignment.h"

namespace tw {

WrittenProfiles::Values WrittenProfiles::wanted_values(const ProfileComparison& comparison) {
    Values values;
    for (const ComparisonRow& row : comparison.rows) {
        if (row.settable) values.emplace_back(row.od8_index, row.profile_value);
    }
    return values;
}

void WrittenProfiles::remember(const GpuCard& card, const Result<ProfileComparison>& read_back) {
    if (!read_back || !read_back->errors.empty()) {
        forget(card);
        return;
    }
    Written written{read_back->profile_file, wanted_values(*read_back), {}};
    for (const ComparisonRow& row : read_back->rows) {
        if (row.settable && row.current_known) written.kept[row.od8_index] = row.current;
    }
    by_card_[card_key(card)] = std::move(written);
}

void WrittenProfiles::forget(const GpuCard& card) {
    by_card_.erase(card_key(card));
}

bool WrittenProfiles::remembers(const GpuCard& card) const {
    return by_card_.contains(card_key(card));
}

void WrittenProfiles::keep_listed(const std::vector<GpuCard>& cards) {
    std::erase_if(by_card_, [&](const auto& entry) {
        return std::none_of(cards.begin(), cards.end(),
                            [&](const GpuCard& card) { return card_key(card) == entry.first; });
    });
}

std::size_t WrittenProfiles::values_not_in_force(const GpuCard& card, const ProfileComparison& comparison) const {
    const auto found = by_card_.find(card_key(card));
    const Written* written = found != by_card_.end() && found->second.profile_file == comparison.profile_file &&
                                     found->second.wanted == wanted_values(comparison)
                                 ? &found->second
                                 : nullptr;
    const auto kept_by_driver = [&](const ComparisonRow& row) {
        if (written == nullptr || !row.current_known) return false;
        const auto kept = written->kept.find(row.od8_index);
        return kept != written->kept.end() && kept->second == row.current;
    };
    return static_cast<std::size_t>(
        std::count_if(comparison.rows.begin(), comparison.rows.end(), [&](const ComparisonRow& row) {
            return row.settable && row.status == RowStatus::Different && !kept_by_driver(row);
        }));
}

}  // namespace tw
