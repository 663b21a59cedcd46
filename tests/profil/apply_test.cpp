// Applying profiles end to end in-process: settings store, profile folder,
// the product's binding and the simulated driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/log.h"
#include "profil/assignment.h"
#include "profil/compare_apply.h"
#include "profil/profile_guard.h"
#include "support/sim_driver.h"

namespace tw {
namespace {

using ::testing::HasSubstr;

// Both hooks answer nullopt, so the apply_all tests turn on the assignments, the profile files and
// the simulated driver alone.
struct NoGuard : ProfileGuard {
    std::optional<std::string> held_back(const GpuCard&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> loaded(const GpuCard&, const std::string&, const Result<ProfileComparison>&) override {
        return std::nullopt;
    }
};

class ApplyTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the environment variable already points into the
    // temporary folder when the profiles are placed. The driver must be connected before its cards
    // can be listed; the tests then pick cards by position in cards_.
    void SetUp() override {
        ASSERT_TRUE(testing::place_test_profiles({"leise.xml", "zu-hoch.xml"}));
        adl_ = *driver_.connect();
        cards_ = *list_cards(adl_, {});
    }

    void assign(std::size_t card, const std::string& file) { ASSERT_TRUE(set_assignment(cards_[card], file)); }

    // Reads the simulator's own record through the driver's path, so a test can tell what reached
    // the driver, whatever the report says. Refused calls are in it too.
    std::vector<adl_sim::RecordedWrite> writes() const { return *adl_sim::recorded_writes(driver_.path()); }

    // Order matters: env_ is initialised from root_.path(), so root_ must come first. Destruction
    // runs backwards, so adl_ goes before driver_, and env_ before the folder it names.
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::SimulatedDriver driver_{testing::load_test_json("e2e/daten/karten.json")};
    AdlLibrary adl_;
    std::vector<GpuCard> cards_;
    NoGuard guard_;
};

// The profile asks for 2603 MHz and the driver keeps 2605. The write holds the unrounded 2603, so
// the rounding is the driver's, and the report names just the one value that came back changed.
TEST_F(ApplyTest, LoadsAllValuesInOneCallAndReportsRounding) {
    const ApplyReport report = apply(adl_, cards_[0], "leise.xml");
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.text, "leise.xml geladen, Treiber rundet: GPU-Takt max 2603→2605");
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0].adapter_index, cards_[0].adapter_index);
    EXPECT_EQ(writes()[0].entries,
              (std::vector<adl_sim::WrittenEntry>{
                  {0, 2603, false}, {1, 500, false}, {8, 2400, false}, {9, -5, false}, {15, 0, false}}));
}

// All or nothing: 105 °C lies above the limit of 100, so the valid values of the same file must
// not be written either.
TEST_F(ApplyTest, OneValueOutsideTheLimitsLeavesTheWholeCardUntouched) {
    const auto before = adl_sim::current_values(driver_.path(), 0);
    const ApplyReport report = apply(adl_, cards_[0], "zu-hoch.xml");
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.text, "nicht gesetzt – Lüfter P3 Temp = 105 °C liegt außerhalb der Treiber-Grenze 25–100");
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(adl_sim::current_values(driver_.path(), 0), before);
}

TEST_F(ApplyTest, ErrorsOfProfileAndCardComeBackAsText) {
    EXPECT_THAT(apply(adl_, cards_[0], "fehlt.xml").text, HasSubstr("Datei nicht lesbar: "));
    EXPECT_EQ(apply(adl_, cards_[1], "leise.xml").text, "Karte unterstützt kein Overdrive 8 (Version 7)");
    EXPECT_EQ(apply(adl_, cards_[2], "leise.xml").text,
              "nicht gesetzt – Profil ist für eine andere Karte (Datei DevID 744C, Karte 73BF)");
    EXPECT_EQ(apply_card(adl_, cards_[3], cards_).text, "Kein Profil zugeordnet");
    // Set up last, so that none of the errors above can come from the refusing driver. This time
    // the profile passes the checks and the driver's own code -8 ends up in the text.
    driver_.change([](auto& s) { s["fail"] = {{"ADL2_Overdrive8_Setting_Set", -8}}; });
    EXPECT_EQ(apply(adl_, cards_[0], "leise.xml").text, "Treiber lehnt ab (Fehler -8)");
    EXPECT_EQ(writes().size(), 1u);  // the refused call, and nothing else
}

