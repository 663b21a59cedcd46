#pragma once
// The signed version feed: its members, the version rule, the address rule
// and the verification of a download against the built-in feed key.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/crypto.h"

namespace tw::feed {

inline constexpr std::string_view kProgramVersion = "1.5.0";

// The maker's values: build settings, never code.
struct FeedSettings {
    std::string server;  // host name of the download server
    std::string tag;     // product tag at the start of the signed message
    crypto::PublicKey key{};
    bool key_readable = true;  // the built-in key text was 64 hexadecimal digits
};
const FeedSettings& built_in();

struct Feed {
    std::string version;
    std::string sha256;  // lower case
    std::uint64_t size = 0;
    std::string url;
    std::string signature;
};

// "version.json unlesbar: ..." or "Feld {name} fehlt".
Result<Feed> parse_feed(std::string_view text);

// One to three decimal parts separated by "."; missing parts count as 0.
std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text);
// A text that does not parse is never newer.
bool is_newer(std::string_view candidate, std::string_view current);

std::string feed_url(const FeedSettings& settings);
bool address_ok(std::string_view url, const FeedSettings& settings);

std::string signed_message(const FeedSettings& settings, std::string_view version, std::string_view sha256_lower);

// The signature steps alone: format, key, signature over version and hash.
Status verify_signature(const Feed& feed, std::string_view sha256_lower, const FeedSettings& settings);
// Every step in order: version, address, size, hash, signature.
Status verify_download(const Feed& feed, std::string_view bytes, std::string_view current,
                       const FeedSettings& settings);

inline constexpr std::string_view kNotOwnServer = "Adresse liegt nicht auf dem eigenen Server";
std::string wrong_size_text(std::uint64_t actual, std::uint64_t announced);

}  // namespace tw::feed
