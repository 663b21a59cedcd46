/*
 * Creates, deletes and looks up the scheduled task that starts the tray program, and notes the
 * last known setting in a text file. Lookups ask schtasks, then the registry, then the task
 * folder, and fall back to the note when none of them finds the task. Both ways of switching on
 * share create_task and differ in the program used and in whether elevation is possible. The note
 * is changed only after a creation or deletion succeeded or the task turned out to be absent, so a
 * failed attempt leaves it alone.
 */
#include "update/autostart.h"

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "update/install_paths.h"
#include "update/scheduled_tasks.h"
#include "update/task_xml.h"

namespace tw {
namespace {

const std::string kTaskName(kAutostartTaskName);
// Must stay below kTaskName: objects in one source file are initialised in the order of their
// definitions.
const std::string kQuotedTaskName = "\"" + kTaskName + "\"";

std::string remembered_file() {
    return app_paths::data_file("autostart.txt");
}

// Follows every successful change; a failed write only loses the fallback.
void remember(bool on) {
    if (!create_folders(app_paths::data_folder())) return;
    (void)write_file_atomic(remembered_file(), on ? "an" : "aus");
}

// False means either that the task is missing or that the query itself failed, so it does not
// prove absence; callers look at other traces too.
bool schtasks_knows_task(const SystemTools& tools) {
    return static_cast<bool>(run_schtasks(tools, "/Query /TN " + kQuotedTaskName));
}

// Where Task Scheduler lists registered tasks, readable without rights.
constexpr std::string_view kTaskCacheKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache\\Tree\\";

bool registry_knows_task(const SystemTools& tools) {
    const auto run = tools.run("reg", {"query", std::string(kTaskCacheKey) + kTaskName});
    return run && run->exit_code == 0;
}

bool task_file_exists() {
    const std::string system_root = environment_variable("SystemRoot").value_or("C:\\Windows");
    return file_exists(join_path(join_path(join_path(system_root, "System32"), "Tasks"), kTaskName));
}

// The program the task starts: the installed one, or an older installation
// in the roaming folder that is still there while the new one is not.
std::string task_program() {
    const install_paths::Locations paths = install_paths::locations();
    if (!file_exists(paths.installed_program) && file_exists(paths.older_program)) return paths.older_program;
    return paths.installed_program;
}

Status copy_running_program(const std::string& running, const std::string& target) {
    if (auto folder = create_folders(parent_path(target)); !folder) return folder;
    // The running program may already be the target, and copying a file onto itself would fail.
    // Case is ignored because Windows paths normally do not distinguish it.
    if (equals_ignoring_ascii_case(running, target)) return {};
    if (auto copied = copy_file(running, target); !copied) return fail("Exe nicht kopierbar: " + copied.error());
    return {};
}

// Writes "aufgabe.xml", lets `create` register it, and removes the file again.
template <class CreateTask>
Status create_task(const std::string& program, CreateTask create) {
    if (auto folder = create_folders(app_paths::data_folder()); !folder) return folder;
    const std::string xml_file = app_paths::data_file("aufgabe.xml");
    const std::string xml = task_xml_file_content(autostart_task_xml(task_user(), program));
    if (auto written = write_file_atomic(xml_file, xml); !written) return written;
    // /F replaces a task of the same name, so switching on twice works. The result is kept in a
    // variable so that the XML file is removed after a failure as well.
    const Status created = create("/Create /F /TN " + kQuotedTaskName + " /XML \"" + xml_file + "\"");
    (void)remove_file(xml_file);
    return created;
}

}  // namespace

std::optional<bool> remembered_autostart() {
    const auto text = read_file(remembered_file());
    if (!text) return std::nullopt;
    const std::string_view value = trim(*text);
    if (value == "an") return true;
    if (value == "aus") return false;
    return std::nullopt;
}

AutostartState autostart_state(const SystemTools& tools) {
    if (schtasks_knows_task(tools) || registry_knows_task(tools) || task_file_exists()) return AutostartState::On;
    // Finding no trace may also mean the lookups were refused, so the note decides: "an" gives On,
    // "aus" gives Off, and no usable note gives Unknown.
    const auto remembered = remembered_autostart();
    if (!remembered) return AutostartState::Unknown;
    return *remembered ? AutostartState::On : AutostartState::Off;
}

Result<std::string> autostart_on(const SystemTools& tools) {
    const auto running = tools.running_program();
    if (!running) return fail(running.error());
    const std::string program = task_program();
    // The copy comes before the registration, so a task is not created for a program that could
    // not be put in place. If the registration fails, the copy stays.
    if (auto copied = copy_running_program(*running, program); !copied) return fail(copied.error());
    const Status created =
        create_task(program, [&](const std::string& args) { return run_schtasks_maybe_elevated(tools, args); });
    if (!created) return fail(created.error());
    remember(true);
    return "Autostart an: Aufgabe „" + kTaskName + "“ startet " + program +
           " --tray bei Anmeldung (+30 s) und nach Treiber-Neustart.";
}

Result<std::string> autostart_on_for_program(const SystemTools& tools, const std::string& program) {
    // Uses the path as given and copies nothing, so the caller must have put the program there.
    const Status created = create_task(program, [&](const std::string& args) { return run_schtasks(tools, args); });
    if (!created) return fail(created.error());
    remember(true);
    return "Autostart an: Aufgabe „" + kTaskName + "“ startet " + program + " --tray";
}

Result<std::string> autostart_off(const SystemTools& tools) {
    const Status query = run_schtasks(tools, "/Query /TN " + kQuotedTaskName);
    const bool found = static_cast<bool>(query);
    const bool not_found = !found && is_not_found_error(query.error());
    // Comparing the optional with false is also true when it is empty, so a missing note counts as
    // possibly on. The note matters only if the query failed for a reason other than "not found";
    // then a deletion is tried unless the note says "aus".
    const bool remembered_on = !not_found && remembered_autostart() != false;
    if (found || remembered_on || registry_knows_task(tools) || task_file_exists()) {
        const Status deleted = run_schtasks_maybe_elevated(tools, "/Delete /F /TN " + kQuotedTaskName);
        // A task that vanished in the meantime is the desired state, so only other errors are
        // passed on, before the note is touched.
        if (!deleted && !is_not_found_error(deleted.error())) return fail(deleted.error());
        remember(false);
        if (!deleted) return std::string("Autostart war schon aus.");
        return "Autostart aus: Aufgabe „" + kTaskName + "“ entfernt.";
    }
    // Written even though nothing was deleted, so an outdated "an" cannot make autostart_state
    // report On later.
    remember(false);
    return std::string("Autostart war schon aus.");
}

std::string_view autostart_menu_text(AutostartState state) {
    return state == AutostartState::Unknown ? "Beim Start automatisch laden (Stand unbekannt, Klick = aus)"
                                            : "Beim Start automatisch laden";
}

Result<std::string> switch_autostart(const SystemTools& tools, AutostartState current) {
    // Unknown takes the off path, which on success notes "aus"; the next state can then be Off
    // instead of Unknown.
    return current == AutostartState::Off ? autostart_on(tools) : autostart_off(tools);
}

}  // namespace tw
