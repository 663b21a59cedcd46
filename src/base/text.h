#pragma once
// Text helpers shared by every subsystem. All text is UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

bool is_valid_utf8(std::string_view text);

// Removes Unicode white space (the White_Space property) at both ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);

// Lines split at "\n"; a "\r" before the "\n" belongs to the line break.
// A line break at the very end starts no further line.
std::vector<std::string_view> split_lines(std::string_view text);

std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool contains_ignoring_ascii_case(std::string_view text, std::string_view part);

// Columns in reports are counted in characters (code points), not bytes.
std::size_t utf8_length(std::string_view text);
std::string pad_right(std::string_view text, std::size_t width);

std::string join(const std::vector<std::string>& parts, std::string_view separator);

// "," counts as decimal point; otherwise a plain decimal floating-point number.
std::optional<double> parse_decimal(std::string_view text);

// Four decimals, trailing zeros and point dropped, decimal comma: 0.25 -> "0,25".
std::string format_price(double value);

// Signed 32-bit decimal with optional "+" or "-", the whole text; else nothing.
std::optional<int> parse_int32(std::string_view text);

}  // namespace tw
