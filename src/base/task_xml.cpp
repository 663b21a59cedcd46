/*
 * Prepares text for a task's XML: escaped values, a user in the form domain\name taken from the
 * environment, and file bytes in UTF-16 little-endian behind a byte-order mark.
 */
#include "base/task_xml.h"

#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string xml_escape(std::string_view text) {
    std::string escaped(text);
    // "&" goes first, or the ampersands of the later entities would be escaped again: "<" would
    // end as "&amp;lt;".
    replace_all(escaped, "&", "&amp;");
    replace_all(escaped, "<", "&lt;");
    replace_all(escaped, ">", "&gt;");
    replace_all(escaped, "\"", "&quot;");
    return escaped;
}

std::string task_user(const std::optional<std::string>& domain,
                      const std::optional<std::string>& name) {
    return domain.value_or("") + "\\" + name.value_or("");
}

std::string task_user() {
    return task_user(environment_variable("USERDOMAIN"), environment_variable("USERNAME"));
}

std::string task_xml_file_content(std::string_view xml) {
    return "\xFF\xFE" + utf8_to_utf16le(xml);
}

}  // namespace tw
