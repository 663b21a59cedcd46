// The real Taktwerk.exe under Wine: help text, "--log" and the data folder.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/system.h"
#include "e2e/taktwerk_run_win.h"

namespace tw::testing {
namespace {

std::string golden_help_text() {
    // A missing golden file makes value() throw, which fails the test instead of comparing with
    // empty text.
    return read_file(join_path(join_path(TAKTWERK_TEST_DATA, "programm"), "hilfe.txt")).value();
}

TEST(CommandLine, UnknownOptionsPrintTheHelpTextExactly) {
    TaktwerkSandbox sandbox;
    // Besides an unknown word, the list holds known options with too few arguments: "--log"
    // without a path and "--zuordnen" with one of its two values.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--irgendwas"}, {"--log"}, {"--pos", "1"}, {"--zuordnen", "nur-eins"}, {"--"}}) {
        const TaktwerkRun run = sandbox.run(args);
        EXPECT_EQ(run.exit_code, 0u) << args[0];
        EXPECT_EQ(run.output, golden_help_text()) << args[0];
    }
}

constexpr const char* kHeader =
    "; Taktwerk – Zuordnung Karte (SUBSYS|PCI-Steckplatz) = Profil-Datei im Ordner Profile\r\n";

TEST(CommandLine, LogPathIsStoredUnderTheHeaderInTheInstallRoot) {
    TaktwerkSandbox sandbox;
    // The path is stored although an unknown option follows it. Its dash and umlaut must reach the
    // file unchanged as UTF-8.
    const TaktwerkRun run = sandbox.run({"--log", "D:\\Protokoll – ä.txt", "--irgendwas"});
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.files.at("AppData/Taktwerk/zuordnung.ini"), std::string(kHeader) + "LOG=D:\\Protokoll – ä.txt\r\n");
    // No file with the extra ending may be left beside the finished one.
    EXPECT_EQ(run.files.count("AppData/Taktwerk/zuordnung.ini.neu"), 0u);
}

TEST(CommandLine, LogKeepsOtherSettingsAndReplacesTheOldPath) {
    TaktwerkSandbox sandbox;
    ASSERT_TRUE(create_folders(sandbox.data_folder()));
    // The input is deliberately untidy. Saving replaces the user's comment line with the header,
    // drops the spaces around "=" and turns LF into CRLF, while the order of the entries stays.
    ASSERT_TRUE(write_file_atomic(sandbox.data_file("zuordnung.ini"),
                                  "; eigener Kommentar\nLOG=alt.txt\nSUBSYS_0E3A1DA2|0000:03:00.0 = p.xml\n"));
    const TaktwerkRun run = sandbox.run({"--log", "neu.txt", "--x"});
    EXPECT_EQ(run.files.at("AppData/Taktwerk/zuordnung.ini"),
              std::string(kHeader) + "LOG=neu.txt\r\nSUBSYS_0E3A1DA2|0000:03:00.0=p.xml\r\n");
}

TEST(CommandLine, WithoutInstallRootTheDataFolderIsUnderAppdata) {
    TaktwerkSandbox sandbox;
    const std::string appdata = join_path(sandbox.root(), "Roaming");
    // An empty variable must count like an unset one, so APPDATA decides. The keys of run.files
    // are relative to the sandbox root, hence "Roaming/...".
    const TaktwerkRun run =
        sandbox.run({"--log", "x.txt", "--irgendwas"}, {{"TAKTWERK_INSTALL_WURZEL", ""}, {"APPDATA", appdata}});
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.files.at("Roaming/Taktwerk/zuordnung.ini"), std::string(kHeader) + "LOG=x.txt\r\n");
    EXPECT_EQ(run.files.count("AppData/Taktwerk/zuordnung.ini"), 0u);
}

}  // namespace
}  // namespace tw::testing
