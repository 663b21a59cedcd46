/*
 * Checks the way of settings from text to a key-value map and back, first in memory and then
 * through real files. The parser and the writer are compared on whole maps and whole texts, so a
 * stray key or a changed line break fails too. The typed readers on top of the map turn a value
 * into a temperature or a switch and fall back to a default when it is unusable. The file tests
 * share a fixture that points the data folder into a temporary root through an environment
 * variable.
 */
#include "base/settings_store.h"

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using Map = SettingsStore::Map;

// Each text is parsed with the default comment rule. One invalid UTF-8 byte empties the whole
// result, even though the line before it was good, while a line without = costs only itself.
TEST(SettingsParser, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        Map expected;
    };
    const Case cases[] = {
        {"comment after blanks, even with =", "   ; A=1\r\nB=2\r\n", {{"B", "2"}}},
        {"trimmed key, value keeps further =", "  Schluessel \t=  a = b  \r\n", {{"Schluessel", "a = b"}}},
        {"line starting with = is skipped", "=wert\nA=1\n", {{"A", "1"}}},
        {"later line wins", "A=1\nA=2\n", {{"A", "2"}}},
        {"empty value allowed", "LOG=\n", {{"LOG", ""}}},
        {"line without = skipped", "nur text\nA=1", {{"A", "1"}}},
        {"unicode blanks trimmed", "\u00A0K\u2003=\u3000v\u00A0", {{"K", "v"}}},
        {"carriage return alone is no break", "A=1\rB=2\n", {{"A", "1\rB=2"}}},
        {"invalid UTF-8 gives nothing", "A=1\nB=\xFF\n", {}},
        {"empty file", "", {}},
        {"byte-order mark of an editor is no part of the first key",
         "\xEF\xBB\xBF"
         "SUBSYS_1=a.xml\n",
         {{"SUBSYS_1", "a.xml"}}},
        {"only one mark is skipped",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "A=1",
         {{"\xEF\xBB\xBF"
           "A",
           "1"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_settings(c.text).values(), c.expected) << c.name;
    }
}

// With CommentRule::None a leading semicolon is part of the key, so ;X=1 is kept as an assignment.
TEST(SettingsParser, WindowStateHasNoComments) {
    EXPECT_EQ(parse_key_value_lines(";X=1\nDETAIL_0=1\n", CommentRule::None), (Map{{";X", "1"}, {"DETAIL_0", "1"}}));
}

TEST(SettingsWriter, HeaderThenKeysInByteOrderWithCrLf) {
    // The input has an old comment, a key given twice and keys out of order. Of these the store
    // keeps three assignments, with c.xml as the later value of SUBSYS_2.
    const SettingsStore store = parse_settings("; alt\nSUBSYS_2=b.xml\nLOG=x\nALARM_GPU_GELB=92.5\nSUBSYS_2=c.xml\n");
    EXPECT_EQ(serialize_settings(store),
              "; Taktwerk – Zuordnung Karte (SUBSYS|PCI-Steckplatz) = Profil-Datei im Ordner "
              "Profile\r\n"
              "ALARM_GPU_GELB=92.5\r\nLOG=x\r\nSUBSYS_2=c.xml\r\n");
    // The header starts with a semicolon, so reading the written text back skips it and yields the
    // same map.
    EXPECT_EQ(parse_settings(serialize_settings(store)).values(), store.values());
}

TEST(SettingsKeys, TemperatureWindowAndSwitches) {
    // The accepted range excludes both ends: 150 and -50 give the fallback 95, while 149.9 and
    // -49.5 pass. The number parser accepts inf, so the reader of the setting has to turn it away.
    const std::pair<const char*, double> temperatures[] = {
        {"92,5", 92.5},   {"92.5", 92.5}, {"200", 95}, {"150", 95},   {"-50", 95}, {"-49,5", -49.5},
        {"149.9", 149.9}, {"nan", 95},    {"inf", 95}, {"heiss", 95}, {"", 95},
    };
    for (const auto& [text, expected] : temperatures) {
        SettingsStore store;
        store.set("ALARM_GPU_GELB", text);
        EXPECT_DOUBLE_EQ(temperature_setting_or(store, "ALARM_GPU_GELB", 95), expected) << text;
    }
    // Without a fallback, a missing key is reported as no value.
    EXPECT_EQ(temperature_setting(SettingsStore(), "ALARM_GPU_ROT"), std::nullopt);

    // Monitoring is on unless the value is exactly "0". The values are set directly, past the
    // trimming of the file parser, so " 0" keeps its blank and leaves monitoring on.
    const std::pair<std::optional<const char*>, bool> monitoring[] = {
        {std::nullopt, true}, {"0", false}, {"1", true}, {"nein", true}, {" 0", true}, {"00", true},
    };
    for (const auto& [value, expected] : monitoring) {
        SettingsStore store;
        if (value) store.set("UEBERWACHEN", *value);
        EXPECT_EQ(monitoring_enabled(store), expected) << value.value_or("(fehlt)");
    }
    // Here the default is the reverse: autostart is off unless the value is exactly "1", so "11"
    // does not count.
    const std::pair<std::optional<const char*>, bool> autostart[] = {
        {std::nullopt, false}, {"1", true}, {"0", false}, {"ja", false}, {"11", false},
    };
    for (const auto& [value, expected] : autostart) {
        SettingsStore store;
        if (value) store.set("CPU_AUTOSTART", *value);
        EXPECT_EQ(cpu_autostart_enabled(store), expected) << value.value_or("(fehlt)");
    }
}

TEST(AppPaths, DataFolderRule) {
    const std::string sep(1, kPathSeparator);
    // A given root R wins over A and gets an AppData level of its own. An empty root counts as
    // none, and with neither of them the folder lies below the current one.
    EXPECT_EQ(app_paths::data_folder_for("R", "A"), "R" + sep + "AppData" + sep + "Taktwerk");
    EXPECT_EQ(app_paths::data_folder_for("", "A"), "A" + sep + "Taktwerk");
    EXPECT_EQ(app_paths::data_folder_for(std::nullopt, "A"), "A" + sep + "Taktwerk");
    EXPECT_EQ(app_paths::data_folder_for(std::nullopt, std::nullopt), "." + sep + "Taktwerk");
}

class SettingsFileTest : public ::testing::Test {
protected:
    // The order of the two members matters: env_ takes its value from root_.path(), and members
    // are built in the order of their declaration. They are destroyed in reverse, so the folder
    // outlives the variable.
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
};

TEST_F(SettingsFileTest, SaveCreatesFolderAndLoadReadsItBack) {
    // No folder is created first, so save_settings has to do it. The key with | and colons and the
    // value with backslashes must come back unchanged.
    SettingsStore store;
    store.set("SUBSYS_0E3A1DA2|0000:03:00.0", "profil.xml");
    store.set("LOG", "C:\\Protokolle\\taktwerk.txt");
    ASSERT_TRUE(save_settings(store));
    EXPECT_EQ(app_paths::settings_file(),
              join_path(join_path(join_path(root_.path(), "AppData"), "Taktwerk"), "zuordnung.ini"));
    EXPECT_EQ(load_settings().values(), store.values());
    EXPECT_FALSE(file_exists(app_paths::settings_file() + ".neu"));
}

TEST_F(SettingsFileTest, InvalidFileLoadsEmptyAndIsLeftAlone) {
    ASSERT_TRUE(create_folders(app_paths::data_folder()));
    // The first line is valid on its own, but the bad bytes in the second make the whole file load
    // as empty. Loading must not rewrite the file, which is why its bytes are compared afterwards.
    const std::string broken = "SUBSYS_1=a.xml\n\xFF\xFE kaputt\n";
    ASSERT_TRUE(write_file_atomic(app_paths::settings_file(), broken));
    EXPECT_TRUE(load_settings().values().empty());
    EXPECT_EQ(read_file(app_paths::settings_file()).value(), broken);
}

TEST_F(SettingsFileTest, HandEditedFileWithMarkKeepsItsFirstAssignment) {
    ASSERT_TRUE(create_folders(app_paths::data_folder()));
    // If the mark were kept, it would become part of the first key, and a lookup of SUBSYS_1 would
    // find nothing.
    ASSERT_TRUE(write_file_atomic(app_paths::settings_file(),
                                  "\xEF\xBB\xBF"
                                  "SUBSYS_1=a.xml\r\n"));
    EXPECT_EQ(load_settings().values(), (Map{{"SUBSYS_1", "a.xml"}}));
}

TEST_F(SettingsFileTest, WindowStateWithoutHeader) {
    // The entries are given in reverse order and come out sorted by key, with CR LF but without
    // the comment line that the settings file gets.
    save_window_state({{"LETZTER_MONITOR", "1920x1080@0,0"}, {"DETAIL_0", "1"}});
    EXPECT_EQ(read_file(app_paths::window_state_file()).value(), "DETAIL_0=1\r\nLETZTER_MONITOR=1920x1080@0,0\r\n");
    EXPECT_EQ(load_window_state().at("DETAIL_0"), "1");
}

}  // namespace
}  // namespace tw