TEST_F(ApplyTest, ApplyAllReportsEveryAssignedCardAndLogsIt) {
    assign(0, "leise.xml");
    assign(3, "zu-hoch.xml");
    const ApplyAllResult result = apply_all(0, driver_.waiting(), guard_, Loading::ByUser);
    EXPECT_FALSE(result.all_ok);
    ASSERT_EQ(result.entries.size(), 4u);
    EXPECT_EQ(result.entries[0].kind, ApplyEntryKind::Loaded);
    EXPECT_EQ(result.entries[1].kind, ApplyEntryKind::NoProfile);
    EXPECT_EQ(result.entries[1].text, "Kein Profil zugeordnet");
    EXPECT_EQ(result.entries[3].kind, ApplyEntryKind::Failed);
    const std::string first =
        "GPU 1 · Bus 3 · PCIe x16 (SUBSYS 0E3A1DA2): OK – leise.xml geladen, Treiber rundet: GPU-Takt max 2603→2605";
    const std::string fourth =
        "GPU 4 · Bus 8 · PCIe x8 (SUBSYS 0E3A1DA2): FEHLER – nicht gesetzt – Lüfter P3 Temp = 105 °C liegt "
        "außerhalb der Treiber-Grenze 25–100";
    // The text for the user separates lines with CR LF, while the log lines below end in a plain
    // line feed and are searched with the two spaces that precede them.
    EXPECT_EQ(result.text, first + "\r\n" + fourth + "\r\n");
    const std::string log = *read_file(log_path());
    EXPECT_THAT(log, HasSubstr("  " + first + "\n"));
    EXPECT_THAT(log, HasSubstr("  " + fourth + "\n"));
}

TEST_F(ApplyTest, ApplyAllWithoutAnyProfileOrDriver) {
    ApplyAllResult result = apply_all(0, driver_.waiting(), guard_, Loading::ByUser);
    EXPECT_TRUE(result.all_ok);
    EXPECT_EQ(result.text, "Keiner Karte ist ein Profil zugeordnet – nichts geladen.");

    // apply_all is not given adl_, so the connection made in SetUp does not hide the library's
    // absence from it.
    driver_.change([](auto& s) { s["library_missing"] = true; });
    result = apply_all(0, driver_.waiting(), guard_, Loading::ByUser);
    EXPECT_FALSE(result.all_ok);
    EXPECT_TRUE(result.entries.empty());
    EXPECT_EQ(result.text,
              "FEHLER: AMD-Treiber nicht gefunden (atiadlxx.dll fehlt) – ist ein AMD-Grafiktreiber installiert?");
    EXPECT_THAT(*read_file(log_path()), HasSubstr("  FEHLER: AMD-Treiber nicht gefunden"));
}

// Cards 0 and 3 share SUBSYS 0E3A1DA2, so the card list passed in decides the lookup: with both
// present each answers to its own key, alone a card may fall back on a key of the same SUBSYS.
TEST_F(ApplyTest, IdenticalCardsKeepTheirOwnKeysAndALoneCardFollowsItsSubsys) {
    assign(3, "zu-hoch.xml");
    SettingsStore store = load_settings();
    EXPECT_EQ(profile_of_card(cards_[3], cards_, store), "zu-hoch.xml");
    EXPECT_EQ(profile_of_card(cards_[0], cards_, store), std::nullopt);  // its twin has a profile, it has none
    // With the twin gone, the remaining card takes the first key of its SUBSYS.
    const std::vector<GpuCard> alone{cards_[0]};
    EXPECT_EQ(profile_of_card(cards_[0], alone, store), "zu-hoch.xml");
    assign(0, "leise.xml");
    // Loaded again because the store above was read before this assignment. With a key of its own,
    // card 0 no longer takes its twin's.
    store = load_settings();
    EXPECT_EQ(profile_of_card(cards_[0], alone, store), "leise.xml");
}

