/*
 * Sets up, checks and removes a scheduled task that runs a separate copy of the program. Control
 * crosses two processes: enable_smart_task builds a cmd line that copies the program and starts
 * the copy elevated, and create_smart_task_elevated runs inside that copy and registers the task.
 * The two talk through a text file in the data folder, which the first one reads back.
 * remove_smart_task uses the same file for the output of schtasks, then checks what is left.
 */
#include "smart/smart_task.h"

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "update/scheduled_tasks.h"
#include "update/task_xml.h"

namespace tw {
namespace {

// Order matters: the two strings below are built from this one at start-up, in order of
// definition.
const std::string kTaskName(kSmartTaskName);
const std::string kQuotedTaskName = "\"" + kTaskName + "\"";
const std::string kCreated = "Aufgabe „" + kTaskName + "“ angelegt (alle 15 min, nur lesen)";

// Adds no escaping, so the text must not contain a quotation mark; Windows file names cannot.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string_view without_trailing_separators(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    return path;
}

bool same_folder(std::string_view a, std::string_view b) {
    return equals_ignoring_ascii_case(without_trailing_separators(a), without_trailing_separators(b));
}

std::string result_file() {
    return app_paths::data_file("smart-admin.txt");
}

}  // namespace

SmartCopyPaths smart_copy_paths_for(const std::optional<std::string>& program_files) {
    // An empty value is no protected folder either.
    const std::string base = program_files && !program_files->empty() ? *program_files : "C:\\Program Files";
    const std::string folder = join_path(base, "Taktwerk SMART");
    return {folder, join_path(folder, "Taktwerk-SMART.exe"), join_path(folder, "smart-aufgabe.xml")};
}

SmartCopyPaths smart_copy_paths() {
    return smart_copy_paths_for(environment_variable("ProgramFiles"));
}

// The user and program are escaped because a name with an ampersand would break the XML. The
// five-minute limit is shorter than the 15-minute interval, so a run that hangs is ended before
// the next is due.
std::string smart_task_xml(std::string_view user, std::string_view program) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
               "<Task version=\"1.2\" "
               "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
               "  <RegistrationInfo>\n"
               "    <Description>Taktwerk: SSD-Zustand alle 15 min lesen (nur lesen, schreibt "
               "smart.json)</Description>\n"
               "  </RegistrationInfo>\n"
               "  <Triggers>\n"
               "    <TimeTrigger>\n"
               "      <Repetition>\n"
               "        <Interval>PT15M</Interval>\n"
               "        <StopAtDurationEnd>false</StopAtDurationEnd>\n"
               "      </Repetition>\n"
               "      <StartBoundary>2026-01-01T00:00:00</StartBoundary>\n"
               "      <Enabled>true</Enabled>\n"
               "    </TimeTrigger>\n"
               "  </Triggers>\n"
               "  <Principals>\n"
               "    <Principal id=\"Author\">\n"
               "      <UserId>") +
           xml_escape(user) +
           "</UserId>\n"
           "      <LogonType>InteractiveToken</LogonType>\n"
           "      <RunLevel>HighestAvailable</RunLevel>\n"
           "    </Principal>\n"
           "  </Principals>\n"
           "  <Settings>\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           "    <ExecutionTimeLimit>PT5M</ExecutionTimeLimit>\n"
           "    <Enabled>true</Enabled>\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\n"
           "  </Settings>\n"
           "  <Actions Context=\"Author\">\n"
           "    <Exec>\n"
           "      <Command>" +
           xml_escape(program) +
           "</Command>\n"
           "      <Arguments>--smart-schreiben</Arguments>\n"
           "    </Exec>\n"
           "  </Actions>\n"
           "</Task>\n";
}

bool smart_task_exists(const SystemTools& tools) {
    // Judged by the exit code alone; a schtasks that could not be started also counts as no task.
    const auto run = tools.run("schtasks", {"/query", "/tn", kTaskName});
    return run && run->exit_code == 0;
}

