/*
 * Checks how an exported tuning file becomes a profile and how values are looked up in it. The
 * bytes are decoded from UTF-8 or UTF-16, then the tags are taken in file order: a STATE belongs
 * to the FEATURE opened last, whatever the nesting. Reading stops at the first broken tag, while a
 * missing DevID is reported only once the text has been read through. The switch texts stay as
 * written, and find_value interprets them at lookup.
 */
#include "profil/adrenalin_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "base/system.h"
#include "support/test_folder.h"

namespace tw {
namespace {

std::string fixture(const char* name) {
    return join_path(join_path(join_path(TAKTWERK_TEST_DATA, "profil"), "fixtures"), name);
}

// The fixture export in each encoding, as written by hand from the format.
AdrenalinProfile fixture_profile() {
    // Shorthand for a STATE whose own Enabled is true; the voltage entry below is spelled out
    // because its STATE is switched off.
    const auto on = [](int id, std::int32_t value) { return ProfileState{id, value, true}; };
    // The mixed spellings "true", "TRUE" and "True" are deliberate, as parsing must keep them
    // unchanged. A negative value and a switched-off feature are kept as well.
    return {"744C",
            "C8",
            {
                {26, "true", {on(3, 500), on(4, 2600)}},
                {5, "TRUE", {on(0, 2500)}},
                {12, "true", {{0, 1100, false}}},
                {3, "true", {on(0, -5), on(1, 0)}},
                {22,
                 "true",
                 {on(0, 40), on(1, 20), on(2, 55), on(3, 30), on(4, 70), on(5, 45), on(6, 85), on(7, 70), on(8, 95),
                  on(9, 100)}},
                {17, "false", {on(0, 1)}},
                {27, "True", {on(0, 2)}},
            }};
}

TEST(AdrenalinProfile, SameProfileFromEveryEncoding) {
    // The opening bytes prove that each fixture still has the encoding its name claims, for
    // instance after an editor has saved it. The UTF-16 entry needs its length of 8, because a
    // view built from the bare literal would end at the first zero byte, after 3 bytes.
    const struct {
        const char* file;
        std::string_view first_bytes;
    } cases[] = {
        {"profile_utf8.xml", "<?xml"},
        {"profile_utf8_bom.xml", "\xEF\xBB\xBF<?xml"},
        {"profile_utf16.xml", std::string_view("\xFF\xFE<\0?\0x\0", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(read_file(fixture(c.file)).value().starts_with(c.first_bytes));
        const auto profile = read_profile(fixture(c.file));
        ASSERT_TRUE(profile) << profile.error();
        EXPECT_EQ(*profile, fixture_profile());
    }
}

TEST(AdrenalinProfile, MissingFileNamesPathAndSystemError) {
    testing::TestFolder folder;
    const std::string path = folder.file("fehlt.xml");
    const auto profile = read_profile(path);
    ASSERT_FALSE(profile);
    const std::string prefix = "Datei nicht lesbar: " + path + " (";
    EXPECT_TRUE(profile.error().starts_with(prefix)) << profile.error();
    EXPECT_TRUE(profile.error().ends_with(")")) << profile.error();
    // The prefix ends with the opening bracket, so one more character would be just the closing
    // one. Anything longer means that the system error between them is not empty.
    EXPECT_GT(profile.error().size(), prefix.size() + 1) << profile.error();
}

TEST(AdrenalinProfile, RejectedFiles) {
    const std::string kNoProfile = "Keine Adrenalin-Tuning-Datei (kein <GPU DevID=…>)";
    const std::string kTwoCards = "Datei enthält mehrere Karten – bitte je Karte einzeln aus Adrenalin exportieren";
    const std::string kNoValue = "STATE ohne Value";
    // An empty, single-quoted or unclosed attribute counts as absent, and a number that cannot be
    // read counts as a missing one. Tag names are case-sensitive, so a lower-case gpu is no card.
    // A second GPU tag is refused even if the first has no DevID or both name the same model.
    const struct {
        std::string file;
        std::string error;
    } cases[] = {
        {"", kNoProfile},
        {"<FEATURE ID=\"1\"><STATE ID=\"1\" Value=\"1\"/>", kNoProfile},
        {"<GPU RevID=\"C8\"/>", kNoProfile},
        {"<GPU DevID=\"\"/>", kNoProfile},
        {"<GPU DevID='744C'/>", kNoProfile},
        {"<GPU DevID=\"744C/>", kNoProfile},  // no closing quote: absent
        {"<gpu DevID=\"744C\"/>", kNoProfile},
        {"<GPU/><GPU DevID=\"744C\"/>", kTwoCards},
        {"<GPU DevID=\"744C\"><FEATURE ID=\"1\"/></GPU><GPU DevID=\"744C\"/>", kTwoCards},
        {"<GPU DevID=\"744C\"/><STATE ID=\"1\" Value=\"1\"/>", "STATE außerhalb von FEATURE"},
        // The "<" of FEATURE has no ">" before the next "<", so it opens no tag.
        {"<GPU DevID=\"744C\"/><FEATURE ID=\"1\" <STATE ID=\"1\" Value=\"1\"/>", "STATE außerhalb von FEATURE"},
        {"<GPU DevID=\"744C\"/><FEATURE Enabled=\"true\"/>", "FEATURE ohne ID"},
        {"<GPU DevID=\"744C\"/><FEATURE ID=\"x\"/>", "FEATURE ohne ID"},
        {"<GPU DevID=\"744C\"/><FEATURE ID='1'/>", "FEATURE ohne ID"},
        {"<GPU DevID=\"744C\"/><FEATURE ID=\"1\"/><STATE Value=\"1\"/>", "STATE ohne ID"},
        {"<GPU DevID=\"744C\"/><FEATURE ID=\"1\"/><STATE ID=\"\" Value=\"1\"/>", "STATE ohne ID"},
        {"<GPU DevID=\"744C\"/><FEATURE ID=\"1\"/><STATE ID=\"1\"/>", kNoValue},
        {"<GPU DevID=\"744C\"/><FEATURE ID=\"1\"/><STATE ID=\"1\" Value='5'/>", kNoValue},
        // Errors come in file order: the broken STATE before the missing DevID.
        {"<FEATURE ID=\"1\"/><STATE ID=\"1\" Value=\"\"/><GPU/>", kNoValue},
    };
    for (const auto& c : cases) {
        const auto profile = parse_profile(c.file);
        ASSERT_FALSE(profile) << c.file;
        EXPECT_EQ(profile.error(), c.error) << c.file;
    }
}

TEST(AdrenalinProfile, ValueNumbers) {
    // Wraps the text in the smallest file that is otherwise valid, so the number alone decides the
    // result.
    const auto parse_value = [](std::string_view value) {
        return parse_profile("<GPU DevID=\"744C\"/><FEATURE ID=\"1\"/><STATE ID=\"2\" Value=\"" + std::string(value) +
                             "\"/>");
    };
    // Both ends of the 32-bit range are accepted. The lowest value is written as a subtraction
    // because 2147483648 on its own does not fit an int.
    const std::pair<const char*, std::int32_t> valid[] = {
        {"5", 5},
        {"+5", 5},
        {"-5", -5},
        {"0", 0},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, value] : valid) {
        const auto profile = parse_value(text);
        ASSERT_TRUE(profile) << text << ": " << profile.error();
        EXPECT_EQ(profile->features.at(0).states.at(0).value, value) << text;
    }
    // The whole attribute has to be one decimal integer: spaces, fractions, exponents, hex and a
    // double sign are refused. 2147483648 is one past the maximum and is neither wrapped nor
    // clamped. All of these give the same message as an absent Value.
    const char* invalid[] = {"5.0", "",     "+",   "-",          " 5",          "5 ",
                             "+-5", "0x10", "1e3", "2147483648", "-2147483649", "99999999999"};
    for (const char* text : invalid) {
        const auto profile = parse_value(text);
        ASSERT_FALSE(profile) << text;
        EXPECT_EQ(profile.error(), "STATE ohne Value") << text;
    }
}

TEST(AdrenalinProfile, StructureIsTheOrderOfTags) {
    // GPU last, a STATE after its FEATURE's closing tag, comments, a declaration,
    // unknown elements, a lower-case DevID and attributes spread over lines.
    const std::string file =
        "<?xml version=\"1.0\"?>\n"
        "<!-- Kommentar -->\n"
        "<FEATURE ID=\"26\" Enabled=\" true\">\n"
        "  <STATE ID=\"4\" Value=\"2600\" Enabled=\"TRUE\"/>\n"
        "</FEATURE>\n"
        "<STATE\n ID=\"3\"\n Value=\"500\"/>\n"
        "<PROFILE>\n"
        "<FEATURE ID=\"26\" Enabled=\"true\"><STATE ID=\"3\" Value=\"1\" "
        "Enabled=\"ja\"/></FEATURE>\n"
        "<state ID=\"9\" Value=\"9\"/>\n"
        "<GPU DevID=\"744c\" RevID=\"c8\"/>\n"
        "</PROFILE>\n";
    const auto profile = parse_profile(file);
    ASSERT_TRUE(profile) << profile.error();
    // The STATE after the closing tag still joins the first FEATURE 26, and the second FEATURE 26
    // stays separate instead of being merged. " true" keeps its space, a STATE with "ja" or
    // without Enabled is off, and the DevID and RevID are raised to upper case.
    const AdrenalinProfile expected{
        "744C", "C8", {{26, " true", {{4, 2600, true}, {3, 500, false}}}, {26, "true", {{3, 1, false}}}}};
    EXPECT_EQ(*profile, expected);
}

TEST(AdrenalinProfile, BrokenTextStillReads) {
    // A lone surrogate and an odd last byte in UTF-16, a stray byte in UTF-8:
    // replaced, the rest of the file reads as usual.
    const std::string utf16_body = "<GPU DevID=\"744c\"/><!--X--><FEATURE ID=\"3\"/><STATE ID=\"0\" Value=\"7\"/>";
    std::string utf16 = "\xFF\xFE";
    for (char c : utf16_body) {
        if (c == 'X') {
            // The little-endian bytes of the lone surrogate D800. The explicit length is needed
            // because the first byte is zero. It sits inside a comment, so its replacement cannot
            // alter the profile.
            utf16 += std::string("\x00\xD8", 2);
        } else {
            // An ASCII character in little-endian UTF-16 is its own byte followed by a zero byte.
            utf16 += c;
            utf16 += '\0';
        }
    }
    // A single byte, half a UTF-16 unit, makes the length odd.
    utf16 += " ";
    // FF can never occur in UTF-8, and the final C3 announces a second byte that does not follow.
    const std::string utf8 = "<GPU DevID=\"744c\"/><!--\xFF--><FEATURE ID=\"3\"/><STATE ID=\"0\" Value=\"7\"/>\xC3";
    // Attributes that are absent without being required come out as empty text or false, here the
    // RevID and both switches.
    const AdrenalinProfile expected{"744C", "", {{3, "", {{0, 7, false}}}}};
    for (const std::string& file : {utf16, utf8}) {
        const auto profile = parse_profile(file);
        ASSERT_TRUE(profile) << profile.error();
        EXPECT_EQ(*profile, expected);
    }
}

TEST(AdrenalinProfile, TextFullOfOpeningBracketsReadsInOnePass) {
    // Each "<" used to look for its ">" up to the end of the text, which made
    // this file take the better part of an hour; the tag behind the run counts.
    std::string file(8 << 20, '<');
    // The last of the 8,388,608 brackets opens this tag. The ones before it meet another "<" first
    // and so open nothing.
    file += "GPU DevID=\"744c\"/>";
    const auto profile = parse_profile(file);
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(profile->dev_id, "744C");
}

// The first FEATURE with the id decides alone, and within it the first STATE, so 26/3 gives 500
// and never 600 or 700. A value missing there is not searched for in a later FEATURE.
TEST(AdrenalinProfile, FindValueUsesTheFirstFeatureOnly) {
    const AdrenalinProfile profile{"744C",
                                   "",
                                   {{26, "true", {{3, 500, false}, {3, 600, true}}},
                                    {26, "false", {{3, 700, true}, {4, 2600, true}}},
                                    {17, "TRUE", {{0, 1, false}}},
                                    {18, "true ", {{1, 30, true}}},
                                    {19, "", {{0, 1, true}}}}};
    // The flag in the result comes from the FEATURE, not from the STATE: 26/3 is on although its
    // STATE says false, and 18/1 is off although its STATE says true. Case is ignored, but a
    // trailing space is not.
    const struct {
        int feature;
        int state;
        std::optional<ProfileValue> expected;
    } cases[] = {
        {26, 3, ProfileValue{500, true}}, {26, 4, std::nullopt},             // only the later FEATURE 26 has it
        {17, 0, ProfileValue{1, true}},   {18, 1, ProfileValue{30, false}},  // "true " is not "true"
        {19, 0, ProfileValue{1, false}},  {5, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_value(profile, c.feature, c.state), c.expected) << c.feature << "/" << c.state;
    }
}

}  // namespace
}  // namespace tw
