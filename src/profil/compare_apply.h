#pragma once
// Whether a card gets its profile and what is written: every value is checked
// against the driver's limits first, and one bad value refuses the whole card.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adl/gpu_cards.h"
#include "adl/tuning.h"
#include "profil/adrenalin_profile.h"

namespace tw {

enum class RowStatus { Equal = 0, Different = 1, OutOfRange = 2, Unsupported = 3, Disabled = 4 };

std::string_view status_text(RowStatus status);

struct ComparisonRow {
    bool current_known = false;
    std::int32_t current = 0;
    std::string label;
    std::string unit;
    unsigned od8_index = 0;
    bool limits_known = false;
    std::int32_t feature = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t default_value = 0;
    std::int32_t profile_value = 0;
    bool settable = false;
    RowStatus status = RowStatus::Unsupported;
};

struct ProfileComparison {
    std::string profile_file;
    std::vector<ComparisonRow> rows;
    std::vector<std::string> errors;  // reasons the card must not be set
    std::vector<std::string> hints;
};

// The decision itself, from a read profile and the card's limits and values.
ProfileComparison compare_profile(const AdrenalinProfile& profile, const CardTuning& tuning, const GpuCard& card,
                                  const std::string& profile_file);

Result<ProfileComparison> compare(const AdlLibrary& adl, const GpuCard& card, const std::string& profile_file);
// With the profile assigned to the card; "Kein Profil zugeordnet" without one.
Result<ProfileComparison> compare_card(const AdlLibrary& adl, const GpuCard& card,
                                       const std::vector<GpuCard>& all_cards);

struct ApplyReport {
    bool ok = false;
    std::string text;
};

ApplyReport apply(const AdlLibrary& adl, const GpuCard& card, const std::string& profile_file);
ApplyReport apply_card(const AdlLibrary& adl, const GpuCard& card, const std::vector<GpuCard>& all_cards);

enum class ApplyEntryKind { Loaded = 2, Failed = 3, NoProfile = 4 };

struct ApplyAllEntry {
    ApplyEntryKind kind;
    std::string text;
};

struct ApplyAllResult {
    std::vector<ApplyAllEntry> entries;
    bool all_ok = false;
    std::string text;
};

class ProfileGuard;

// "--anwenden" is the user's own load; "--start" loads automatically and
// leaves out what the guard holds back.
enum class Loading { ByUser, Automatic };

ApplyAllResult apply_all(int wait_seconds, const DriverWaiting& driver, ProfileGuard& guard, Loading loading);

// "{card label} (SUBSYS {subsys}): OK – …" or "…: FEHLER – …"
std::string outcome_text(const ApplyReport& report);

// The per-card comparison block, lines ending in "\r\n".
std::string comparison_report(const ProfileComparison& comparison);

}  // namespace tw