bool smart_copy_outdated(const SystemTools& tools) {
    const auto running = tools.running_program();
    if (!running) return false;
    const auto current = read_file(*running);
    const auto copy = read_file(smart_copy_paths().program);
    // A missing or unreadable copy is not reported as outdated; false therefore does not mean that
    // a current copy exists.
    if (!current || !copy) return false;
    // Equal bytes, equal program: a byte comparison says what a digest would.
    return *current != *copy;
}

Result<std::string> enable_smart_task(const SystemTools& tools) {
    const auto running = tools.running_program();
    if (!running) return fail(running.error());
    // The result file lives in this folder, so it has to exist before the elevated side writes.
    if (auto folder = create_folders(app_paths::data_folder()); !folder) return fail(folder.error());
    const SmartCopyPaths paths = smart_copy_paths();
    // The single & runs each part whatever the one before returned, so mkdir failing on an
    // existing folder does not stop the copy.
    const std::string command = "mkdir " + quoted(paths.folder) + " & copy /Y " + quoted(*running) + " " +
                                quoted(paths.program) + " & " + quoted(paths.program) + " --smart-aufgabe-anlegen " +
                                quoted(result_file());
    auto text = run_elevated_cmd_for_text(tools, cmd_arguments_for(command), result_file());
    if (!text) return fail(text.error());
    return text->empty() ? kCreated : *text;
}

int create_smart_task_elevated(const SystemTools& tools, const std::string& result_file) {
    // The parameter hides the function result_file: outcomes go to the path handed over on the
    // command line. A failed write leaves the exit code as it is.
    const auto outcome = [&](const std::string& text, int exit_code) {
        (void)write_file_atomic(result_file, text);
        return exit_code;
    };
    const auto running = tools.running_program();
    if (!running) return outcome("Programm nicht ermittelbar", 1);
    const SmartCopyPaths paths = smart_copy_paths();
    // The task will start *running with the highest rights available, so this path must be in the
    // protected folder and not, say, the one the user launched from.
    if (!same_folder(parent_path(*running), paths.folder))
        return outcome("Abgelehnt: nicht aus dem geschützten Ordner gestartet", 1);
    const std::string xml = task_xml_file_content(smart_task_xml(task_user(), *running));
    if (auto written = write_file_atomic(paths.task_xml, xml); !written)
        return outcome("Aufgabe-XML nicht schreibbar: " + written.error(), 1);
    // The /f replaces a task of the same name, so setting up twice works.
    const Status created = run_schtasks_maybe_elevated(
        tools, "/create /tn " + kQuotedTaskName + " /xml " + quoted(paths.task_xml) + " /f");
    if (!created) return outcome(created.error(), 1);
    return outcome(kCreated, 0);
}

std::string remove_smart_task(const SystemTools& tools) {
    const SmartCopyPaths paths = smart_copy_paths();
    // Either leftover is enough to go on; with both gone the user is spared the elevation prompt.
    if (!smart_task_exists(tools) && !folder_exists(paths.folder)) return "SMART-Aufgabe war schon aus.";
    (void)create_folders(app_paths::data_folder());
    // schtasks by full path: the elevated cmd must not find one in its own folder.
    const std::string command = quoted(join_path(tools.system_folder(), "schtasks.exe")) + " /delete /tn " +
                                kQuotedTaskName + " /f > " + quoted(result_file()) + " 2>&1 & rmdir /S /Q " +
                                quoted(paths.folder);
    const auto text = run_elevated_cmd_for_text(tools, cmd_arguments_for(command), result_file());
    if (!text) return "SMART-Aufgabe nicht entfernt (" + text.error() + ")";
    // The exit code is rmdir's alone: only what is left tells whether both went.
    if (smart_task_exists(tools)) {
        return "SMART-Aufgabe nicht entfernt (" + (text->empty() ? std::string("Aufgabe besteht weiter") : *text) + ")";
    }
    if (folder_exists(paths.folder)) return "SMART-Aufgabe nicht entfernt (geschützte Kopie besteht weiter)";
    return "SMART-Aufgabe und geschützte Kopie entfernt";
}

}  // namespace tw
