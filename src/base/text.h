#pragma once
// Text helpers shared by every subsystem. All text is UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifetime.h"

namespace tw {

// The byte-order mark some editors put at the start of UTF-8 files.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool is_valid_utf8(std::string_view text);
// Every byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view text);

// One character read from raw bytes at `pos` (which must be inside `bytes`);
// broken input reads as U+FFFD. `length` is the number of bytes taken, at least 1.
struct CodePoint {
    char32_t code;
    std::size_t length;
};
// A byte that starts no valid sequence is one U+FFFD, as in to_valid_utf8.
CodePoint next_utf8_lossy(std::string_view bytes, std::size_t pos);
// A lone surrogate is one U+FFFD; an odd last byte is a unit with high byte 0.
CodePoint next_utf16le_lossy(std::string_view bytes, std::size_t pos);

void append_utf8(std::string& text, char32_t code);
// UTF-16 little-endian bytes (no byte-order mark) to UTF-8, broken units replaced.
std::string utf16le_to_utf8(std::string_view bytes);
// UTF-8 to UTF-16 little-endian bytes, no byte-order mark; broken input as in
// next_utf8_lossy.
std::string utf8_to_utf16le(std::string_view text);

// Removes Unicode white space (the White_Space property) at both ends.
std::string_view trim(std::string_view text TW_LIFETIMEBOUND);
std::string_view trim_start(std::string_view text TW_LIFETIMEBOUND);
// The first run of characters that are not Unicode white space; empty when none.
std::string_view first_word(std::string_view text TW_LIFETIMEBOUND);

// Lines split at "\n"; a "\r" before the "\n" belongs to the line break.
// A line break at the very end starts no further line.
std::vector<std::string_view> split_lines(std::string_view text TW_LIFETIMEBOUND);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool contains_ignoring_ascii_case(std::string_view text, std::string_view part);

// Columns in reports are counted in characters (code points), not bytes.
std::size_t utf8_length(std::string_view text);
std::string pad_right(std::string_view text, std::size_t width);
std::string pad_left(std::string_view text, std::size_t width);

// Cuts at a character boundary so that at most `units` UTF-16 units remain.
std::string cut_to_utf16_units(std::string_view text, std::size_t units);

std::string join(const std::vector<std::string>& parts, std::string_view separator);
// " ({detail})" after an error text, or nothing when the detail is blank:
// "Fehler 1 ()" says less than "Fehler 1".
std::string bracketed_detail(std::string_view detail);

// "," counts as decimal point; otherwise a plain decimal floating-point number.
std::optional<double> parse_decimal(std::string_view text);

// Four decimals, trailing zeros and point dropped, decimal comma: 0.25 -> "0,25".
std::string format_price(double value);

// Fixed decimals with a decimal point, rounded like printf ("%.1f"); a value
// that rounds to zero never shows a minus sign. Not finite: "?".
std::string format_decimal(double value, int decimals);
// The same with a decimal comma, for texts people read: (1.96, 1) -> "2,0".
std::string format_decimal_comma(double value, int decimals);
// The shortest decimal form that reads back as the same value: 4200 -> "4200".
std::string format_shortest(double value);

// Signed 32-bit decimal with optional "+" or "-", the whole text; else nothing.
std::optional<int> parse_int32(std::string_view text);

}  // namespace tw
