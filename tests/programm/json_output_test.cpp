/*
 * Checks how a JSON document becomes the text to print: two-space indent, keys in the order they
 * were inserted, and valid UTF-8 even where a string held other bytes.
 */
#include "programm/json_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tw {
namespace {

using nlohmann::ordered_json;

TEST(JsonOutput, Utf8AsIsInInsertionOrderWithOneLineFeed) {
    const ordered_json document = {{"name", "Lüfter – 55 °C"}, {"a", nullptr}, {"list", {1, 2.5}}, {"ok", true}};
    EXPECT_EQ(json_document_text(document),
              "{\n"
              "  \"name\": \"Lüfter – 55 °C\",\n"
              "  \"a\": null,\n"
              "  \"list\": [\n"
              "    1,\n"
              "    2.5\n"
              "  ],\n"
              "  \"ok\": true\n"
              "}\n");
}

TEST(JsonOutput, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // A driver string in a legacy code page must not throw away the report.
    const std::string text = json_document_text({{"name", std::string("Karte \xE4 X")}});
    // E4 opens a multi-byte sequence in UTF-8, but a space follows, so that one byte turns into EF
    // BF BD (U+FFFD) and the rest stays, which keeps the text parseable.
    EXPECT_EQ(text, "{\n  \"name\": \"Karte \xEF\xBF\xBD X\"\n}\n");
    EXPECT_EQ(nlohmann::json::parse(text)["name"], "Karte \xEF\xBF\xBD X");
}

}  // namespace
}  // namespace tw
