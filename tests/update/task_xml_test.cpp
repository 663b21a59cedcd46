/*
 * Compares the generated autostart task with a stored file byte for byte, and checks its escaping
 * and user name apart. The user and path there contain &, <, > and quotes, so escaping is covered
 * in the full document too.
 */
#include "update/task_xml.h"

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/system.h"

namespace tw {
namespace {

std::string golden_task_file() {
    return read_file(join_path(join_path(join_path(TAKTWERK_TEST_DATA, "update"), "fixtures"), "aufgabe.golden.xml"))
        .value();
}

TEST(TaskXml, AutostartTaskByteForByte) {
    const std::string user = task_user("VM&Co", "<Jonas>");
    EXPECT_EQ(task_xml_file_content(autostart_task_xml(user, "C:\\Spiele & \"Co\"\\Taktwerk.exe")), golden_task_file());
}

TEST(TaskXml, EscapingTakesTheAmpersandFirst) {
    // Were & replaced last, "<" would first become "&lt;" and then "&amp;lt;".
    const std::pair<const char*, const char*> cases[] = {
        {"a&b", "a&amp;b"}, {"&lt;", "&amp;lt;"}, {"<&>\"", "&lt;&amp;&gt;&quot;"}, {"'ä'", "'ä'"}, {"", ""},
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
