/*
 * Runs the update check against an in-memory system and compares its result text and side effects.
 * A feed signed with a test seed is served by address, the announced program is downloaded into
 * the fake's file map, held, checked for size, hash and signature, and handed to the swap.
 * Counters for transfers, reads and swaps show how far a run got before it stopped. The later
 * tests cover the failure text of a swap, the report shown for a result, and the mailbox and gate.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <map>

#include "base/paths.h"
#include "update/crypto.h"
#include "update/update_mailbox.h"

namespace tw::update {
namespace {

constexpr const char* kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* kOtherSeed = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
const std::string kProgram = "MZ die neue Fassung";
const std::string kDownloadUrl = "https://dl.taktwerk.example/taktwerk/Taktwerk-1.6.0.exe";

// The public key is derived from kSeed, so signatures made with kSeed verify and those made with
// kOtherSeed do not.
feed::FeedSettings test_settings() {
    return {"dl.taktwerk.example", "taktwerk", crypto::SecretSeed::from_key_text(kSeed).value().public_key().value(),
            true};
}

// Signs the message built from the settings, the version and the hash of the bytes. The size and
// the address are not passed in, so cases can change them and keep the same signature.
std::string signature_for(const std::string& version, const std::string& bytes, const char* seed) {
    const auto signature = crypto::SecretSeed::from_key_text(seed).value().sign(
        feed::signed_message(test_settings(), version, crypto::sha256_hex(bytes)));
    return crypto::to_hex(signature->data(), signature->size());
}

// Plain concatenation without JSON escaping: arguments must not contain quotes or backslashes. The
// size is written as a number, the other fields as strings.
std::string feed_json(const std::string& version, const std::string& url, std::uint64_t size, const std::string& sha256,
                      const std::string& signature) {
    return R"({"version":")" + version + R"(","url":")" + url + R"(","groesse":)" + std::to_string(size) +
           R"(,"sha256":")" + sha256 + R"(","signatur":")" + signature + R"("})";
}

// With another seed the signature stays well formed and fails at verification, not at parsing.
std::string good_feed(const std::string& version = "1.6.0", const char* seed = kSeed) {
    return feed_json(version, kDownloadUrl, kProgram.size(), crypto::sha256_hex(kProgram),
                     signature_for(version, kProgram, seed));
}

class MemoryHeldFile final : public HeldFile {
public:
    // The counter belongs to the fake system and is held by reference, so that system must outlive
    // the held file. size() leaves it alone, which lets a test tell a refusal by size from one
    // that needed the bytes.
    MemoryHeldFile(std::string bytes, int& reads) : bytes_(std::move(bytes)), reads_(reads) {}
    Result<std::uint64_t> size() override { return bytes_.size(); }
    Result<std::string> read() override {
        ++reads_;
        return bytes_;
    }

private:
    std::string bytes_;
    int& reads_;
};

// Files in memory, curl answers by address; every call is kept.
class FakeUpdateSystem final : public UpdateSystem {
public:
    std::map<std::string, Result<std::string>> answers;  // url -> body or curl error
    std::map<std::string, std::string> files;
    std::vector<std::vector<std::string>> curl_calls;
    int swaps = 0;
    int reads = 0;
    std::vector<std::string> refreshed;
    Status swap_result;

    // The address is taken from the last argument. Without -o the body is returned; with it the
    // body is stored under the path that follows and the returned text is empty, as curl prints
    // nothing then. An address without an answer fails like an unknown host.
    Result<std::string> curl(const std::vector<std::string>& args) override {
        curl_calls.push_back(args);
        const auto found = answers.find(args.back());
        if (found == answers.end()) return fail("Server-Abruf fehlgeschlagen (curl: (6) Could not resolve host)");
        if (!found->second) return fail(found->second.error());
        const auto output = std::find(args.begin(), args.end(), "-o");
        if (output == args.end()) return *found->second;
        // The element after -o exists as long as the address comes last.
        files[*(output + 1)] = *found->second;
        return std::string();
    }
    Result<std::string> running_program() override { return kExe; }
    void remove_file(const std::string& path) override { files.erase(path); }
    // The held file gets its own copy of the bytes, so erasing the map entry later does not affect
    // it.
    Result<std::unique_ptr<HeldFile>> hold(const std::string& path) override {
        const auto found = files.find(path);
        if (found == files.end()) return fail("Datei fehlt");
        return std::make_unique<MemoryHeldFile>(found->second, reads);
    }
    // Counts the attempt even when swap_result is a failure.
    Status swap_and_restart(const std::string&, const std::string&, std::unique_ptr<HeldFile>) override {
        ++swaps;
        return swap_result;
    }
    void refresh_apps_entry(const std::string&, const std::string& version) override { refreshed.push_back(version); }

    static inline const std::string kExe = join_path("Programme", "Taktwerk.exe");
};

const std::string kFeedUrl = "https://dl.taktwerk.example/taktwerk/version.json";

TEST(UpdateCheck, NewerSignedBuildIsSwappedIn) {
    FakeUpdateSystem system;
    system.answers.emplace(kFeedUrl, good_feed());
    system.answers.emplace(kDownloadUrl, kProgram);
    // A leftover under the download's name must not stop the update.
    system.files[join_path("Programme", "Taktwerk.neu.exe")] = "alter Rest";
    EXPECT_EQ(check_and_update(system, test_settings()).value(), "Update auf 1.6.0 eingespielt, startet neu");
    EXPECT_EQ(system.swaps, 1);
    EXPECT_EQ(system.refreshed, std::vector<std::string>{"1.6.0"});
    ASSERT_EQ(system.curl_calls.size(), 2u);
    // The feed is capped at a fixed 65536 bytes, the download at the size its feed announces, here
    // the 19 bytes of kProgram.
    EXPECT_EQ(system.curl_calls[0], (std::vector<std::string>{"--max-filesize", "65536", kFeedUrl}));
    EXPECT_EQ(system.curl_calls[1],
              (std::vector<std::string>{"--max-filesize", std::to_string(kProgram.size()), "-o",
                                        join_path("Programme", "Taktwerk.neu.exe"), kDownloadUrl}));
    // These options are put in front of the caller's arguments. "=https" permits that protocol
    // alone, and it is given for redirects as well, since the first option does not restrict them
    // to the same set.
    EXPECT_EQ(curl_arguments({"x"}), (std::vector<std::string>{"-fsS", "--proto", "=https", "--proto-redir", "=https",
                                                               "--tlsv1.2", "--max-time", "300", "x"}));
}

// Each bad input is built to pass the earlier checks. "Fassunx" keeps the length at 19, so the
// hash has to catch it; "zz" replaces two hex digits without changing the signature's length; the
// 70000 blanks before the feed are valid JSON whitespace, so the length limit has to refuse it.
TEST(UpdateCheck, RefusalsLeaveTheProgramAlone) {
    const std::string sha = crypto::sha256_hex(kProgram);
    const std::string signature = signature_for("1.6.0", kProgram, kSeed);
    // transfers and reads locate the refusal: 1 and 0 mean it fell at the feed, 2 and 0 at the
    // size, 2 and 1 at the hash or signature, which need the bytes.
    const struct {
        const char* name;
        Result<std::string> feed;
        std::string download;
        std::string outcome;
        std::size_t transfers;  // 1: refused before any download
        int reads;              // 0: the download's bytes were never read
    } cases[] = {
        {"same version", good_feed("1.5.0"), kProgram, "Schon aktuell (1.5.0)", 1, 0},
        {"signed downgrade", good_feed("1.4.9"), kProgram, "Schon aktuell (1.5.0)", 1, 0},
        {"foreign host", feed_json("1.6.0", "https://evil.test/x.exe", 19, sha, signature), kProgram,
         "FEHLER: Adresse liegt nicht auf dem eigenen Server", 1, 0},
        {"dots", feed_json("1.6.0", "https://dl.taktwerk.example/../x.exe", 19, sha, signature), kProgram,
         "FEHLER: Adresse liegt nicht auf dem eigenen Server", 1, 0},
        {"blank", feed_json("1.6.0", "https://dl.taktwerk.example/a b.exe", 19, sha, signature), kProgram,
         "FEHLER: Adresse liegt nicht auf dem eigenen Server", 1, 0},
        {"feed transfer fails", fail("Server-Abruf fehlgeschlagen (curl: (22) The requested URL returned error: 404)"),
         kProgram, "FEHLER: Server-Abruf fehlgeschlagen (curl: (22) The requested URL returned error: 404)", 1, 0},
        {"not JSON", std::string("<html>"), kProgram, "", 1, 0},
        {"huge feed", std::string(70'000, ' ') + good_feed(), kProgram,
         "FEHLER: version.json unlesbar: mehr als 65536 Bytes", 1, 0},
        {"size", good_feed(), kProgram + "x", "FEHLER: Groesse falsch (20 statt 19)", 2, 0},
        {"hash", good_feed(), "MZ die neue Fassunx", "FEHLER: sha256 stimmt nicht", 2, 1},
        {"malformed signature", feed_json("1.6.0", kDownloadUrl, 19, sha, "zz" + signature.substr(2)), kProgram,
         "FEHLER: Signatur hat falsches Format", 2, 1},
        {"foreign key", good_feed("1.6.0", kOtherSeed), kProgram, "FEHLER: Signatur ungueltig – Update abgelehnt", 2,
         1},
    };
    for (const auto& c : cases) {
        // A new system per case starts the counters at zero and the file map empty.
        FakeUpdateSystem system;
        system.answers.emplace(kFeedUrl, c.feed);
        system.answers.emplace(kDownloadUrl, c.download);
        const auto result = check_and_update(system, test_settings());
        const std::string seen = result ? *result : "FEHLER: " + result.error();
        // The rest of this message is the JSON parser's own wording, so just the prefix is
        // compared.
        if (std::string(c.name) == "not JSON") {
            EXPECT_TRUE(seen.starts_with("FEHLER: version.json unlesbar: ")) << seen;
        } else {
            EXPECT_EQ(seen, c.outcome) << c.name;
        }
        EXPECT_EQ(system.curl_calls.size(), c.transfers) << c.name;
        EXPECT_EQ(system.reads, c.reads) << c.name;
        EXPECT_EQ(system.swaps, 0) << c.name;
        EXPECT_TRUE(system.files.empty()) << c.name << ": the download is deleted";
        EXPECT_TRUE(system.refreshed.empty()) << c.name;
    }
}

TEST(UpdateCheck, AFailedDownloadOrSwapIsTheResult) {
    FakeUpdateSystem system;
    system.answers.emplace(kFeedUrl, good_feed());
    system.answers.emplace(kDownloadUrl, fail("Server-Abruf fehlgeschlagen (curl: (63) Maximum file size exceeded)"));
    EXPECT_EQ(check_and_update(system, test_settings()).error(),
              "Server-Abruf fehlgeschlagen (curl: (63) Maximum file size exceeded)");
    // Without a complete download there is nothing to hold and read.
    EXPECT_EQ(system.reads, 0);

    FakeUpdateSystem swapping;
    swapping.answers.emplace(kFeedUrl, good_feed());
    swapping.answers.emplace(kDownloadUrl, kProgram);
    swapping.swap_result = fail("neue Fassung beendet sich sofort (exit code: 3), alte bleibt");
    EXPECT_EQ(check_and_update(swapping, test_settings()).error(),
              "neue Fassung beendet sich sofort (exit code: 3), alte bleibt");
    // The apps entry is refreshed after a successful swap, so a rollback does not leave it showing
    // 1.6.0.
    EXPECT_TRUE(swapping.refreshed.empty());
}

// The third argument is the outcome of putting the old version back. On success the text says that
// the old one stays, with the detail after a colon unless it is empty. On failure it gives the
// reason and the path where the old program lies.
TEST(UpdateCheck, SwapFailureSaysWhetherTheOldVersionIsBack) {
    EXPECT_EQ(swap_failure_text("neue Fassung startet nicht", "Zugriff verweigert", {}, "X\\Taktwerk.alt.exe"),
              "neue Fassung startet nicht, alte bleibt: Zugriff verweigert");
    EXPECT_EQ(swap_failure_text("neue Fassung meldet sich nicht innerhalb von 15 s", "", {}, "X\\Taktwerk.alt.exe"),
              "neue Fassung meldet sich nicht innerhalb von 15 s, alte bleibt");
    EXPECT_EQ(swap_failure_text("neue Fassung beendet sich sofort (exit code: 3)", "", fail("Zugriff verweigert"),
                                "X\\Taktwerk.alt.exe"),
              "neue Fassung beendet sich sofort (exit code: 3); Rückkehr zur alten Fassung fehlgeschlagen "
              "(Zugriff verweigert), sie liegt als X\\Taktwerk.alt.exe");
}

// Each case gives a log line. The automatic cases show no balloon, while a manual check reports
// even that nothing is new. Quitting goes with an installed update, since the new version is
// starting.
TEST(UpdateReport, LogBalloonAndQuitByReason) {
    const struct {
        const char* reason;
        Result<std::string> result;
        std::string log;
        std::optional<std::string> balloon;
        bool quit;
    } cases[] = {
        {"automatisch", std::string("Schon aktuell (1.5.0)"), "Update (automatisch): Schon aktuell (1.5.0)", {}, false},
        {"manuell", std::string("Schon aktuell (1.5.0)"), "Update (manuell): Schon aktuell (1.5.0)",
         "Schon aktuell (1.5.0)", false},
        {"Start", std::string("Update auf 1.6 eingespielt, startet neu"),
         "Update (Start): Update auf 1.6 eingespielt, startet neu", "Update auf 1.6 eingespielt, startet neu", true},
        {"automatisch", fail("sha256 stimmt nicht"), "Update (automatisch) FEHLER: sha256 stimmt nicht", {}, false},
        {"manuell", fail("sha256 stimmt nicht"), "Update (manuell) FEHLER: sha256 stimmt nicht",
         "Update fehlgeschlagen: sha256 stimmt nicht", false},
    };
    for (const auto& c : cases) {
        const UpdateReport report = report_for({c.reason, c.result});
        EXPECT_EQ(report.log_line, c.log);
        EXPECT_EQ(report.balloon, c.balloon) << c.log;
        EXPECT_EQ(report.quit, c.quit) << c.log;
    }

    // The mailbox holds one result: a second put replaces one not yet taken, and take empties it.
    UpdateMailbox mailbox;
    EXPECT_FALSE(mailbox.take());
    mailbox.put({"automatisch", fail("alt")});
    mailbox.put({"manuell", std::string("neu")});
    EXPECT_EQ(mailbox.take()->reason, "manuell");
    EXPECT_FALSE(mailbox.take());

    // The gate admits one update at a time; without finished() it stays closed for later starts.
    UpdateGate gate;
    EXPECT_TRUE(gate.try_start());
    EXPECT_FALSE(gate.try_start());
    gate.finished();
    EXPECT_TRUE(gate.try_start());
}

}  // namespace
}  // namespace tw::update
