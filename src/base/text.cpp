/*
 * Converts text between UTF-8 and little-endian UTF-16, and trims, splits, pads, compares, parses
 * and formats it. The strict decoder decode_at sits under most of the UTF-8 work: it reports
 * broken input as length 0, and the caller decides whether that means failure, a replacement
 * character or the end of a trim. The functions keep no state between calls. Those that return a
 * string_view point into the caller's text, so that text must outlive the result. Numbers go
 * through from_chars and to_chars, which ignore the locale, and decimal commas are swapped in or
 * out around them.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tw {
namespace {

// The same character as the three bytes EF BF BD that to_valid_utf8 appends.
constexpr char32_t kReplacement = 0xFFFD;

struct DecodedChar {
    char32_t code;
    std::size_t length;  // 0 when the bytes are not valid UTF-8
};

// `pos` must lie inside `text`, as the lead byte is read unchecked. The lead byte gives the length
// and the top bits, and each further byte adds six: E2 82 AC starts with 2, becomes 0x82, then
// 0x20AC.
DecodedChar decode_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    // The smallest code that needs this many bytes. C0 80 would decode to 0, which is below 0x80,
    // and so is refused as an overlong form.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a character.
        return {0, 0};
    }
    // Must come before the loop, which would otherwise read past the end of a sequence that is cut
    // off.
    if (pos + length > text.size()) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return {0, 0};
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    // Besides overlong forms this refuses surrogates and codes beyond Unicode: F4 90 80 80 decodes
    // to 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
    return {code, length};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white-space character ending at `end`, or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    // Steps back over continuation bytes until a possible lead byte is found, at most four bytes
    // away, and decodes once from there.
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        const std::size_t start = end - length;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
        const DecodedChar c = decode_at(text, start);
        // The character must end exactly at `end`. For the bytes 20 80 the space decodes with
        // length 1, not 2, so the stray 80 stays and trimming stops.
        return (c.length == length && is_white_space(c.code)) ? length : 0;
    }
    // Reached when `end` is 0 or only continuation bytes were found.
    return 0;
}

}  // namespace

// Empty text is valid.
bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar c = decode_at(text, pos);
        if (c.length == 0) return false;
        pos += c.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar c = decode_at(text, pos);
        if (c.length == 0) {
            valid += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the bytes after a broken lead are tried again: E2 82 41
            // becomes two replacement characters and "A".
            ++pos;
        } else {
            valid.append(text.substr(pos, c.length));
            pos += c.length;
        }
    }
    return valid;
}

CodePoint next_utf8_lossy(std::string_view bytes, std::size_t pos) {
    const DecodedChar c = decode_at(bytes, pos);
    // Length 1 instead of 0 makes loops that add `length` move on over broken bytes.
    if (c.length == 0) return {kReplacement, 1};
    return {c.code, c.length};
}

CodePoint next_utf16le_lossy(std::string_view bytes, std::size_t pos) {
    const auto unit_at = [&](std::size_t at) -> char32_t {
        const auto low = static_cast<unsigned char>(bytes[at]);
        const auto high = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0u;
        return low | (high << 8);
    };
    const char32_t unit = unit_at(pos);
    // 1 when a single byte is left, so that `pos + length` never passes the end.
    const std::size_t length = std::min<std::size_t>(2, bytes.size() - pos);
    if (unit < 0xD800 || unit > 0xDFFF) return {unit, length};
    // A low surrogate that comes first, or a high one without two full bytes after it.
    if (unit >= 0xDC00 || pos + 4 > bytes.size()) return {kReplacement, length};
    const char32_t next = unit_at(pos + 2);
    // Takes only the high surrogate; the unit after it is read again as a character of its own.
    if (next < 0xDC00 || next > 0xDFFF) return {kReplacement, 2};
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return {0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), 4};
}

// Expects a code point up to 0x10FFFF that is no surrogate and does not check it. The inverse of
// decode_at: 0x20AC gives E2 82 AC.
void append_utf8(std::string& text, char32_t code) {
    const auto put = [&](char32_t bits) { text += static_cast<char>(bits); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

std::string utf16le_to_utf8(std::string_view bytes) {
    // Every unit gives at most three bytes (a surrogate pair four for two).
    std::string text(bytes.size() / 2 * 3 + 3, '\0');
    // Writes through this pointer are not bounds-checked and rely on the size above: 5 bytes
    // reserve 2 * 3 + 3 = 9, the last 3 being for the odd byte.
    char* out = text.data();
    // An export is nearly all ASCII: four such units at a time are copied
    // straight (high bytes zero, low bytes below 0x80).
    constexpr std::uint64_t kNotAscii = 0xFF80FF80FF80FF80ULL;
    std::string encoded;
    for (std::size_t pos = 0; pos < bytes.size();) {
        // Starting with the mask itself makes the test below fail when fewer than 8 bytes are
        // left, so the tail takes the slow path.
        std::uint64_t units = kNotAscii;
        if (pos + 8 <= bytes.size()) std::memcpy(&units, bytes.data() + pos, 8);
        if ((units & kNotAscii) == 0) {
            for (int i = 0; i < 4; ++i) *out++ = bytes[pos + 2 * static_cast<std::size_t>(i)];
            pos += 8;
            continue;
        }
        const CodePoint c = next_utf16le_lossy(bytes, pos);
        // One string is reused for all characters, which keeps its storage instead of building a
        // new one each time.
        encoded.clear();
        append_utf8(encoded, c.code);
        out = std::copy(encoded.begin(), encoded.end(), out);
        pos += c.length;
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

std::string utf8_to_utf16le(std::string_view text) {
    std::string bytes;
    // Enough for any input: a single byte, valid or broken, gives two, two or three bytes give
    // two, and four bytes give a surrogate pair of four.
    bytes.reserve(text.size() * 2);
    const auto put_unit = [&](char32_t unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint c = next_utf8_lossy(text, pos);
        if (c.code < 0x10000) {
            put_unit(c.code);
        } else {
            // 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give D83D, its lower ten 0x200
            // give DE00.
            put_unit(0xD800 + ((c.code - 0x10000) >> 10));
            put_unit(0xDC00 + ((c.code - 0x10000) & 0x3FF));
        }
        pos += c.length;
    }
    return bytes;
}

std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const DecodedChar c = decode_at(text, pos);
        // A broken byte counts as text and ends the trimming.
        if (c.length == 0 || !is_white_space(c.code)) break;
        pos += c.length;
    }
    return text.substr(pos);
}

std::string_view trim(std::string_view text) {
    // With the front done first, text of white space alone is already empty here and the loop
    // below ends at once.
    text = trim_start(text);
    std::size_t end = text.size();
    while (std::size_t length = white_space_before(text, end)) end -= length;
    return text.substr(0, end);
}

std::string_view first_word(std::string_view text) {
    text = trim_start(text);
    std::size_t end = 0;
    while (end < text.size()) {
        // Broken bytes read as U+FFFD, which is no white space, so they stay part of the word.
        const CodePoint c = next_utf8_lossy(text, end);
        if (is_white_space(c.code)) break;
        end += c.length;
    }
    return text.substr(0, end);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // "a\r\nb\n" gives "a" and "b": after the second break nothing is left and the loop ends.
    // Empty text gives no lines.
    while (!text.empty()) {
        const std::size_t break_pos = text.find('\n');
        std::string_view line = text.substr(0, break_pos);
        // A last line without "\n" keeps its "\r", since no line break follows.
        if (break_pos != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (break_pos == std::string_view::npos) break;
        text.remove_prefix(break_pos + 1);
    }
    return lines;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Bytes of multi-byte characters are outside this range, so UTF-8 stays intact and the
        // length is unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes go first because this form of std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool contains_ignoring_ascii_case(std::string_view text, std::string_view part) {
    return ascii_lower(text).find(ascii_lower(part)) != std::string::npos;
}

std::size_t utf8_length(std::string_view text) {
    // Counts the bytes that are not continuation bytes, which for valid UTF-8 is the number of
    // code points.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string pad_right(std::string_view text, std::size_t width) {
    std::string padded(text);
    const std::size_t length = utf8_length(text);
    // Text already wider than `width` is kept whole, never cut.
    if (length < width) padded.append(width - length, ' ');
    return padded;
}

std::string pad_left(std::string_view text, std::size_t width) {
    const std::size_t length = utf8_length(text);
    std::string padded(length < width ? width - length : 0, ' ');
    padded += text;
    return padded;
}

std::string cut_to_utf16_units(std::string_view text, std::size_t units) {
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const DecodedChar c = decode_at(text, pos);
        const std::size_t length = c.length == 0 ? 1 : c.length;
        // A broken byte has code 0 and so counts as one unit, the same as the U+FFFD it would turn
        // into.
        const std::size_t needed = c.code >= 0x10000 ? 2 : 1;
        // A pair that fits only by half is left out: "a" followed by U+1F600 cut to 2 units needs
        // 1 + 2 and gives "a".
        if (used + needed > units) break;
        used += needed;
        pos += length;
    }
    return std::string(text.substr(0, pos));
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

std::string bracketed_detail(std::string_view detail) {
    const std::string_view trimmed = trim(detail);
    return trimmed.empty() ? std::string() : " (" + std::string(trimmed) + ")";
}

std::optional<double> parse_decimal(std::string_view text) {
    std::string normal(text);
    // Every comma is replaced, so "1,234,5" becomes "1.234.5"; parsing stops at the second point
    // and the check of `end` refuses it.
    std::replace(normal.begin(), normal.end(), ',', '.');
    std::string_view digits = normal;
    // from_chars knows no leading "+", the usual decimal notation does.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        // from_chars accepts a "-" of its own, so without this "+-5" would read as -5.
        if (digits.starts_with('-') || digits.starts_with('+')) return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

namespace {

std::string with_decimal_comma(std::string text) {
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

}  // namespace

// 0.25 runs through "0.2500" and "0.25" to "0,25", and 100 through "100.0000" and "100." to "100".
// The fixed four decimals guarantee a point that stops the removal of zeros before the integer
// digits.
std::string format_price(double value) {
    std::string text = format_decimal(value, 4);
    while (text.ends_with('0')) text.pop_back();
    while (text.ends_with('.')) text.pop_back();
    return with_decimal_comma(std::move(text));
}

std::string format_decimal(double value, int decimals) {
    if (!std::isfinite(value)) return "?";
    char buffer[512];  // the longest double in fixed notation has 309 integer digits
    // At most a sign, 309 digits, a point and 100 decimals, 411 characters, so the clamp keeps the
    // result within the buffer.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 100));
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // Text made only of "-", "0" and "." is a rounded zero: -0.04 with one decimal gives "-0.0"
    // and leaves as "0.0".
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string format_decimal_comma(double value, int decimals) {
    return with_decimal_comma(format_decimal(value, decimals));
}

std::string format_shortest(double value) {
    if (!std::isfinite(value)) return "?";
    char buffer[64];
    // Without a format, to_chars picks the shorter of fixed and exponent notation, so very large
    // values can come out with an exponent.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

std::optional<int> parse_int32(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Refuses "+-5", which from_chars would otherwise read as -5; a second "+" it refuses by
        // itself.
        if (text.starts_with('-')) return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Also refuses a lone "+", trailing characters and values out of range such as 2147483648.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tw
