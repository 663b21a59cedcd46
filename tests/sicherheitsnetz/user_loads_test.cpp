// A held-back profile as the user's own commands meet it: "--anwenden"
// writes it and notes the lock, "--start" leaves it out, "--freigeben"
// chooses its card as "--zuordnen" does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/log.h"
#include "base/system.h"
#include "profil/assignment.h"
#include "profil/compare_apply.h"
#include "sicherheitsnetz/safety_net_file.h"
#include "support/held_back_profile.h"
#include "support/sim_driver.h"

namespace tw {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The tests judge a load in three ways: by the text it returns, by the writes the simulated driver
// recorded, and by the stored safety net.
class UserLoadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::place_test_profiles({"leise.xml"}));
        adl_ = *driver_.connect();
        cards_ = *list_cards(adl_, {});
        // Only cards_[0] is assigned, which is why a load by the user ends in exactly one recorded
        // write.
        ASSERT_TRUE(set_assignment(cards_[0], "leise.xml"));
    }

    // An ASSERT in here leaves only this helper, not the test that called it. The lock covers the
    // same card and profile that SetUp assigned.
    void lock_first_card() {
        ASSERT_TRUE(
            testing::hold_back_after_two_crashes(cards_[0], "leise.xml", compare(adl_, cards_[0], "leise.xml")));
    }
    std::size_t writes() const { return adl_sim::recorded_writes(driver_.path())->size(); }

    testing::TestFolder root_;
    // Reads root_.path() while being built, so it has to stay declared after root_: members are
    // initialised in declaration order.
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::SimulatedDriver driver_{testing::load_test_json("e2e/daten/karten.json")};
    AdlLibrary adl_;
    std::vector<GpuCard> cards_;
    SafetyNetGuard guard_;
};

// Both loads share guard_ and driver_ and differ only in the Loading value. writes() adds up over
// the whole test, so the 0 has to be checked before the user's load makes it 1.
TEST_F(UserLoadsTest, TheUsersLoadWritesAndNotesTheLockTheStartLeavesItOut) {
    lock_first_card();
    const std::string head = "GPU 1 · Bus 3 · PCIe x16 (SUBSYS 0E3A1DA2): ";

    const ApplyAllResult at_logon = apply_all(0, driver_.waiting(), guard_, Loading::Automatic);
    EXPECT_FALSE(at_logon.all_ok);
    EXPECT_EQ(at_logon.text, head +
                                 "nicht geladen – leise.xml wird nach 2 Treiber-Abstürzen nicht automatisch "
                                 "geladen (Fenster: „Wieder freigeben“)\r\n");
    EXPECT_EQ(writes(), 0u);

    const ApplyAllResult by_user = apply_all(0, driver_.waiting(), guard_, Loading::ByUser);
    EXPECT_TRUE(by_user.all_ok);
    // Rounding is reported but is no failure: 2603 becomes 2605 and all_ok stays true.
    EXPECT_EQ(by_user.text, head +
                                "OK – leise.xml geladen, Treiber rundet: GPU-Takt max 2603→2605\r\n"
                                "    Hinweis: leise.xml bleibt für das automatische Laden gesperrt (freigeben im "
                                "Fenster oder mit --freigeben 0E3A1DA2)\r\n");
    EXPECT_EQ(writes(), 1u);
    // A new probation, and the word of the lock stays out of the log.
    EXPECT_TRUE(load_safety_net().cards.at(card_key(cards_[0])).probation);
    EXPECT_THAT(*read_file(log_path()), Not(HasSubstr("gesperrt")));
}

TEST_F(UserLoadsTest, ReleaseFromTheCommandLine) {
    // Cards 1 and 2 share their SUBSYS: the window decides there.
    EXPECT_EQ(release_from_command_line(cards_, "0E3A1DA2").text,
              "FEHLER: mehrere Karten mit SUBSYS 0E3A1DA2 – bitte im Fenster freigeben\n");
    EXPECT_EQ(release_from_command_line(cards_, "").text,
              "FEHLER: SUBSYS fehlt (--freigeben <SUBSYS>, siehe --lesen)\n");
    EXPECT_EQ(release_from_command_line(fail("Treiber weg"), "0E3A1DA2").text, "FEHLER: Treiber weg\n");

    // With one card the SUBSYS is unique. The first call must come before lock_first_card(), as it
    // expects nothing to release. Lower case and the SUBSYS_ prefix are both accepted and reported
    // as 0E3A1DA2.
    const std::vector<GpuCard> one_card = {cards_[0]};
    EXPECT_EQ(release_from_command_line(one_card, "0e3a1da2").text,
              "SUBSYS 0E3A1DA2: kein Profil gesperrt – nichts zu tun\n");
    lock_first_card();
    const CommandLineRelease released = release_from_command_line(one_card, "SUBSYS_0E3A1DA2");
    EXPECT_TRUE(released.ok);
    EXPECT_EQ(released.text,
              "Freigegeben: SUBSYS 0E3A1DA2 – leise.xml wird wieder automatisch geladen (der Tray beim nächsten "
              "Durchgang)\n");
    // The release has to show twice: guard_ gives no reason any more, and the card's entry is gone
    // from the stored file.
    EXPECT_EQ(guard_.held_back(cards_[0], "leise.xml"), std::nullopt);
    EXPECT_FALSE(load_safety_net().cards.contains(card_key(cards_[0])));
}

}  // namespace
}  // namespace tw
