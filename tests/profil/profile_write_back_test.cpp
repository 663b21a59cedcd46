/*
 * Checks that new numbers can be put into an exported profile without changing any other byte,
 * whether it is UTF-8 or UTF-16. Some tests go through write_profile_values and real files, others
 * through rewrite_profile_values on bytes in memory. Both follow one rule: each requested value
 * must match exactly one STATE, or nothing is changed. The last test covers the decoding
 * underneath, where a table of offsets leads from the decoded text back to the bytes of the file.
 */
#include "profil/profile_write_back.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "profil/adrenalin_profile.h"
#include "profil/export_text.h"
#include "support/test_folder.h"

namespace tw {
namespace {

std::string fixture(const std::string& name) {
    return join_path(join_path(join_path(TAKTWERK_TEST_DATA, "profil"), "fixtures"), name);
}

// FF FE is the byte order mark of little-endian UTF-16. Callers that join several pieces cut it
// off again with substr(2).
std::string utf16_with_mark(std::string_view utf8) {
    return "\xFF\xFE" + utf8_to_utf16le(utf8);
}

// Each entry is feature id, state id and new value. The written fixtures contain exactly these
// values, so a change here needs new .written.xml files. The list is not grouped by feature: 3
// appears twice with 22 in between.
const std::vector<ProfileValueUpdate> kFixtureUpdates = {
    {26, 4, 2750}, {3, 0, -10}, {22, 1, 25}, {3, 1, 15}, {27, 0, 1},
};

TEST(WriteBack, GoldenFilePerEncoding) {
    for (const char* stem : {"profile_utf8", "profile_utf8_bom", "profile_utf16"}) {
        SCOPED_TRACE(stem);
        testing::TestFolder folder;
        // The blanks and the dash in the name also take the write through a path that is not plain
        // ASCII.
        const std::string path = folder.file("Karte 1 – Spiele.xml");
        // Writing replaces the file in place, so the test works on a copy and the fixture stays as
        // it is.
        ASSERT_TRUE(copy_file(fixture(std::string(stem) + ".xml"), path));

        const Status written = write_profile_values(path, kFixtureUpdates);
        ASSERT_TRUE(written) << written.error();
        // Compared as raw bytes, so a lost byte order mark or a changed line end would show up.
        EXPECT_EQ(read_file(path).value(), read_file(fixture(std::string(stem) + ".written.xml")).value());
        // The new content is first written next to the profile under this name. After a successful
        // save it must be gone.
        EXPECT_FALSE(file_exists(path + ".neu"));

        // The reader sees the new values where the editor will look for them.
        const auto profile = read_profile(path);
        ASSERT_TRUE(profile) << profile.error();
        for (const ProfileValueUpdate& u : kFixtureUpdates) {
            const auto found = find_value(*profile, u.feature_id, u.state_id);
            ASSERT_TRUE(found) << u.feature_id << "/" << u.state_id;
            EXPECT_EQ(found->value, u.value) << u.feature_id << "/" << u.state_id;
        }
    }
}

TEST(WriteBack, RefusalsLeaveTheFileAsItWas) {
    // The fragments have no root element and leave tags open. The scan looks for FEATURE and STATE
    // tags and does not need well-formed XML.
    const std::string kHead = "<GPU DevID=\"744C\"/>\r\n<FEATURE ID=\"26\">";
    // The first number in the message needs care. One request that meets two equal STATEs gives "2
    // von 1". Two requests, one met twice and one not at all, give "1 von 2": a plain count of
    // hits would be 2 of 2 and would let the file through. Asking for the same STATE twice is
    // refused too. The request for feature -1 makes sure that an invalid ID is not treated as a
    // number that can be matched.
    const struct {
        std::string file;
        std::vector<ProfileValueUpdate> updates;
        std::string error;
    } cases[] = {
        {kHead + "<STATE ID=\"4\" Value=\"2600\"/>",
         {{26, 4, 2700}, {26, 3, 500}},
         "Profil enthält nur 1 von 2 Werten – nicht gespeichert"},
        // Same STATE id under another FEATURE is not the one asked for.
        {kHead + "</FEATURE><FEATURE ID=\"5\"><STATE ID=\"3\" Value=\"1\"/>",
         {{26, 3, 500}},
         "Profil enthält nur 0 von 1 Werten – nicht gespeichert"},
        {kHead + "<STATE ID=\"4\" Value=\"2600\"/><STATE ID=\"4\" Value=\"2600\"/>",
         {{26, 4, 2700}},
         "Profil enthält nur 2 von 1 Werten – nicht gespeichert"},
        // Twice the one STATE must not hide that the other one is missing.
        {kHead + "<STATE ID=\"4\" Value=\"2600\"/><STATE ID=\"4\" Value=\"2600\"/>",
         {{26, 4, 2700}, {26, 3, 500}},
         "Profil enthält nur 1 von 2 Werten – nicht gespeichert"},
        {kHead + "<STATE ID=\"4\" Value=\"2600\"/>",
         {{26, 4, 2700}, {26, 4, 2800}},
         "Profil enthält nur 1 von 2 Werten – nicht gespeichert"},
        // A FEATURE without a valid ID, and STATEs before any FEATURE, belong to nothing.
        {"<STATE ID=\"4\" Value=\"1\"/><FEATURE ID=\"x\"><STATE ID=\"4\" Value=\"1\"/>",
         {{-1, 4, 2700}},
         "Profil enthält nur 0 von 1 Werten – nicht gespeichert"},
        {kHead + "<STATE ID=\"4\" Value='2600'/>", {{26, 4, 2700}}, "STATE ohne Value"},
        {kHead + "<STATE ID=\"4\"/>", {{26, 4, 2700}}, "STATE ohne Value"},
        {kHead + "<STATE ID=\"4\" Value=\"2600/>", {{26, 4, 2700}}, "STATE-Value unvollständig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case runs in both encodings and must give the same message, because the search
        // works on the decoded text.
        for (const std::string& content : {c.file, utf16_with_mark(c.file)}) {
            testing::TestFolder folder;
            const std::string path = folder.file("profil.xml");
            ASSERT_TRUE(write_file_atomic(path, content));
            const Status written = write_profile_values(path, c.updates);
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), c.error);
            // The content is compared with the original bytes, as an early replacement in a file
            // with several values would otherwise go unnoticed.
            EXPECT_EQ(read_file(path).value(), content);
            EXPECT_FALSE(file_exists(path + ".neu"));
        }
    }
}

TEST(WriteBack, OnlyTheValueTextChanges) {
    // In the first case the non-numeric Value="x" is passed over and the later Value="20" is
    // replaced. The new number is the smallest int, written as a subtraction because 2147483648
    // does not fit an int literal. In the second case the old text goes completely, sign included:
    // "+5" becomes "0". With no updates the file comes back unchanged.
    const struct {
        std::string file;
        std::vector<ProfileValueUpdate> updates;
        std::string expected;
    } cases[] = {
        // The empty-element "/" stays, other attributes and white space too.
        {"<FEATURE ID=\"22\"><STATE  Enabled=\"true\" ID=\"1\"\tValue=\"x\" Value=\"20\"/>",
         {{22, 1, -2147483647 - 1}},
         "<FEATURE ID=\"22\"><STATE  Enabled=\"true\" ID=\"1\"\tValue=\"x\" "
         "Value=\"-2147483648\"/>"},
        // A STATE after the FEATURE's closing tag still belongs to it; an
        // invalid STATE id is left alone.
        {"<FEATURE ID=\"3\"/>\n<STATE ID=\"\" Value=\"9\"/></FEATURE><STATE ID=\"0\" Value=\"+5\" "
         "/>",
         {{3, 0, 0}},
         "<FEATURE ID=\"3\"/>\n<STATE ID=\"\" Value=\"9\"/></FEATURE><STATE ID=\"0\" Value=\"0\" "
         "/>"},
        {"<FEATURE ID=\"1\"><STATE ID=\"1\" Value=\"1\"/>", {}, "<FEATURE ID=\"1\"><STATE ID=\"1\" Value=\"1\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto utf8 = rewrite_profile_values(c.file, c.updates);
        ASSERT_TRUE(utf8) << utf8.error();
        EXPECT_EQ(*utf8, c.expected);
        const auto utf16 = rewrite_profile_values(utf16_with_mark(c.file), c.updates);
        ASSERT_TRUE(utf16) << utf16.error();
        // The expected text is encoded with its mark, so the UTF-16 result has to keep the mark as
        // well.
        EXPECT_EQ(*utf16, utf16_with_mark(c.expected));
    }
}

TEST(WriteBack, BytesTheDecoderReplacesComeBackUnchanged) {
    // A stray byte in UTF-8, a lone surrogate and an odd last byte in UTF-16:
    // decoding and encoding them again would change the file outside the value.
    const std::string utf8_before =
        "\xEF\xBB\xBF<FEATURE ID=\"5\" Name=\"\xFF\xC3\"><STATE ID=\"0\" Value=\"2500\"/>\xE2\x82";
    const std::string utf8_after =
        "\xEF\xBB\xBF<FEATURE ID=\"5\" Name=\"\xFF\xC3\"><STATE ID=\"0\" Value=\"875\"/>\xE2\x82";
    // This is the code unit D83D in little-endian order, the first half of a surrogate pair with
    // no second half after it.
    const std::string lone_surrogate("\x3D\xD8", 2);
    // The second piece loses its own mark so that only one stands at the start. The final newline
    // is a single byte, which gives the file the odd length.
    const std::string utf16_before = utf16_with_mark("<FEATURE ID=\"5\">") + lone_surrogate +
                                     utf16_with_mark("<STATE ID=\"0\" Value=\"2500\"/>").substr(2) + "\n";
    const std::string utf16_after = utf16_with_mark("<FEATURE ID=\"5\">") + lone_surrogate +
                                    utf16_with_mark("<STATE ID=\"0\" Value=\"875\"/>").substr(2) + "\n";
    // 875 is one digit shorter than 2500, so everything behind it moves. The undecodable bytes
    // after the value must move along unchanged.
    EXPECT_EQ(rewrite_profile_values(utf8_before, {{5, 0, 875}}).value(), utf8_after);
    EXPECT_EQ(rewrite_profile_values(utf16_before, {{5, 0, 875}}).value(), utf16_after);
}

TEST(WriteBack, ReadAndWriteFailures) {
    testing::TestFolder folder;
    const std::string missing = folder.file("fehlt.xml");
    const Status unread = write_profile_values(missing, {{26, 4, 1}});
    ASSERT_FALSE(unread);
    // The reason in brackets comes from the system and varies, so only the part up to the bracket
    // is compared.
    EXPECT_TRUE(unread.error().starts_with("Datei nicht lesbar: " + missing + " (")) << unread.error();
    // A failed read must not create the file as a side effect.
    EXPECT_FALSE(file_exists(missing));

    // A folder in the way of "{path}.neu": the export must stay as it was.
    const std::string path = folder.file("profil.xml");
    const std::string content = "<FEATURE ID=\"26\"><STATE ID=\"4\" Value=\"2600\"/>";
    ASSERT_TRUE(write_file_atomic(path, content));
    // A folder with this name keeps the temporary file from being created. The save therefore
    // fails before the original is touched.
    std::filesystem::create_directory(path + ".neu");
    const Status unwritten = write_profile_values(path, {{26, 4, 1}});
    ASSERT_FALSE(unwritten);
    EXPECT_TRUE(unwritten.error().starts_with("Schreiben fehlgeschlagen: ")) << unwritten.error();
    // Some reason must follow the prefix. Its wording depends on the system, so only the length is
    // checked.
    EXPECT_GT(unwritten.error().size(), std::string("Schreiben fehlgeschlagen: ").size());
    EXPECT_EQ(read_file(path).value(), content);
}

TEST(ExportText, MappedDecodingMatchesTheReader) {
    // The write-back finds values in the same text the reader scans, and maps
    // them back to the file's bytes.
    const std::string files[] = {
        "<a>\xC3\xA4\xFF<b>",
        "\xEF\xBB\xBF<a>\xF0\x9F\x8C\x80\xE2\x82<b>",
        std::string("\xFF\xFE<\0\x3D\xD8\xE4\0\x3D\xD8\x00\xDF>\0\x00\xDCX", 17),
        "\xFF\xFE",
        "",
    };
    // The samples mix valid text with stray bytes, lone surrogates, a real surrogate pair, a bare
    // mark and an empty file. The UTF-16 sample needs its explicit length of 17 because it
    // contains zero bytes.
    for (const std::string& file : files) {
        const MappedExport mapped = decode_export_mapped(file);
        EXPECT_EQ(mapped.text, decode_export(file));
        // One offset belongs to each byte of decoded text, plus one for the end. An empty file
        // therefore has a single offset, 0, and a file with only the mark has a single offset, 2.
        ASSERT_EQ(mapped.file_offsets.size(), mapped.text.size() + 1);
        EXPECT_EQ(mapped.file_offsets.back(), file.size());
        for (std::size_t i = 0; i < mapped.text.size(); ++i) {
            // Only the brackets can be compared directly. An ASCII character is the same byte in
            // UTF-8 and the first byte of its unit in little-endian UTF-16, while other characters
            // and replaced bytes differ between text and file.
            if (mapped.text[i] == '<' || mapped.text[i] == '>') {
                EXPECT_EQ(file[mapped.file_offsets[i]], mapped.text[i]) << i;
            }
        }
    }
}

}  // namespace
}  // namespace tw
