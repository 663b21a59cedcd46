/*
 * Turns the text of a version.json into a Feed and decides whether a downloaded program is
 * accepted. parse_feed checks that the members exist and have the right type; judging their values
 * is left to verify_download, which takes the parsed Feed, the downloaded bytes and the current
 * version. The hash that enters the signature check is computed from those bytes. Failures come
 * back as results with German texts, and create_entry matches the start of one of them, so a
 * changed wording can change behaviour there.
 */
#include "update/feed.h"

#include <charconv>
#include <cstring>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace tw::feed {
namespace {

using nlohmann::json;

Result<std::string> string_member(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return fail(std::string("Feld ") + name + " fehlt");
    return found->get<std::string>();
}

// nlohmann stores a parsed non-negative integer as unsigned and a negative one as signed, so -5
// gets as far as the sign test and is refused there. 12.0 is a float and fails the type test, as
// does an integer too large for 64 bits, which the parser also turns into a float.
Result<std::uint64_t> size_member(const json& object) {
    const auto found = object.find("groesse");
    if (found == object.end() || !found->is_number_integer()) return fail("Feld groesse fehlt");
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    const std::int64_t value = found->get<std::int64_t>();
    if (value < 0) return fail("Feld groesse fehlt");
    return static_cast<std::uint64_t>(value);
}

// Accepts one leading plus and then digits alone: "+7" gives 7, while "", "+", "++7" and "-7" give
// nothing because the first character left has to be a digit.
std::optional<std::uint64_t> parse_part(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty() || part.front() < '0' || part.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // A value beyond 64 bits sets the error, and "5b" leaves the end pointer before the "b";
    // either way the part is refused.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

bool is_white_space(char32_t code) {
    switch (code) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return code >= 0x2000 && code <= 0x200A;
    }
}

// Works on decoded code points, not bytes: the letter à is C3 A0 in UTF-8, and its second byte
// would look like a no-break space. The loop relies on a decoded length of at least 1.
bool contains_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint point = next_utf8_lossy(text, pos);
        if (is_white_space(point.code)) return true;
        pos += point.length;
    }
    return false;
}

}  // namespace

Result<Feed> parse_feed(std::string_view text) {
    json object;
    try {
        object = json::parse(text);
    } catch (const std::exception& error) {
        return fail(std::string("version.json unlesbar: ") + error.what());
    }
    // An array or a bare number is valid JSON too; it gets the text for the first member looked up
    // below.
    if (!object.is_object()) return fail("Feld version fehlt");
    Feed feed;
    auto version = string_member(object, "version");
    if (!version) return fail(version.error());
    auto sha256 = string_member(object, "sha256");
    if (!sha256) return fail(sha256.error());
    auto url = string_member(object, "url");
    if (!url) return fail(url.error());
    auto signature = string_member(object, "signatur");
    if (!signature) return fail(signature.error());
    auto size = size_member(object);
    if (!size) return fail(size.error());
    // Lower-casing here keeps the rule stated at Feed::sha256, whatever case the feed used.
    return Feed{std::move(*version), ascii_lower(*sha256), *size, std::move(*url), std::move(*signature)};
}

// Cuts the text at the dots and parses the pieces in turn. "1.5" gives {1, 5, 0}; "", "1." and
// "1..2" contain an empty piece and give nothing.
std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text) {
    std::array<std::uint64_t, 3> parts{};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (count == parts.size()) return std::nullopt;
        const auto value = parse_part(piece);
        if (!value) return std::nullopt;
        parts[count++] = *value;
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool is_newer(std::string_view candidate, std::string_view current) {
    const auto offered = parse_version(candidate);
    const auto own = parse_version(current);
    // Arrays compare part by part as numbers: 1.10.0 is newer than 1.9.9, and 1.5 is not newer
    // than 1.5.0.
    return offered && own && *offered > *own;
}

std::string feed_url(const FeedSettings& settings) {
    return "https://" + settings.server + "/taktwerk/version.json";
}

bool address_ok(std::string_view url, const FeedSettings& settings) {
    // The slash after the server name ends the host part; without it a longer host name that
    // merely starts with the same letters would match.
    return url.starts_with("https://" + settings.server + "/") && url.find("..") == std::string_view::npos &&
           !contains_white_space(url);
}

// Signing and verification both build their text here, so a changed order or separator invalidates
// signatures made before. The version goes in as written: "1.6" and "1.6.0" compare equal but give
// different messages.
std::string signed_message(const FeedSettings& settings, std::string_view version, std::string_view sha256_lower) {
    std::string message = settings.tag;
    message += '|';
    message += version;
    message += '|';
    message += sha256_lower;
    return message;
}

std::string wrong_size_text(std::uint64_t actual, std::uint64_t announced) {
    return "Groesse falsch (" + std::to_string(actual) + " statt " + std::to_string(announced) + ")";
}

Status verify_signature(const Feed& feed, std::string_view sha256_lower, const FeedSettings& settings) {
    const auto bytes = crypto::from_hex(feed.signature);
    crypto::Signature signature{};
    // The length has to match before the copy, which reads exactly signature.size() bytes from the
    // decoded text.
    if (!bytes || bytes->size() != signature.size()) return fail("Signatur hat falsches Format");
    std::memcpy(signature.data(), bytes->data(), signature.size());
    if (!settings.key_readable || !crypto::is_valid_public_key(settings.key)) return fail("Schluessel ungueltig");
    const std::string message = signed_message(settings, feed.version, sha256_lower);
    switch (crypto::verify(settings.key, message, signature)) {
        case crypto::Verdict::Valid: return {};
        case crypto::Verdict::BadKey: return fail("Schluessel ungueltig");
        case crypto::Verdict::Invalid: break;
    }
    return fail("Signatur ungueltig – Update abgelehnt");
}

// The version, address and size tests need no pass over the data, so the hash is computed after
// they succeed. The first failing step decides the error text.
Status verify_download(const Feed& feed, std::string_view bytes, std::string_view current,
                       const FeedSettings& settings) {
    if (!is_newer(feed.version, current)) {
        return fail("Version " + feed.version + " ist nicht neuer als " + std::string(current) +
                    " (Herunterstufen abgelehnt)");
    }
    if (!address_ok(feed.url, settings)) return fail(std::string(kNotOwnServer));
    if (bytes.size() != feed.size) return fail(wrong_size_text(bytes.size(), feed.size));
    const std::string digest = crypto::sha256_hex(bytes);
    if (!equals_ignoring_ascii_case(digest, feed.sha256)) return fail("sha256 stimmt nicht");
    return verify_signature(feed, digest, settings);
}

}  // namespace tw::feed
