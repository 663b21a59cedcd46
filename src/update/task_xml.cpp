/*
 * Builds the XML text of the autostart task and the bytes of the file that schtasks imports. The
 * user and the program path are escaped and set into a fixed template, while the event query is
 * already escaped and goes in as it is. The template is UTF-8 in memory although its first line
 * declares UTF-16, so it has to pass through task_xml_file_content before it is written to disk.
 */
#include "update/task_xml.h"

#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

// The event query of the second trigger, written as text inside the XML.
constexpr std::string_view kDriverRestartSubscription =
    "&lt;QueryList&gt;&lt;Query Id=\"0\" Path=\"System\"&gt;&lt;Select Path=\"System\"&gt;"
    "*[System[Provider[@Name='Display'] and EventID=4101]]"
    "&lt;/Select&gt;&lt;/Query&gt;&lt;/QueryList&gt;";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, or replacing & by &amp; would find its own &
    // forever: in a&b the match is at 1 and the search goes on at 6. An empty search text would
    // not end either.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

// For example, A&B <x> becomes A&amp;B &lt;x&gt;. With & handled last, the < would end up as
// &amp;lt;.
std::string xml_escape(std::string_view text) {
    std::string escaped(text);
    replace_all(escaped, "&", "&amp;");
    replace_all(escaped, "<", "&lt;");
    replace_all(escaped, ">", "&gt;");
    replace_all(escaped, "\"", "&quot;");
    return escaped;
}

std::string task_user(const std::optional<std::string>& domain, const std::optional<std::string>& name) {
    return domain.value_or("") + "\\" + name.value_or("");
}

std::string task_user() {
    return task_user(environment_variable("USERDOMAIN"), environment_variable("USERNAME"));
}

std::string autostart_task_xml(std::string_view user, std::string_view program) {
    // Used twice below: in the logon trigger, so that only this user's logon starts the task, and
    // in the principal, so that the task runs as that user.
    const std::string user_id = "<UserId>" + xml_escape(user) + "</UserId>";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") +
           "<Task version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           "  <RegistrationInfo><Description>Taktwerk: läuft im Hintergrund (Infobereich), lädt "
           "die "
           "Grafikkarten-Profile bei der Anmeldung und überwacht sie; ein Treiber-Neustart wird "
           "dem "
           "laufenden Programm gemeldet.</Description></RegistrationInfo>\n"
           "  <Triggers>\n"
           "    <LogonTrigger><Enabled>true</Enabled>" +
           user_id +
           "<Delay>PT30S</Delay></LogonTrigger>\n"
           "    <EventTrigger><Enabled>true</Enabled><Subscription>" +
           std::string(kDriverRestartSubscription) +
           "</Subscription><Delay>PT20S</Delay></EventTrigger>\n"
           "  </Triggers>\n"
           "  <Principals><Principal id=\"Author\">" +
           user_id +
           "<LogonType>InteractiveToken</LogonType><RunLevel>LeastPrivilege</RunLevel></"
           "Principal></Principals>\n"
           "  <Settings>\n"
           "    <MultipleInstancesPolicy>Parallel</MultipleInstancesPolicy>\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
           "    <Enabled>true</Enabled>\n"
           "  </Settings>\n"
           "  <Actions Context=\"Author\"><Exec><Command>" +
           xml_escape(program) +
           "</Command><Arguments>--tray</Arguments></Exec></Actions>\n"
           "</Task>";
}

std::string task_xml_file_content(std::string_view xml) {
    // FF FE is the byte-order mark for low byte first; a < then follows as 3C 00.
    return "\xFF\xFE" + utf8_to_utf16le(xml);
}

}  // namespace tw
