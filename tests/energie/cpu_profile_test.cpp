/*
 * Checks the CPU profile text format in both directions, its storage in the data folder, and the
 * labels its settings are shown with. Two small builders produce text in the writer's own layout,
 * so a test can vary a single alias or value, while hand-written texts cover other layouts.
 * Parsing gives either a profile or one German message, which is compared word for word. The tests
 * that touch the disk point the install root at a test folder before they read or write.
 */
#include "energie/cpu_profile.h"

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/system.h"
#include "support/test_folder.h"

namespace tw {
namespace {

// Follows the writer's layout: two spaces in front, one before the slash, CRLF at the end. The
// value goes in unescaped, so text such as " 5" or "0x10" reaches the parser unchanged.
std::string setting_line(std::string_view alias, std::string_view value) {
    return "  <Einstellung alias=\"" + std::string(alias) + "\" wert=\"" + std::string(value) + "\" />\r\n";
}

// Empty lines give a root element without settings, which parsing rejects with "Keine
// Einstellungen im Profil".
std::string profile_file(const std::string& lines) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CpuProfil version=\"1\">\r\n" + lines + "</CpuProfil>\r\n";
}

TEST(CpuProfileFile, WrittenExactlyWithCrLfInAliasOrder) {
    // SCHEDPOLICY is given first but expected last, so the output order comes from the alias and
    // not from insertion. The value 0 must be written out like the others.
    const CpuProfile profile{{"SCHEDPOLICY", 5}, {"LEISTUNGSMODUS", 2}, {"PERFBOOSTMODE", 0}, {"PERFEPP1", 33}};
    EXPECT_EQ(serialize_cpu_profile(profile),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<CpuProfil version=\"1\">\r\n"
              "  <Einstellung alias=\"LEISTUNGSMODUS\" wert=\"2\" />\r\n"
              "  <Einstellung alias=\"PERFBOOSTMODE\" wert=\"0\" />\r\n"
              "  <Einstellung alias=\"PERFEPP1\" wert=\"33\" />\r\n"
              "  <Einstellung alias=\"SCHEDPOLICY\" wert=\"5\" />\r\n"
              "</CpuProfil>\r\n");
    EXPECT_EQ(parse_cpu_profile(serialize_cpu_profile(profile)), profile);
}

// The reader goes by quoted attributes on a line, not by XML structure. The closing root tag may
// be missing, version 7 is accepted, and the last case takes alias and wert from a line with no
// Einstellung element. The bare word alias inside Kommentar yields nothing.
TEST(CpuProfileFile, ReadingIsTolerantAboutLayout) {
    struct Case {
        const char* name;
        std::string text;
        CpuProfile expected;
    };
    const Case cases[] = {
        {"plain lines, LF only",
         "<CpuProfil>\n<Einstellung alias=\"PERFEPP\" wert=\"40\"/>\n</CpuProfil>",
         {{"PERFEPP", 40}}},
        {"single quotes, value before alias, other lines ignored",
         "<!-- x -->\n<CpuProfil version='7'>\n<Kommentar>alias</Kommentar>\n"
         "<Einstellung wert='3' alias='PERFBOOSTMODE'/>\n",
         {{"PERFBOOSTMODE", 3}}},
        {"a later line replaces an earlier one",
         profile_file(setting_line("PROCTHROTTLEMAX", "80") + setting_line("PROCTHROTTLEMAX", "90")),
         {{"PROCTHROTTLEMAX", 90}}},
        {"leading plus, maximum values",
         profile_file(setting_line("SCHEDPOLICY", "+5") + setting_line("LEISTUNGSMODUS", "2") +
                      setting_line("CPMINCORES1", "100")),
         {{"SCHEDPOLICY", 5}, {"LEISTUNGSMODUS", 2}, {"CPMINCORES1", 100}}},
        {"root anywhere in the text", "xx<CpuProfil\n alias=\"PERFEPP1\" wert=\"0\"", {{"PERFEPP1", 0}}},
    };
    for (const Case& c : cases) {
        const auto profile = parse_cpu_profile(c.text);
        // Stops the test on a failed parse, because the next line dereferences the result.
        ASSERT_TRUE(profile) << c.name << ": " << profile.error();
        EXPECT_EQ(*profile, c.expected) << c.name;
    }
}

TEST(CpuProfileFile, EveryReadingErrorNamesTheProblem) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Limits belong to the alias: 7 is one above the maximum for PERFBOOSTMODE, 3 for
    // LEISTUNGSMODUS. 4294967296 is 2^32 and does not fit 32 bits, so it is reported as no number
    // instead of as too large. An alias without quotes is not recognised, so its line is skipped
    // and the profile counts as empty. Bad values are quoted untrimmed, which keeps the space in "
    // 5" visible.
    const Case cases[] = {
        {"<Profil><Einstellung alias=\"PERFEPP\" wert=\"1\"/></Profil>", "Kein CPU-Profil (Wurzel <CpuProfil> fehlt)"},
        {profile_file(""), "Keine Einstellungen im Profil"},
        {profile_file("  <Einstellung alias=PERFEPP wert=\"1\" />\r\n"), "Keine Einstellungen im Profil"},
        {profile_file("  <Einstellung alias=\"PERFEPP\" />\r\n"), "PERFEPP: Wert fehlt"},
        {profile_file(setting_line("TURBO", "1")), "Unbekannte Einstellung TURBO"},
        {profile_file(setting_line("PERFBOOSTMODE", "7")), "PERFBOOSTMODE: 7 liegt über dem Höchstwert 6"},
        {profile_file(setting_line("LEISTUNGSMODUS", "3")), "LEISTUNGSMODUS: 3 liegt über dem Höchstwert 2"},
        {profile_file(setting_line("SCHEDPOLICY", "6")), "SCHEDPOLICY: 6 liegt über dem Höchstwert 5"},
        {profile_file(setting_line("PROCTHROTTLEMIN1", "101")), "PROCTHROTTLEMIN1: 101 liegt über dem Höchstwert 100"},
        {profile_file(setting_line("PERFEPP", "-1")), "PERFEPP: Wert „-1“ ist keine Zahl"},
        {profile_file(setting_line("PERFEPP", " 5")), "PERFEPP: Wert „ 5“ ist keine Zahl"},
        {profile_file(setting_line("PERFEPP", "")), "PERFEPP: Wert „“ ist keine Zahl"},
        {profile_file(setting_line("PERFEPP", "0x10")), "PERFEPP: Wert „0x10“ ist keine Zahl"},
        {profile_file(setting_line("PERFEPP", "4294967296")), "PERFEPP: Wert „4294967296“ ist keine Zahl"},
        {profile_file(setting_line("PERFEPP", "++1")), "PERFEPP: Wert „++1“ ist keine Zahl"},
        // The first error ends reading.
        {profile_file(setting_line("PERFEPP", "200") + setting_line("FOO", "1")),
         "PERFEPP: 200 liegt über dem Höchstwert 100"},
    };
    for (const Case& c : cases) {
        const auto profile = parse_cpu_profile(c.text);
        ASSERT_FALSE(profile) << c.error;
        EXPECT_EQ(profile.error(), c.error);
    }
}

