/*
 * Pins down how an update feed is read, checked and produced, down to the exact German error
 * texts. The helpers build a signed feed in memory from fixed seeds, so the verification test
 * starts from a feed that passes and then spoils it case by case. Other tests cover what that
 * verification builds on: hash and signature primitives, version comparison, JSON parsing and the
 * address rule. The FeedTools tests work on real files in a test folder and close the loop by
 * sending a created entry back through parsing and verification.
 */
#include "update/feed.h"

#include <gtest/gtest.h>

#include <cstring>

#include "update/crypto.h"
#include "base/system.h"
#include "support/test_folder.h"
#include "update/feed_tools.h"

namespace tw::feed {
namespace {

// RFC 8032, section 7.1, test 1.
constexpr const char* kVectorSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* kVectorPublic = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* kVectorSignature =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
    "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";
constexpr const char* kOtherSeed = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";

// Derives the public key from the seed, so a feed signed with the same seed matches settings built
// from it. The value() calls go unchecked because the seeds are constants of this file.
crypto::PublicKey key_of(const char* seed) {
    return crypto::SecretSeed::from_key_text(seed).value().public_key().value();
}

// Host and folder come first, and the feed address is built from these two.
FeedSettings settings_with(const char* seed) {
    return {"dl.taktwerk.example", "taktwerk", key_of(seed), true};
}

// A feed for `bytes`, signed with `seed`.
Feed signed_feed(std::string_view bytes, const std::string& version, const char* seed, const FeedSettings& settings) {
    // The signature starts out empty because it can only be computed once the hash is known.
    Feed feed{version, crypto::sha256_hex(bytes), bytes.size(), "https://dl.taktwerk.example/taktwerk/t.exe", ""};
    // The signed message is built from the settings, the version and the hash. The url and the
    // size are not passed in, so changing the version afterwards breaks the signature while
    // changing the url does not.
    const auto signature =
        crypto::SecretSeed::from_key_text(seed).value().sign(signed_message(settings, version, feed.sha256)).value();
    feed.signature = crypto::to_hex(signature.data(), signature.size());
    return feed;
}

TEST(Crypto, PublishedVectors) {
    EXPECT_EQ(crypto::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Whitespace around the key text has to be trimmed, since a key file may well end in a
    // newline. Whitespace inside the text is refused, as the next test shows.
    const auto seed = crypto::SecretSeed::from_key_text(std::string(" \n") + kVectorSeed + "\t ").value();
    const auto key = seed.public_key().value();
    EXPECT_EQ(crypto::to_hex(key.data(), key.size()), kVectorPublic);
    // Ed25519 signatures are deterministic, so the exact bytes can be expected here.
    const auto signature = seed.sign("").value();
    EXPECT_EQ(crypto::to_hex(signature.data(), signature.size()), kVectorSignature);
    EXPECT_EQ(crypto::verify(key, "", signature), crypto::Verdict::Valid);
    EXPECT_EQ(crypto::verify(key, "x", signature), crypto::Verdict::Invalid);
}

TEST(Crypto, KeyTextMustBe32BytesOfHex) {
    // Starting from the 64-digit seed, the texts hold 62 digits (31 bytes), 66 digits (33 bytes),
    // one character that is not hex, nothing, and a blank in the middle that trimming cannot
    // remove. They share one error text.
    for (const std::string& text :
         {std::string(kVectorSeed).substr(2), std::string(kVectorSeed) + "00",
          std::string(kVectorSeed).replace(5, 1, "g"), std::string(""), std::string(kVectorSeed).replace(10, 1, " ")}) {
        const auto seed = crypto::SecretSeed::from_key_text(text);
        ASSERT_FALSE(seed) << text;
        EXPECT_EQ(seed.error(), "Schluessel-Datei hat kein 32-Byte-Format");
    }
}

TEST(Version, NewerPartByPartFromTheLeft) {
    // The cases are measured against program version 1.5.0. Missing parts count as zero, so 2 is
    // newer while 1.5 is merely equal. 0.9.99 loses at its first part, whatever follows. A plus
    // sign before a part is accepted, but a fourth part, an empty part, a blank, a letter or a
    // minus makes the text unparsable, and that counts as not newer.
    const struct {
        const char* offered;
        bool newer;
    } cases[] = {
        {"1.6", true},
        {"1.5.1", true},
        {"2", true},
        {"+1.+6.0", true},
        {"1.5.0", false},
        {"1.5", false},
        {"1.4.9", false},
        {"0.9.99", false},
        {"1.6.0.1", false},
        {"", false},
        {"1..6", false},
        {"1.6.", false},
        {"1.6a", false},
        {" 1.6", false},
        {"-1.6", false},
        {"1.6 ", false},
        {"18446744073709551616", false},  // beyond 64 bits: does not parse
        {"18446744073709551615", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_newer(c.offered, kProgramVersion), c.newer) << c.offered;
    // An unparsable current version also gives false, so a failed comparison leads to no update
    // rather than to an unwanted one.
    EXPECT_FALSE(is_newer("1.6", "kaputt"));
}

TEST(FeedParse, MembersAndTheirErrors) {
    // The hash comes back in lower case, and the unknown member "mehr" is ignored, so a feed may
    // carry members this program does not know.
    const auto feed =
        parse_feed(R"({"version":"1.6","sha256":"ABCdef","groesse":12,"url":"https://x/","signatur":"00","mehr":[1]})");
    ASSERT_TRUE(feed) << feed.error();
    EXPECT_EQ(feed->version, "1.6");
    EXPECT_EQ(feed->sha256, "abcdef");
    EXPECT_EQ(feed->size, 12u);

    // A member of the wrong type is reported exactly like a missing one. For groesse that covers a
    // fraction, a negative number, a string and 1e30, which is valid JSON but fits no 64-bit
    // integer. The top-level array lacks all the members, and the error then names version.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"sha256":"a","groesse":1,"url":"u","signatur":"s"})", "Feld version fehlt"},
        {R"({"version":1.6,"sha256":"a","groesse":1,"url":"u","signatur":"s"})", "Feld version fehlt"},
        {R"({"version":"1","sha256":null,"groesse":1,"url":"u","signatur":"s"})", "Feld sha256 fehlt"},
        {R"({"version":"1","sha256":"a","groesse":1,"url":["u"],"signatur":"s"})", "Feld url fehlt"},
        {R"({"version":"1","sha256":"a","groesse":1,"url":"u"})", "Feld signatur fehlt"},
        {R"({"version":"1","sha256":"a","groesse":1.5,"url":"u","signatur":"s"})", "Feld groesse fehlt"},
        {R"({"version":"1","sha256":"a","groesse":-1,"url":"u","signatur":"s"})", "Feld groesse fehlt"},
        {R"({"version":"1","sha256":"a","groesse":"1","url":"u","signatur":"s"})", "Feld groesse fehlt"},
        {R"({"version":"1","sha256":"a","groesse":1e30,"url":"u","signatur":"s"})", "Feld groesse fehlt"},
        {R"(["version"])", "Feld version fehlt"},
    };
    for (const auto& c : cases) {
        const auto refused = parse_feed(c.json);
        ASSERT_FALSE(refused) << c.json;
        EXPECT_EQ(refused.error(), c.error) << c.json;
    }
    // These texts fail as JSON, before a member is looked up. 1e400 exceeds the range of a double,
    // unlike 1e30 above, and 100,000 open brackets must end in an error instead of exhausting the
    // stack. Only the start of the message is fixed here.
    for (const std::string& broken : {std::string("{"), std::string(""), std::string(100'000, '['),
                                      std::string(R"({"version":"1","groesse":1e400})")}) {
        const auto refused = parse_feed(broken);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("version.json unlesbar: ")) << refused.error();
    }
}

TEST(FeedAddress, OnlyTheOwnServer) {
    const FeedSettings settings{"dl.taktwerk.example", "taktwerk", {}, true};
    EXPECT_EQ(feed_url(settings), "https://dl.taktwerk.example/taktwerk/version.json");
    // An accepted address starts with https, the exact host and a slash. A longer host name that
    // begins like the own one, or the own name placed before an @, would lead to a different
    // server. A ".." segment and blanks, including the Unicode ones, are refused as well. The last
    // two literals are split before "b.exe" because b is a hex digit and would be read as part of
    // the escape.
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://dl.taktwerk.example/taktwerk/Taktwerk.exe", true},
        {"https://dl.taktwerk.example.evil.test/x.exe", false},
        {"https://dl.taktwerk.example@evil.test/x.exe", false},
        {"http://dl.taktwerk.example/x.exe", false},
        {"https://dl.taktwerk.example", false},
        {"https://dl.taktwerk.example/a/../x.exe", false},
        {"https://dl.taktwerk.example/a b.exe", false},
        {"https://dl.taktwerk.example/a\tb.exe", false},
        {"https://dl.taktwerk.example/a\xC2\xA0"
         "b.exe",
         false},  // no-break space
        {"https://dl.taktwerk.example/a\xE3\x80\x80"
         "b.exe",
         false},  // ideographic space
    };
    for (const auto& c : cases) EXPECT_EQ(address_ok(c.url, settings), c.ok) << c.url;
}

TEST(FeedVerify, EachRefusalInItsOrder) {
    const FeedSettings settings = settings_with(kVectorSeed);
    // The text is 15 bytes long, which the size case below repeats in its error.
    const std::string program = "MZ neue Fassung";
    const Feed good = signed_feed(program, "1.6.0", kVectorSeed, settings);
    EXPECT_TRUE(verify_download(good, program, kProgramVersion, settings));

    // The feed was signed over the lower-case hash, so upper case must disturb neither the hash
    // comparison nor the signature check.
    Feed upper = good;
    for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verify_download(upper, program, kProgramVersion, settings)) << "sha256 in upper case";

    // Alters a copy of the good feed and keeps the old signature; nothing is signed again.
    const auto changed = [&](auto change) {
        Feed feed = good;
        change(feed);
        return feed;
    };
    // The checks run in the order version, address, size, hash, signature format, signature. The
    // second case breaks both version and host and must report the version. "MZ neue Fassunx"
    // keeps the 15 bytes so that it gets past the size check to the hash. A signature has 128 hex
    // digits: 127 is odd, and 126 is even but yields just 63 bytes, so both lengths need refusing.
    const struct {
        const char* name;
        Feed feed;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"same version", signed_feed(program, "1.5.0", kVectorSeed, settings), program,
         "Version 1.5.0 ist nicht neuer als 1.5.0 (Herunterstufen abgelehnt)"},
        {"older and foreign host", changed([](Feed& f) {
             f.version = "1.4";
             f.url = "https://evil.test/x";
         }),
         program, "Version 1.4 ist nicht neuer als 1.5.0 (Herunterstufen abgelehnt)"},
        {"foreign host", changed([](Feed& f) { f.url = "https://evil.test/x"; }), program, std::string(kNotOwnServer)},
        {"size", good, program + "!", "Groesse falsch (16 statt 15)"},
        {"hash", good, "MZ neue Fassunx", "sha256 stimmt nicht"},
        {"odd digits", changed([](Feed& f) { f.signature.pop_back(); }), program, "Signatur hat falsches Format"},
        {"short", changed([](Feed& f) { f.signature.resize(126); }), program, "Signatur hat falsches Format"},
        {"not hex", changed([](Feed& f) { f.signature[7] = 'x'; }), program, "Signatur hat falsches Format"},
        {"foreign key", signed_feed(program, "1.6.0", kOtherSeed, settings), program,
         "Signatur ungueltig – Update abgelehnt"},
        {"version changed after signing", changed([](Feed& f) { f.version = "1.7.0"; }), program,
         "Signatur ungueltig – Update abgelehnt"},
    };
    for (const auto& c : cases) {
        const Status verified = verify_download(c.feed, c.bytes, kProgramVersion, settings);
        ASSERT_FALSE(verified) << c.name;
        EXPECT_EQ(verified.error(), c.error) << c.name;
    }

    // The key itself stays the matching one, so the flag alone has to cause the refusal of an
    // otherwise good feed.
    FeedSettings unreadable = settings;
    unreadable.key_readable = false;
    EXPECT_EQ(verify_download(good, program, kProgramVersion, unreadable).error(), "Schluessel ungueltig");
}

class FeedTools : public ::testing::Test {
protected:
    // Returns the full path for use as an argument. It uses EXPECT because the ASSERT macros
    // return without a value and cannot stand in a function that returns a string.
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = folder_.file(name);
        EXPECT_TRUE(write_file_flushed(path, content));
        return path;
    }
    testing::TestFolder folder_;
};

TEST_F(FeedTools, PublicKeyOfAKeyFile) {
    std::string upper = kVectorSeed;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper-case digits and surrounding line breaks are accepted, and the key comes back in lower
    // case with one newline at the end.
    EXPECT_EQ(public_key_text(write("k.txt", "\r\n  " + upper + " \n")).value(), std::string(kVectorPublic) + "\n");
    EXPECT_EQ(public_key_text(write("kurz.txt", "9d61b1")).error(), "Schluessel-Datei hat kein 32-Byte-Format");
    const auto missing = public_key_text(folder_.file("fehlt.txt"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Schluessel-Datei nicht lesbar: ")) << missing.error();
}

TEST_F(FeedTools, CreatedEntryPassesTheVerification) {
    const FeedSettings settings = settings_with(kVectorSeed);
    // The explicit length of 13 keeps the zero byte and what follows it; without it the string
    // would end after three bytes.
    const std::string program("MZ\x90\0 Programm", 13);
    const std::string exe = write("Taktwerk.exe", program);
    const std::string key = write("k.txt", kVectorSeed);
    const std::string url = "https://dl.taktwerk.example/taktwerk/Taktwerk.exe";
    const auto text = create_entry(exe, "1.6.0", url, key, settings);
    ASSERT_TRUE(text) << text.error();
    const auto entry = parse_feed(*text);
    ASSERT_TRUE(entry) << entry.error();
    // The current version is given as 0.0.0 so that 1.6.0 counts as newer whatever the program's
    // own version is.
    EXPECT_TRUE(verify_download(*entry, read_file(exe).value(), "0.0.0", settings));
    // The text is compared in full: members in alphabetical order, two blanks of indentation and a
    // final newline.
    EXPECT_EQ(*text, "{\n  \"groesse\": 13,\n  \"sha256\": \"" + entry->sha256 + "\",\n  \"signatur\": \"" +
                         entry->signature + "\",\n  \"url\": \"" + url + "\",\n  \"version\": \"1.6.0\"\n}\n");

    // Another host or an unparsable version still gets its entry; a foreign key never does.
    EXPECT_TRUE(create_entry(exe, "kaputt", "https://evil.test/x", key, settings));
    // The refusal must come for a good and for a broken version alike, so it depends on the key
    // and not on the other arguments.
    const std::string foreign = write("fremd.txt", kOtherSeed);
    for (const std::string& version : {std::string("1.6.0"), std::string("kaputt")}) {
        const auto refused = create_entry(exe, version, "https://evil.test/x", foreign, settings);
        ASSERT_FALSE(refused) << version;
        EXPECT_EQ(refused.error(), "Signatur passt nicht zum eingebauten Schluessel – Feed nicht erzeugt");
    }
    const auto no_exe = create_entry(folder_.file("fehlt.exe"), "1.6.0", url, key, settings);
    ASSERT_FALSE(no_exe);
    EXPECT_TRUE(no_exe.error().starts_with("exe nicht lesbar: ")) << no_exe.error();
}

TEST(FeedArguments, TheArgumentsAfterTheFirstOccurrence) {
    // The name occurs twice. Counting from the last occurrence would leave no arguments at all, so
    // this list tells the two readings apart.
    const std::vector<std::string> args{"--still", "--feed-erzeugen", "a", "b", "c", "d", "--feed-erzeugen"};
    EXPECT_EQ(arguments_after(args, "--feed-erzeugen", 4), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Three arguments where four are wanted give nullopt, not a shortened list.
    EXPECT_EQ(arguments_after({"--feed-erzeugen", "a", "b", "c"}, "--feed-erzeugen", 4), std::nullopt);
    EXPECT_EQ(arguments_after({"--feed-schluessel"}, "--feed-schluessel", 1), std::nullopt);
}

}  // namespace
}  // namespace tw::feed
