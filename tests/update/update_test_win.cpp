// The self-update under Wine: the feed modes of the real Taktwerk.exe, and
// the check and swap against the recording curl stand-in in System32 (Wine
// has no curl.exe of its own), with a newer build, one that ends at once and
// one that never reports.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/system.h"
#include "base/wide_win.h"
#include "e2e/taktwerk_run_win.h"
#include "update/feed.h"
#include "update/update_win.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::testing {
namespace {

using nlohmann::json;

constexpr const char* kVectorSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";

// This key matches the public key built into the program, which --feed-erzeugen requires before it
// prints an entry.
std::string test_key_file() {
    return join_path(join_path(join_path(join_path(TAKTWERK_TEST_DATA, ".."), "testing"), "feed"),
                     "test-feed-schluessel.txt");
}

// The small helper programs lie in the same folder as Taktwerk.exe.
std::string beside_tests(const char* name) {
    return join_path(parent_path(taktwerk_exe()), name);
}

// Both modes print one line and exit with 1 on an error. The key mode prints the public key that
// belongs to the seed in the file.
TEST(FeedModes, KeyFileAndEntry) {
    TaktwerkSandbox sandbox;
    TestFolder folder;
    // Blanks, a tab and line ends around the key are ignored, and so is upper case.
    const std::string vector_key = folder.file("rfc.txt");
    ASSERT_TRUE(
        write_file_flushed(vector_key, " \r\n9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60\t\r\n"));
    const TaktwerkRun key = sandbox.run({"--feed-schluessel", vector_key});
    EXPECT_EQ(key.output, "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a\n");
    EXPECT_EQ(key.exit_code, 0u);

    const TaktwerkRun missing = sandbox.run({"--feed-schluessel", folder.file("fehlt.txt")});
    EXPECT_TRUE(missing.output.starts_with("FEHLER: Schluessel-Datei nicht lesbar: ")) << missing.output;
    EXPECT_EQ(missing.exit_code, 1u);
    // Eight hex digits give 4 bytes instead of 32.
    ASSERT_TRUE(write_file_flushed(folder.file("kurz.txt"), "9d61b19d"));
    const TaktwerkRun short_key = sandbox.run({"--feed-schluessel", folder.file("kurz.txt")});
    EXPECT_EQ(short_key.output, "FEHLER: Schluessel-Datei hat kein 32-Byte-Format\n");
    EXPECT_EQ(short_key.exit_code, 1u);

    const std::string url = "https://" + feed::built_in().server + "/taktwerk/Taktwerk.exe";
    // The key file is left out, so the mode prints its usage line.
    const TaktwerkRun usage = sandbox.run({"--feed-erzeugen", taktwerk_exe(), "1.6.0", url});
    EXPECT_EQ(usage.output, "Aufruf: --feed-erzeugen <exe> <version> <url> <schluessel-datei>\n");
    EXPECT_EQ(usage.exit_code, 1u);

    const TaktwerkRun entry = sandbox.run({"--feed-erzeugen", taktwerk_exe(), "1.6.0", url, test_key_file()});
    ASSERT_EQ(entry.exit_code, 0u) << entry.output;
    const auto parsed = feed::parse_feed(entry.output);
    ASSERT_TRUE(parsed) << parsed.error();
    const std::string program = read_file(taktwerk_exe()).value();
    // With "0.0.0" as the running version, 1.6.0 counts as newer, and the entry has to hold for
    // the real program's bytes.
    EXPECT_TRUE(feed::verify_download(*parsed, program, "0.0.0", feed::built_in()));
    EXPECT_EQ(json::parse(entry.output)["groesse"], program.size());

    // The key is valid but not the built-in one. The entry is refused here, before any client
    // could receive a feed it would reject.
    const TaktwerkRun foreign = sandbox.run({"--feed-erzeugen", taktwerk_exe(), "1.6.0", url, vector_key});
    EXPECT_EQ(foreign.output, "FEHLER: Signatur passt nicht zum eingebauten Schluessel – Feed nicht erzeugt\n");
    EXPECT_EQ(foreign.exit_code, 1u);
}

// The held handle has to keep writers out from the check until the swap, yet let the file be
// renamed.
TEST(UpdateHold, NobodyWritesTheDownloadBetweenCheckAndSwap) {
    TestFolder folder;
    const std::string path = folder.file("Taktwerk.neu.exe");
    ASSERT_TRUE(write_file_flushed(path, "MZ"));
    const auto system = update::windows_update_system(folder.file("Taktwerk.exe"));
    auto held = system->hold(path);
    ASSERT_TRUE(held) << held.error();
    // This open shares reading, writing and deleting, so a sharing violation can come just from
    // the access and sharing of the held handle.
    const auto open_for_writing = [](const std::string& file) {
        return CreateFileW(to_wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    };
    EXPECT_EQ(open_for_writing(path), INVALID_HANDLE_VALUE);
    // The error code has to be read before another Windows call replaces it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ((*held)->read().value_or(""), "MZ");
    // The swap may still rename it into place.
    const std::string placed = folder.file("Taktwerk.exe");
    // A rename needs delete access to the file, so the hold must share deletion while it refuses
    // writing.
    EXPECT_TRUE(MoveFileExW(to_wide(path).c_str(), to_wide(placed).c_str(), MOVEFILE_WRITE_THROUGH));
    // The handle stays with the file through the rename, so writing under the new name becomes
    // possible once it is closed.
    held->reset();
    HANDLE writer = open_for_writing(placed);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

// A copy of the program in its own folder, updated in-process against the
// curl stand-in.
class UpdateSwap : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = program_.file("Taktwerk.exe");
        ASSERT_TRUE(copy_file(taktwerk_exe(), exe_));
        old_bytes_ = read_file(exe_).value();
        ASSERT_TRUE(werkzeug_sim::write_state(curl_state(), {{"urls", json::object()}}));
    }

    std::string curl_state() const { return tools_.file(werkzeug_sim::kCurlFile); }
    std::string download_url() const { return "https://" + feed::built_in().server + "/taktwerk/Taktwerk-1.6.0.exe"; }

    // Serves `build` as version 1.6.0 with an entry made by --feed-erzeugen.
    void serve(const std::string& build, const std::string& version = "1.6.0") {
        const std::string served = tools_.file("neu.exe");
        ASSERT_TRUE(copy_file(build, served));
        const TaktwerkRun entry = sandbox_.run({"--feed-erzeugen", served, version, download_url(), test_key_file()});
        ASSERT_EQ(entry.exit_code, 0u) << entry.output;
        // serve_feed() rewrites the state file, so the state is read again below. A copy taken
        // before this call would drop the feed answer when written back.
        serve_feed({{"text", entry.output}});
        json state = werkzeug_sim::read_state(curl_state()).value();
        state["urls"][download_url()] = {{"datei", served}};
        ASSERT_TRUE(werkzeug_sim::write_state(curl_state(), state));
    }
    // Replaces the feed's answer and leaves the other addresses and the recorded calls as they
    // are.
    void serve_feed(const json& answer) {
        json state = werkzeug_sim::read_state(curl_state()).value();
        state["urls"][feed::feed_url(feed::built_in())] = answer;
        ASSERT_TRUE(werkzeug_sim::write_state(curl_state(), state));
    }

    std::string update() {
        const ScopedEnvironment tools(werkzeug_sim::kFolderVariable, tools_.path());
        const ScopedEnvironment root("TAKTWERK_INSTALL_WURZEL", sandbox_.root());
        const auto system = update::windows_update_system(exe_);
        const auto result = update::check_and_update(*system, feed::built_in());
        return result ? *result : "FEHLER: " + result.error();
    }
    // Counts the calls since SetUp(), over all updates of one test.
    std::size_t transfers() const { return werkzeug_sim::read_state(curl_state()).value()["calls"].size(); }
    std::vector<std::string> program_files() const { return files_in_folder(program_.path()); }

    // The old program alone, byte for byte.
    void expect_old_version_alone() const {
        // Besides the bytes, the folder is compared: a rollback must leave no download, renamed
        // old program or ready file behind.
        EXPECT_EQ(read_file(exe_).value_or(""), old_bytes_);
        EXPECT_EQ(program_files(), std::vector<std::string>{"Taktwerk.exe"});
    }

    TaktwerkSandbox sandbox_;
    TestFolder program_;
    TestFolder tools_;
    std::string exe_;
    std::string old_bytes_;
};

TEST_F(UpdateSwap, ANewerBuildTakesOverAndReportsReady) {
    TestFolder build;
    const std::string newer = build.file("Taktwerk.exe");
    // The length is given because the text begins with a zero byte. Bytes added at the end change
    // size and hash, while Windows still runs the program.
    ASSERT_TRUE(write_file_flushed(newer, old_bytes_ + std::string("\0neu", 4)));
    serve(newer);
    EXPECT_EQ(update(), "Update auf 1.6.0 eingespielt, startet neu");
    EXPECT_EQ(read_file(exe_).value_or(""), read_file(newer).value());
    EXPECT_FALSE(file_exists(program_.file("Taktwerk.neu.exe")));
    EXPECT_FALSE(file_exists(program_.file("Taktwerk.bereit")));
    EXPECT_EQ(transfers(), 2u);

    // The new tray runs and has removed the previous version; end it.
    HWND tray = nullptr;
    // The swap returns once the new version reports ready; its window and its cleanup are waited
    // for here, up to 10 s each.
    EXPECT_TRUE(wait_until([&] { return (tray = FindWindowW(L"TaktwerkTray", nullptr)) != nullptr; }, 10'000));
    EXPECT_TRUE(wait_until([&] { return !file_exists(program_.file("Taktwerk.alt.exe")); }, 10'000));
    if (tray != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(tray, &pid);
        // Opened before the message is posted, so the handle still refers to this process if it
        // ends quickly. Waiting needs no more than SYNCHRONIZE.
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        PostMessageW(tray, WM_APP + 4, 0, 0);
        // Windows does not delete a running program's file, so the process has to be gone before
        // the test folder is removed.
        EXPECT_EQ(WaitForSingleObject(process, 10'000), WAIT_OBJECT_0);
        CloseHandle(process);
    }
}

TEST_F(UpdateSwap, ANewVersionThatEndsAtOnceIsRolledBack) {
    // The helper gets a valid entry as 1.6.0, so it passes the checks and is really swapped in
    // before it fails.
    serve(beside_tests("TestSofortEnde.exe"));
    EXPECT_EQ(update(), "FEHLER: neue Fassung beendet sich sofort (exit code: 3), alte bleibt");
    expect_old_version_alone();
}

TEST_F(UpdateSwap, ANewVersionThatNeverReportsIsRolledBack) {
    // This program starts and gives no ready report, so the test lasts the full 15 s of waiting.
    serve(beside_tests("TestSpiel.exe"));
    EXPECT_EQ(update(), "FEHLER: neue Fassung meldet sich nicht innerhalb von 15 s, alte bleibt");
    expect_old_version_alone();
}

TEST_F(UpdateSwap, RefusalsThroughTheStandIn) {
    // Not newer: nothing downloaded.
    serve(taktwerk_exe(), "1.5.0");
    EXPECT_EQ(update(), "Schon aktuell (1.5.0)");
    // One transfer means that the feed alone was fetched.
    EXPECT_EQ(transfers(), 1u);
    expect_old_version_alone();

    serve_feed({{"exit_code", 22}, {"fehler", "curl: (22) The requested URL returned error: 404"}});
    EXPECT_EQ(update(), "FEHLER: Server-Abruf fehlgeschlagen (curl: (22) The requested URL returned error: 404)");

    // A feed that announces fewer bytes than the server sends: curl stops at the limit.
    serve(taktwerk_exe());
    // Takes the entry just served and lowers its size by one. The announced size becomes curl's
    // limit, so the transfer exceeds it by one byte and fails before the hash or signature is
    // looked at.
    json state = werkzeug_sim::read_state(curl_state()).value();
    std::string feed_text = state["urls"][feed::feed_url(feed::built_in())]["text"];
    json entry = json::parse(feed_text);
    entry["groesse"] = entry["groesse"].get<std::uint64_t>() - 1;
    serve_feed({{"text", entry.dump()}});
    EXPECT_EQ(update(), "FEHLER: Server-Abruf fehlgeschlagen (curl: (63) Maximum file size exceeded)");
    expect_old_version_alone();

    const json calls = werkzeug_sim::read_state(curl_state()).value()["calls"];
    ASSERT_FALSE(calls.empty());
    // The calls of all three updates are in the list; the last one is the failed download.
    const std::vector<std::string> last = calls.back();
    // The full command line as curl receives it: the common options, then the lowered limit, the
    // target file and the address last.
    const std::vector<std::string> expected{"-fsS",
                                            "--proto",
                                            "=https",
                                            "--proto-redir",
                                            "=https",
                                            "--tlsv1.2",
                                            "--max-time",
                                            "300",
                                            "--max-filesize",
                                            std::to_string(entry["groesse"].get<std::uint64_t>()),
                                            "-o",
                                            program_.file("Taktwerk.neu.exe"),
                                            download_url()};
    EXPECT_EQ(last, expected);
}

}  // namespace
}  // namespace tw::testing