TEST(CpuProfileFile, ReadAndWriteInTheDataFolder) {
    testing::TestFolder root;
    // root has to be declared first: env takes its path, and destruction in reverse order removes
    // env while the folder object still exists.
    testing::ScopedEnvironment env("TAKTWERK_INSTALL_WURZEL", root.path());
    // A missing file is an error with its own text, not an empty profile.
    EXPECT_EQ(read_cpu_profile().error(), "Kein CPU-Profil (CPU.xml) vorhanden");

    const CpuProfile profile{{"PERFBOOSTMODE", 2}, {"PERFEPP", 25}};
    ASSERT_TRUE(write_cpu_profile(profile));
    EXPECT_EQ(read_file(app_paths::data_file("CPU.xml")).value(), serialize_cpu_profile(profile));
    EXPECT_EQ(read_cpu_profile(), profile);
    EXPECT_FALSE(file_exists(app_paths::data_file("CPU.xml.neu")));
}

TEST(CpuProfileFile, WriteErrorIsReported) {
    testing::TestFolder root;
    testing::ScopedEnvironment env("TAKTWERK_INSTALL_WURZEL", root.path());
    // A file where the data folder should be.
    ASSERT_TRUE(create_folders(root.file("AppData")));
    ASSERT_TRUE(write_file_atomic(app_paths::data_folder(), "kein Ordner"));
    const auto written = write_cpu_profile({{"PERFEPP", 1}});
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("CPU.xml nicht schreibbar: ")) << written.error();
    // The prefix alone is not enough, a reason has to follow it; its wording is left open.
    EXPECT_GT(written.error().size(), std::string("CPU.xml nicht schreibbar: ").size());
}

