/*
 * Handles the signing side of the feed: it reads a secret key file, prints the matching public
 * key, or signs an executable and prints the JSON entry for it. create_entry shares signed_message
 * and verify_signature with the update check, so an entry that the built-in key would refuse is
 * not printed. Errors from the key file, the executable and the signing step are passed up as
 * text.
 */
#include "update/feed_tools.h"

#include <nlohmann/json.hpp>

#include "base/system.h"

namespace tw::feed {
namespace {

Result<crypto::SecretSeed> read_seed(const std::string& key_file) {
    auto text = read_file(key_file);
    if (!text) return fail("Schluessel-Datei nicht lesbar: " + text.error());
    auto seed = crypto::SecretSeed::from_key_text(*text);
    // Runs before the result is looked at, so the text is wiped even when it was not a valid key.
    crypto::wipe(*text);  // the hex digits are the secret too
    return seed;
}

}  // namespace

// The first match decides, even if a later one has enough arguments. With six arguments, the
// option at index 1 and a count of 4, 6 - 1 - 1 = 4 follow and indexes 2 to 5 are returned.
std::optional<std::vector<std::string>> arguments_after(const std::vector<std::string>& args, std::string_view option,
                                                        std::size_t count) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option) continue;
        if (args.size() - i - 1 < count) return std::nullopt;
        return std::vector<std::string>(args.begin() + i + 1, args.begin() + i + 1 + count);
    }
    return std::nullopt;
}

Result<std::string> public_key_text(const std::string& key_file) {
    const auto seed = read_seed(key_file);
    if (!seed) return fail(seed.error());
    const auto key = seed->public_key();
    if (!key) return fail(key.error());
    return crypto::to_hex(key->data(), key->size()) + "\n";
}

Result<std::string> create_entry(const std::string& exe, const std::string& version, const std::string& url,
                                 const std::string& key_file, const FeedSettings& settings) {
    const auto seed = read_seed(key_file);
    if (!seed) return fail(seed.error());
    const auto program = read_file(exe);
    if (!program) return fail("exe nicht lesbar: " + program.error());
    const std::string digest = crypto::sha256_hex(*program);
    const auto signature = seed->sign(signed_message(settings, version, digest));
    if (!signature) return fail(signature.error());
    const Feed entry{version, digest, program->size(), url, crypto::to_hex(signature->data(), signature->size())};
    // The key check runs whatever else the verification would say about the
    // entry (an old version or another host must not hide a foreign key).
    if (const Status signed_ok = verify_signature(entry, digest, settings); !signed_ok) {
        // Matches the start of the last error text in verify_signature. Format and key errors keep
        // their own wording.
        if (signed_ok.error().starts_with("Signatur ungueltig")) {
            return fail("Signatur passt nicht zum eingebauten Schluessel – Feed nicht erzeugt");
        }
        return fail(signed_ok.error());
    }
    const nlohmann::json object = {{"groesse", entry.size},
                                   {"sha256", entry.sha256},
                                   {"signatur", entry.signature},
                                   {"url", entry.url},
                                   {"version", entry.version}};
    // The replace handler puts a replacement character where a string is not valid UTF-8; the
    // default handler would throw from dump.
    return object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace tw::feed
