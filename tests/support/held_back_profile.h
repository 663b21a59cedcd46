#pragma once
// A profile held back on a card as the tray leaves it after two crashes soon
// after loading (at 14:00 and 14:07).
#include <gtest/gtest.h>

#include <string>

#include "base/system.h"
#include "profil/assignment.h"
#include "sicherheitsnetz/safety_net_file.h"

namespace tw::testing {

inline ::testing::AssertionResult hold_back_after_two_crashes(const GpuCard& card, const std::string& profile_file,
                                                              const Result<ProfileComparison>& read_back) {
    const Status saved = update_safety_net([&](SafetyNet& net) {
        for (const char* when : {"2027-01-15 14:00:00", "2027-01-15 14:07:00"}) {
            if (!open_probation(net, card, profile_file, read_back, net_time_now())) return false;
            count_failure(net, card_key(card), {unix_time_now(), when});
        }
        return true;
    });
    if (!saved) return ::testing::AssertionFailure() << saved.error();
    if (!load_safety_net().cards.contains(card_key(card))) return ::testing::AssertionFailure() << "nicht gesperrt";
    return ::testing::AssertionSuccess();
}

}  // namespace tw::testing