// On a CPU that is not hybrid the class 0 aliases stand for all cores, so their labels change, and
// the aliases ending in 1 are hidden. Hidden aliases still have a label, the same as on a hybrid
// CPU.
TEST(CpuSettingTable, LabelsAndVisibilityFollowTheCpuKind) {
    struct Case {
        const char* alias;
        const char* hybrid_label;
        const char* plain_label;
        bool visible_on_plain;
    };
    const Case cases[] = {
        {"PERFBOOSTMODE", "Boost-Modus (0–6, laut Windows)", "Boost-Modus (0–6, laut Windows)", true},
        {"PROCTHROTTLEMIN", "Min. Zustand, E-Kerne (Klasse 0) %", "Min. Zustand, alle Kerne %", true},
        {"PROCTHROTTLEMAX", "Max. Zustand, E-Kerne (Klasse 0) %", "Max. Zustand, alle Kerne %", true},
        {"PROCTHROTTLEMIN1", "Min. Zustand, P-Kerne (Klasse 1) %", "Min. Zustand, P-Kerne (Klasse 1) %", false},
        {"PROCTHROTTLEMAX1", "Max. Zustand, P-Kerne (Klasse 1) %", "Max. Zustand, P-Kerne (Klasse 1) %", false},
        {"PERFEPP", "Energie-Vorgabe (EPP), E-Kerne (Klasse 0) %", "Energie-Vorgabe (EPP), alle Kerne %", true},
        {"PERFEPP1", "Energie-Vorgabe (EPP), P-Kerne (Klasse 1) %", "Energie-Vorgabe (EPP), P-Kerne (Klasse 1) %",
         false},
        {"CPMINCORES", "Kerne parken: min. Kerne, E-Kerne (Klasse 0) %", "Kerne parken: min. Kerne, alle Kerne %",
         true},
        {"CPMINCORES1", "Kerne parken: min. Kerne, P-Kerne (Klasse 1) %",
         "Kerne parken: min. Kerne, P-Kerne (Klasse 1) %", false},
        {"SCHEDPOLICY", "Heterogene Planung (0–5, laut Windows)", "Heterogene Planung (0–5, laut Windows)", true},
        {"LEISTUNGSMODUS", "Leistungsmodus (Energieplan-Overlay)", "Leistungsmodus (Energieplan-Overlay)", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cpu_setting_label(c.alias, true), c.hybrid_label) << c.alias;
        EXPECT_EQ(cpu_setting_label(c.alias, false), c.plain_label) << c.alias;
        EXPECT_TRUE(cpu_setting_visible(c.alias, true)) << c.alias;
        EXPECT_EQ(cpu_setting_visible(c.alias, false), c.visible_on_plain) << c.alias;
    }
}

}  // namespace
}  // namespace tw
