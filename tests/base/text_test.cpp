/*
 * Pins down the text helpers one group at a time: parsing and formatting numbers, trimming and
 * splitting, and converting between UTF-8 and UTF-16. Several tests walk a table of inputs and
 * expected results and print the failing input, so a new edge case is one more row. The parsers
 * answer bad input with an empty optional, while the converters carry on and put U+FFFD in its
 * place. The tests share no state and can run in any order.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tw {
namespace {

TEST(ParseDecimal, AcceptsCommaAndPointRejectsJunk) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // The whole text has to be the number: "5 " fails because of its trailing space, so a caller
    // with padded input trims first. One separator at most is accepted, which is why "1,2,3" is
    // refused rather than read as 1.2.
    const Case cases[] = {
        {"92,5", 92.5},
        {"92.5", 92.5},
        {"95", 95.0},
        {"-3,25", -3.25},
        {"+7", 7.0},
        {"1e2", 100.0},
        {",5", 0.5},
        {"0,3187", 0.3187},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"+-5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_decimal(c.text), c.expected) << '"' << c.text << '"';
    }
    // Infinity counts as a parsed value, so a caller that needs a finite number has to check for
    // that itself.
    ASSERT_TRUE(parse_decimal("inf").has_value());
    EXPECT_TRUE(std::isinf(*parse_decimal("inf")));
}

TEST(FormatPrice, FourDecimalsWithoutTrailingZerosAndDecimalComma) {
    // Rounding to four decimals comes first, then trailing zeros go, and the comma with them when
    // nothing is left behind it: 5 becomes "5,0000" and then "5".
    const std::pair<double, const char*> cases[] = {
        {0.3187, "0,3187"},  {0.25, "0,25"},      {5, "5"},           {10, "10"}, {0, "0"},
        {0.31874, "0,3187"}, {0.31876, "0,3188"}, {1234.5, "1234,5"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(format_price(value), expected) << value;
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim("\u00A0\u2003x\u3000"), "x");        // no-break, em and ideographic space
    EXPECT_EQ(trim("\u00E4"), "\u00E4");                // a letter that shares no byte rule
    EXPECT_EQ(trim("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // the BOM is no white space
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim_start("  x  "), "x  ");
}

// A break ends a line and does not open a new one, so "a\n" is one line and empty text is none,
// while an empty line between two breaks is kept. A carriage return without a line feed stays in
// the text.
TEST(SplitLines, CarriageReturnBelongsToTheBreak) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(split_lines("a\r\nb\nc"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(split_lines("a\n"), (Lines{"a"}));
    EXPECT_EQ(split_lines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\rb"), (Lines{"a\rb"}));
    EXPECT_EQ(split_lines(""), Lines{});
}

TEST(Utf8, ValidationAndCharacterCount) {
    EXPECT_TRUE(is_valid_utf8("Grafikkarte – ä €"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));          // cut short
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(is_valid_utf8("a\xFFz"));
    // Only the broken bytes are replaced: FF and the cut-off C3 at the end each become U+FFFD,
    // while the intact pair C3 A4 between them survives.
    EXPECT_EQ(to_valid_utf8("a\xFF\xC3\xA4\xC3"), "a\uFFFD\u00E4\uFFFD");
    EXPECT_EQ(utf8_length("Übersicht"), 9u);
    // Width is counted in characters, not bytes: "äb" has three bytes but two characters, so it
    // gets two spaces.
    EXPECT_EQ(pad_right("äb", 4), "äb  ");
    EXPECT_EQ(pad_right("abcdef", 4), "abcdef");
    EXPECT_EQ(pad_left("°C", 4), "  °C");
}

TEST(Utf16, DecodesPairsAndReplacesBrokenUnits) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain literal would end. Units are
    // little-endian: AC 20 is U+20AC, and D83C with DF00 gives 0x10000 + (0x3C << 10) + 0x300 =
    // U+1F300.
    const std::pair<std::string, std::string> cases[] = {
        {"A\0\xE4\0\xAC\x20"s, "A\u00E4\u20AC"},
        {"\x3C\xD8\x00\xDF"s, "\U0001F300"},  // surrogate pair
        {"\x3C\xD8\x41\0"s, "\uFFFDA"},       // high surrogate without low
        {"\x00\xDF\x41\0"s, "\uFFFDA"},       // low surrogate alone
        {"A\0\x3C\xD8"s, "A\uFFFD"},          // high surrogate at the end
        {"A\0B"s, "AB"},                      // odd last byte: high byte 0
        {"\0\0"s, "\0"s},
        {""s, ""s},
        // Past a run of four ASCII units copied at once.
        {utf8_to_utf16le("ABCDEFGH") + "\x00\xDF\x41\0"s, "ABCDEFGH\uFFFDA"},
        {utf8_to_utf16le("ABCDEFGH") + "B"s, "ABCDEFGHB"},
        {utf8_to_utf16le("ABC\u00E4DEFGHIJ\u20ACKL"), "ABC\u00E4DEFGHIJ\u20ACKL"},
        {"A\0B\0C\0\x80\0"s, "ABC\u0080"},  // a unit above ASCII with a zero high byte
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(utf16le_to_utf8(bytes), text) << ::testing::PrintToString(bytes);
    }
    const std::string mixed = "A\u00E4\u20AC\U0001F300";
    EXPECT_EQ(utf8_to_utf16le(mixed), "A\0\xE4\0\xAC\x20\x3C\xD8\x00\xDF"s);
    EXPECT_EQ(utf16le_to_utf8(utf8_to_utf16le(mixed)), mixed);
    // The replacement character U+FFFD is written low byte first, as FD FF.
    EXPECT_EQ(utf8_to_utf16le("a\xFF"), "a\0\xFD\xFF"s);
}

// The helper brings its own leading space and trims the detail, so callers append it without
// checking; a blank detail adds nothing at all.
TEST(Text, BracketedDetailOnlyWithADetail) {
    EXPECT_EQ("Fehler 1" + bracketed_detail("Zugriff verweigert"), "Fehler 1 (Zugriff verweigert)");
    EXPECT_EQ("Fehler 1" + bracketed_detail(" Zugriff verweigert\r\n"), "Fehler 1 (Zugriff verweigert)");
    for (const char* blank : {"", " ", "\r\n"}) EXPECT_EQ("Fehler 1" + bracketed_detail(blank), "Fehler 1");
}

TEST(Text, UpperCaseAndFirstWord) {
    EXPECT_EQ(ascii_upper("744c rev c8 \u00E4"), "744C REV C8 \u00E4");
    EXPECT_EQ(first_word("  STATE ID=\"1\""), "STATE");
    EXPECT_EQ(first_word("\u00A0FEATURE\u2003ID"), "FEATURE");  // no-break and em space
    EXPECT_EQ(first_word("GPU\r\n DevID"), "GPU");
    EXPECT_EQ(first_word("a\xFF b"), "a\xFF");
    EXPECT_EQ(first_word(" \t "), "");
}

// One past the largest value, 2147483648, is refused instead of wrapping around, and a sign needs
// at least one digit after it.
TEST(ParseInt32, SignsAndRange) {
    EXPECT_EQ(parse_int32("10"), 10);
    EXPECT_EQ(parse_int32("+10"), 10);
    EXPECT_EQ(parse_int32("-2147483648"), -2147483648LL);
    EXPECT_EQ(parse_int32("2147483648"), std::nullopt);
    EXPECT_EQ(parse_int32("abc"), std::nullopt);
    EXPECT_EQ(parse_int32("1.5"), std::nullopt);
    EXPECT_EQ(parse_int32("+"), std::nullopt);
    EXPECT_EQ(parse_int32(""), std::nullopt);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(FormatDecimal, RoundsLikePrintfWithoutNegativeZero) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // The minus sign goes only when the rounded result is zero: -0.04 prints "0.0", but -0.06
    // rounds to "-0.1". Values that are not finite print "?" whatever the number of decimals.
    const Case cases[] = {
        {12.25, 1, "12.2"},  // 12.25 is exact, ties go to even like printf
        {12.35, 1, "12.3"},  // just below .35 in binary
        {0.049, 1, "0.0"},
        {-0.04, 1, "0.0"},
        {-0.06, 1, "-0.1"},
        {1234567.4, 0, "1234567"},
        {3.999, 2, "4.00"},
        {1e20, 0, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "?"},
        {std::numeric_limits<double>::infinity(), 1, "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_decimal(c.value, c.decimals), c.expected) << c.value;
    EXPECT_EQ(format_decimal_comma(1.96, 1), "2,0");
    EXPECT_EQ(format_decimal_comma(1234.44, 1), "1234,4");
    EXPECT_EQ(format_decimal_comma(-0.04, 1), "0,0");
    EXPECT_EQ(format_shortest(4200), "4200");
    EXPECT_EQ(format_shortest(2096.5), "2096.5");
}

}  // namespace
}  // namespace tw
