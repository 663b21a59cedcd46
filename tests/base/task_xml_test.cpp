/*
 * Checks the escaping of text for XML and the joining of domain and user name, where the backslash
 * stays even if one part is missing.
 */
#include "base/task_xml.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(TaskXml, EscapingTakesTheAmpersandFirst) {
    // Were the ampersand replaced last, the one in a freshly written &lt; would be escaped a
    // second time.
    const std::pair<const char*, const char*> cases[] = {
        {"a&b", "a&amp;b"}, {"&lt;", "&amp;lt;"}, {"<&>\"", "&lt;&amp;&gt;&quot;"}, {"'ä'", "'ä'"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(xml_escape(text), escaped) << text;
}

TEST(TaskXml, UserFromDomainAndName) {
    EXPECT_EQ(task_user("VM", "root"), "VM\\root");
    EXPECT_EQ(task_user(std::nullopt, "root"), "\\root");
    EXPECT_EQ(task_user("VM", std::nullopt), "VM\\");
}

}  // namespace
}  // namespace tw
