/*
 * Checks how the command line turns into a LaunchOptions value and what is decided from it.
 * scan_arguments hands log paths to a callback and settles on one mode; supports_json and
 * attaches_console then judge the result. The tables show that an unknown option, or --log, --pos
 * or --zuordnen without its values, becomes the mode itself. Two further tests cover the
 * recognition of setup file names and the column layout of the help text.
 */
#include "programm/launch_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tw {
namespace {

// One command line with the options it must give. Members after mode have defaults, so a row names
// just what differs from a plain scan; stored_logs lists the paths the callback must receive, in
// order.
struct ScanCase {
    const char* name;
    std::vector<std::string> args;
    std::string mode;
    bool still = false;
    std::optional<WindowPosition> pos;
    std::optional<Assignment> assign;
    std::vector<std::string> stored_logs;
};

TEST(ArgumentScan, Rules) {
    // Values are taken before they are looked at as options: --log --lesen stores the path --lesen
    // and leaves the mode empty, and --dpi swallows a following --lesen too. --bild depends on
    // what follows its path: with more arguments the scan goes on to --lesen, with the path at the
    // end the mode is --bild.
    const ScanCase cases[] = {
        {"nothing", {}, ""},
        {"last mode wins", {"--lesen", "--vergleich"}, "--vergleich"},
        {"flags never become the mode", {"--still", "--anwenden", "--einst", "--nach-update"}, "--anwenden", true},
        {"unknown option is the mode", {"--irgendwas"}, "--irgendwas"},
        {"values and short arguments ignored", {"abc", "-", "", "x", "--lesen", "7"}, "--lesen"},
        {"--log stores at once", {"--log", "C:\\p.txt", "--lesen"}, "--lesen", false, {}, {}, {"C:\\p.txt"}},
        {"--log as last argument is the mode", {"--log"}, "--log"},
        {"--log value starting with -- is a value", {"--log", "--lesen"}, "", false, {}, {}, {"--lesen"}},
        {"--pos with a bad value counts 0", {"--pos", "10", "abc"}, "", false, WindowPosition{10, 0}},
        {"--pos signs", {"--pos", "+5", "-7"}, "", false, WindowPosition{5, -7}},
        {"--pos out of range counts 0", {"--pos", "99999999999", "1"}, "", false, WindowPosition{0, 1}},
        {"--pos with one value is the mode", {"--pos", "1"}, "--pos"},
        {"later --zuordnen replaces",
         {"--zuordnen", "A", "a.xml", "--zuordnen", "B", "b.xml"},
         "",
         false,
         {},
         Assignment{"B", "b.xml"}},
        {"--zuordnen then mode",
         {"--zuordnen", "SUBSYS_1", "x.xml", "--lesen"},
         "--lesen",
         false,
         {},
         Assignment{"SUBSYS_1", "x.xml"}},
        {"--zuordnen short is the mode", {"--zuordnen", "A"}, "--zuordnen"},
        {"--dpi and --groesse skip one", {"--dpi", "--lesen", "--groesse", "800x600"}, ""},
        {"--bild skips its path and goes on", {"--bild", "a.png", "--lesen"}, "--lesen"},
        {"--bild with a path stops the scan", {"--lesen", "--bild", "a.png"}, "--bild"},
        {"--bild alone", {"--bild"}, "--bild"},
        {"bare -- is a mode", {"--"}, "--"},
    };
    for (const ScanCase& c : cases) {
        std::vector<std::string> stored;
        const LaunchOptions options = scan_arguments(c.args, [&](const std::string& path) { stored.push_back(path); });
        EXPECT_EQ(options.mode, c.mode) << c.name;
        EXPECT_EQ(options.still, c.still) << c.name;
        EXPECT_EQ(options.window_pos, c.pos) << c.name;
        EXPECT_EQ(options.assign, c.assign) << c.name;
        EXPECT_EQ(stored, c.stored_logs) << c.name;
        // The arguments are kept whole, including those the scan ignored.
        EXPECT_EQ(options.args, c.args) << c.name;
    }
}

TEST(ArgumentScan, JsonOnlyWithTheFiveReports) {
    struct JsonCase {
        std::vector<std::string> args;
        std::string mode;
        // An assignment stays in the options even when --json is refused, and json stays true
        // then; it is the mode that falls back to --json.
        bool has_assignment = false;
        bool json = true;
    };
    const JsonCase cases[] = {
        {{"--lesen", "--json"}, "--lesen"},
        {{"--json", "--vergleich"}, "--vergleich"},
        {{"--json", "--ueberwachung-lesen"}, "--ueberwachung-lesen"},
        {{"--cpu-lesen", "--json", "--json"}, "--cpu-lesen"},
        {{"--still", "--json", "--smart-lesen"}, "--smart-lesen"},
        {{"--log", "p.txt", "--json", "--lesen"}, "--lesen"},
        // Anything else prints the help text, as an unknown option does.
        {{"--json"}, "--json"},
        {{"--anwenden", "--json"}, "--json"},
        {{"--json", "--cpu-vergleich"}, "--json"},
        {{"--json", "--tray"}, "--json"},
        {{"--json", "--irgendwas"}, "--json"},
        {{"--bild", "a.png", "--json"}, "--json"},
        // The assignment's line would come before the document.
        {{"--zuordnen", "A", "a.xml", "--lesen", "--json"}, "--json", true},
        // A value, not the option.
        {{"--log", "--json", "--lesen"}, "--lesen", false, false},
        {{"--lesen"}, "--lesen", false, false},
    };
    for (const JsonCase& c : cases) {
        const LaunchOptions options = scan_arguments(c.args, [](const std::string&) {});
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(options.mode, c.mode) << name;
        EXPECT_EQ(options.assign.has_value(), c.has_assignment) << name;
        EXPECT_EQ(options.json, c.json) << name;
        // --json as a mode is not a report, so this also checks that supports_json refuses the
        // fallback.
        EXPECT_EQ(supports_json(options.mode), c.mode != "--json") << name;
    }
    // --tray alone attaches no console; with --json the mode falls back to --json, whose help text
    // needs one.
    EXPECT_TRUE(attaches_console(scan_arguments({"--tray", "--json"}, [](const std::string&) {})));
}

TEST(ArgumentScan, ConsoleAttachment) {
    const auto attaches = [](std::vector<std::string> args) {
        return attaches_console(scan_arguments(args, [](const std::string&) {}));
    };
    EXPECT_FALSE(attaches({}));
    EXPECT_TRUE(attaches({"--zuordnen", "A", "a.xml"}));
    EXPECT_TRUE(attaches({"--lesen"}));
    EXPECT_TRUE(attaches({"--irgendwas"}));
    EXPECT_FALSE(attaches({"--tray"}));
    EXPECT_FALSE(attaches({"--start"}));
    EXPECT_FALSE(attaches({"--smart-aufgabe-anlegen", "x"}));
}

TEST(SetupName, AnyCase) {
    EXPECT_TRUE(is_setup_file_name("Taktwerk-Setup.exe"));
    // The hyphen is optional, and upper case matches too.
    EXPECT_TRUE(is_setup_file_name("TAKTWERKSETUP.EXE"));
    EXPECT_FALSE(is_setup_file_name("Taktwerk.exe"));
    EXPECT_FALSE(is_setup_file_name(""));
}

TEST(HelpText, LayoutOfColumns) {
    const std::string text = help_text();
    EXPECT_TRUE(
        text.starts_with("Taktwerk – lädt eigene Adrenalin-Tuning-Profile je AMD-Grafikkarte\n\n"
                         "  Taktwerk.exe                     Fenster: Karten, Werte, Profil wählen, Vergleichen, "
                         "Anwenden, Autostart\n"));
    EXPECT_TRUE(text.ends_with("(mit Einträgen bzw. leer) oder Ansicht Einstellungen\n\n"));
    EXPECT_NE(text.find("\n  --autostart-an | --autostart-aus geplante Aufgabe „Taktwerk“"), std::string::npos);
    EXPECT_NE(text.find("\n  --freigeben <SUBSYS>             nach Treiber-Abstürzen gesperrtes Profil"),
              std::string::npos);
    EXPECT_NE(text.find("\n  --feed-erzeugen <exe> <version> <url> <schlüssel-datei>  version.json"),
              std::string::npos);
    // Every description but those of the two over-long options starts in column 36.
    std::istringstream lines(text);
    std::string line;
    int aligned = 0;
    while (std::getline(lines, line)) {
        if (!line.starts_with("  ") || line.starts_with("  --bild") || line.starts_with("  --feed-erzeugen")) {
            continue;
        }
        // Columns are characters, not bytes: each of the 35 steps passes one character and its
        // continuation bytes (10xxxxxx), so a two-byte ü counts once. byte ends on the first byte
        // of column 36.
        std::size_t byte = 0;
        for (int column = 1; column < 36; ++column) {
            byte += 1;
            while (byte < line.size() && (static_cast<unsigned char>(line[byte]) & 0xC0) == 0x80) ++byte;
        }
        // A blank in column 35 and none in column 36 is what pins the start of the description;
        // either check alone would let it shift.
        EXPECT_EQ(line[byte - 1], ' ') << line;
        EXPECT_NE(line[byte], ' ') << line;
        ++aligned;
    }
    // Also keeps the loop from passing without having examined a line.
    EXPECT_EQ(aligned, 23);  // 20 options plus the two indented --bild lines
    EXPECT_NE(text.find("\n  --json                           mit --lesen, --vergleich, --ueberwachung-lesen, "
                        "--cpu-lesen oder --smart-lesen: ein JSON-Dokument (UTF-8) statt Text\n"),
              std::string::npos);
    EXPECT_EQ(text.find("--adlx"), std::string::npos);
    // --pos is understood by the scan but kept out of the help.
    EXPECT_EQ(text.find("--pos"), std::string::npos);
}

}  // namespace
}  // namespace tw