TEST_F(ApplyTest, AssignFileChecksTheCardAndCopiesOnce) {
    const std::string source = join_path(root_.path(), "Export.XML");
    ASSERT_TRUE(copy_file(profile_path("leise.xml"), source));
    const auto assigned = assign_file(cards_[0], source);
    ASSERT_TRUE(assigned);
    EXPECT_EQ(assigned->file_name, "Export.XML");
    EXPECT_TRUE(assigned->hints.empty());
    EXPECT_EQ(load_settings().get(card_key(cards_[0])), "Export.XML");
    EXPECT_EQ(list_profile_folder(), (std::vector<std::string>{"Export.XML", "leise.xml", "zu-hoch.xml"}));
    // Assigning the stored copy itself copies nothing onto itself.
    EXPECT_TRUE(assign_file(cards_[0], profile_path("Export.XML")));
    EXPECT_EQ(*read_file(profile_path("Export.XML")), *read_file(source));

    const auto other_model = assign_file(cards_[2], source);
    EXPECT_EQ(other_model.error(),
              "Diese Datei ist für eine andere Karte (Datei DevID 744C, Karte DevID 73BF). Nicht übernommen.");
    EXPECT_FALSE(load_settings().get(card_key(cards_[2])).has_value());

    // A differing revision is milder than a differing device: the file is accepted and the
    // difference comes back as a hint.
    GpuCard other_revision = cards_[0];
    other_revision.rev = "C1";
    EXPECT_EQ(assign_file(other_revision, source)->hints,
              std::vector<std::string>{"RevID weicht ab (Datei C8, Karte C1)"});

    const auto broken = assign_file(cards_[0], join_path(root_.path(), "fehlt.xml"));
    EXPECT_THAT(broken.error(), HasSubstr("Datei nicht lesbar: "));
}

TEST_F(ApplyTest, CommandLineAssignmentPicksTheOneCard) {
    const std::string source = profile_path("leise.xml");
    // Two cards carry this SUBSYS, so none is chosen. The argument is echoed as typed, which is
    // why SUBSYS stands twice in the text.
    EXPECT_EQ(assign_from_command_line(cards_, "SUBSYS_0E3A1DA2", source).text,
              "FEHLER: mehrere Karten mit SUBSYS SUBSYS_0E3A1DA2 – bitte im Fenster zuordnen\n");
    // The prefix counts in upper case only: with subsys_ in front no card is found, while the bare
    // lower-case 0e3a1458 in the next call finds one and gets as far as the device check.
    EXPECT_EQ(assign_from_command_line(cards_, "subsys_0e3a1458", source).text,
              "FEHLER: keine Karte mit SUBSYS subsys_0e3a1458\n");
    EXPECT_EQ(assign_from_command_line(cards_, "0e3a1458", source).text,
              "FEHLER: Diese Datei ist für eine andere Karte (Datei DevID 744C, Karte DevID 73BF). Nicht "
              "übernommen.\n");
    const std::vector<GpuCard> one{cards_[0]};
    // Repeated prefixes are stripped and the hex digits match in either case; the one-card list
    // makes the SUBSYS unique.
    const auto done = assign_from_command_line(one, "SUBSYS_SUBSYS_0e3a1da2", source);
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.text, "Zugeordnet: SUBSYS 0E3A1DA2 → leise.xml \n");
    EXPECT_EQ(assign_from_command_line(fail("Keine AMD-Grafikkarte gefunden"), "1", source).text,
              "FEHLER: Keine AMD-Grafikkarte gefunden\n");
}

}  // namespace
}  // namespace tw
