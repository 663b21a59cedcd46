/*
 * Remembers per card what the card held right after the last write of a profile, and uses it to
 * judge later comparisons. A row that differs from the profile is counted only if it also differs
 * from what the driver kept. remember() fills the entry from the read-back, written_for() finds it
 * again while file and values still match, and off_write() is the one test behind both the count
 * and the change texts.
 */
#include "profil/written_profiles.h"

#include <algorithm>

#include "profil/assignment.h"

namespace tw {

WrittenProfiles::Values WrittenProfiles::wanted_values(const ProfileComparison& comparison) {
    Values values;
    for (const ComparisonRow& row : comparison.rows) {
        // Rows keep their order, and the order counts when two such lists are compared later.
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
        // A value that could not be read stays out of the map, so off_write() later counts a
        // differing row for it.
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

const WrittenProfiles::Written* WrittenProfiles::written_for(const GpuCard& card,
                                                             const ProfileComparison& comparison) const {
    const auto found = by_card_.find(card_key(card));
    // A file edited under the same name has other wanted values, so the old answer no longer
    // excuses a difference.
    if (found == by_card_.end() || found->second.profile_file != comparison.profile_file ||
        found->second.wanted != wanted_values(comparison)) {
        return nullptr;
    }
    return &found->second;
}

bool WrittenProfiles::off_write(const ComparisonRow& row, const Written* written) {
    if (!row.settable || row.status != RowStatus::Different) return false;
    if (written == nullptr || !row.current_known) return true;
    const auto kept = written->kept.find(row.od8_index);
    // With 2603 in the profile and 2605 kept after the write, a current 2605 is in force, while
    // 2700 is off.
    return kept == written->kept.end() || kept->second != row.current;
}

std::size_t WrittenProfiles::values_not_in_force(const GpuCard& card, const ProfileComparison& comparison) const {
    const Written* written = written_for(card, comparison);
    return static_cast<std::size_t>(
        std::ranges::count_if(comparison.rows, [&](const ComparisonRow& row) { return off_write(row, written); }));
}

std::vector<std::string> WrittenProfiles::changes_since_write(const GpuCard& card,
                                                              const ProfileComparison& comparison) const {
    std::vector<std::string> changes;
    const Written* written = written_for(card, comparison);
    if (written == nullptr) return changes;
    for (const ComparisonRow& row : comparison.rows) {
        if (!off_write(row, written) || !row.current_known) continue;
        const auto kept = written->kept.find(row.od8_index);
        // Without a kept value the read-back could not tell it, and the profile's own value is
        // given as the starting point.
        const std::int32_t before = kept != written->kept.end() ? kept->second : row.profile_value;
        changes.push_back(row.label + " " + std::to_string(before) + "→" + std::to_string(row.current));
    }
    return changes;
}

}  // namespace tw
