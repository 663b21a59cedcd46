/*
 * Passes a check's outcome between threads under a lock and turns it into what the tray logs,
 * shows and does next.
 */
#include "update/update_mailbox.h"

namespace tw::update {

void UpdateMailbox::put(UpdateOutcome outcome) {
    std::lock_guard guard(lock_);
    slot_ = std::move(outcome);
}

std::optional<UpdateOutcome> UpdateMailbox::take() {
    std::lock_guard guard(lock_);
    // Empties the slot in the same step, so a result is delivered once.
    return std::exchange(slot_, std::nullopt);
}

// Failures and "already current" reach the balloon only after a manual check; an installed update
// is shown for every reason.
UpdateReport report_for(const UpdateOutcome& outcome) {
    const bool manual = outcome.reason == "manuell";
    if (!outcome.result) {
        UpdateReport report{"Update (" + outcome.reason + ") FEHLER: " + outcome.result.error(), std::nullopt, false};
        if (manual) report.balloon = "Update fehlgeschlagen: " + outcome.result.error();
        return report;
    }
    const std::string& text = *outcome.result;
    const bool installed = text.starts_with("Update auf");
    UpdateReport report{"Update (" + outcome.reason + "): " + text, std::nullopt, installed};
    if (manual || installed) report.balloon = text;
    return report;
}

}  // namespace tw::update
