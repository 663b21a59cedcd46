// schtasks for the calls the program makes (/Create /XML, /Query, /Delete),
// answering like the real tool: messages on standard output, errors on
// standard error, German or English.
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::werkzeug_sim {
namespace {

using nlohmann::json;

// A field left empty means the option was absent. run() relies on this: /create needs both a task
// and an XML file, and a missing one ends as a syntax error.
struct Call {
    std::string command;
    std::string task;
    std::string xml_file;
    bool force = false;
};

Call parse_call(const std::vector<std::string>& args) {
    Call call;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Only option names are lowered, so "/TN" and "/tn" are the same. Values are taken from
        // args unchanged, which keeps the task name's spelling.
        const std::string option = ascii_lower(args[i]);
        // An option that needs a value but comes last is not read past the end. It leaves its
        // field empty, and run() then finds no task or file.
        const bool has_value = i + 1 < args.size();
        if (option == "/tn" && has_value) {
            call.task = args[++i];
        } else if (option == "/xml" && has_value) {
            call.xml_file = args[++i];
        } else if (option == "/f") {
            call.force = true;
        } else if (call.command.empty()) {
            // The first argument that no other branch takes becomes the command, and later ones
            // are ignored. The command may therefore stand before or after /TN, /XML and /F.
            call.command = option;
        }
    }
    return call;
}

class Schtasks {
public:
    // Works directly on the caller's JSON, so create() and remove() change it in place and
    // run_schtasks() saves it afterwards. A state without "language" answers in German.
    Schtasks(json& state, std::string state_file, bool via_cmd)
        : state_(state),
          state_file_(std::move(state_file)),
          via_cmd_(via_cmd),
          german_(state.value("language", "de") != "en") {}

    ToolRun run(const std::vector<std::string>& args) {
        const Call call = parse_call(args);
        const bool changes = call.command == "/create" || call.command == "/delete";
        // Without rights: "needs_admin" refuses changes, "query_denied" queries.
        const bool refused = changes ? state_.value("needs_admin", false) : state_.value("query_denied", false);
        // Rights are checked before syntax, so a refused call is answered as refused even when it
        // is incomplete. A call through cmd.exe passes both switches.
        if (refused && !via_cmd_) {
            return error(german_ ? "FEHLER: Zugriff verweigert" : "ERROR: Access is denied.");
        }
        if (call.command == "/create" && !call.task.empty() && !call.xml_file.empty()) return create(call);
        if (call.command == "/query" && !call.task.empty()) return query(call);
        // A /delete without /F does not reach remove(); it falls through to the syntax error.
        if (call.command == "/delete" && !call.task.empty() && call.force) return remove(call);
        return error(german_ ? "FEHLER: Ungültige Syntax." : "ERROR: Invalid syntax.");
    }

private:
    static ToolRun error(const std::string& text) { return {1, "", text + "\r\n"}; }

    ToolRun not_found(const std::string& task) const {
        return error(german_ ? "FEHLER: Das System kann die angegebene Datei nicht finden."
                             : "ERROR: The specified task name \"\\" + task + "\" does not exist in the system.");
    }

    bool exists(const std::string& task) const {
        const json tasks = state_.value("tasks", json::array());
        for (const json& name : tasks) {
            // Names match whatever their ASCII case: a listed "Taktwerk" is found as "taktwerk".
            // create(), query() and remove() share this rule.
            if (equals_ignoring_ascii_case(name.get<std::string>(), task)) return true;
        }
        return false;
    }

    ToolRun create(const Call& call) {
        if (exists(call.task) && !call.force) {
            return error(german_ ? "FEHLER: Die Aufgabe ist bereits vorhanden."
                                 : "ERROR: Cannot create a file when that file already exists.");
        }
        const auto xml = read_file(call.xml_file);
        if (!xml)
            return error(german_ ? "FEHLER: Das System kann die angegebene Datei nicht finden."
                                 : "ERROR: The system cannot find the file specified.");
        // The copy is written before the name is listed. If reading or copying the XML fails, the
        // task list is still as it was.
        if (auto kept = write_file_atomic(task_xml_copy(state_file_, call.task), *xml); !kept)
            return error(kept.error());
        // With /F an existing task gets new XML but no second entry, and its listed spelling
        // stays. On a state without "tasks", push_back creates the array.
        if (!exists(call.task)) state_["tasks"].push_back(call.task);
        return {0,
                german_ ? "ERFOLGREICH: Die geplante Aufgabe \"" + call.task + "\" wurde erfolgreich erstellt.\r\n"
                        : "SUCCESS: The scheduled task \"" + call.task + "\" has successfully been created.\r\n",
                ""};
    }

    ToolRun query(const Call& call) const {
        if (!exists(call.task)) return not_found(call.task);
        return {
            0, "\r\nOrdner: \\\r\nAufgabenname    Nächste Laufzeit    Status\r\n" + call.task + "    N/V    Bereit\r\n",
            ""};
    }

    ToolRun remove(const Call& call) {
        // This check also guarantees that "tasks" exists before the loop below indexes it.
        if (!exists(call.task)) return not_found(call.task);
        json kept = json::array();
        for (const json& name : state_["tasks"]) {
            if (!equals_ignoring_ascii_case(name.get<std::string>(), call.task)) kept.push_back(name);
        }
        state_["tasks"] = kept;
        return {0,
                german_ ? "ERFOLGREICH: Die geplante Aufgabe \"" + call.task + "\" wurde erfolgreich gelöscht.\r\n"
                        : "SUCCESS: The scheduled task \"" + call.task + "\" was successfully deleted.\r\n",
                ""};
    }

    // A reference, so the JSON must outlive this object; run_schtasks() holds it until after the
    // save.
    json& state_;
    std::string state_file_;
    bool via_cmd_;
    bool german_;
};

}  // namespace

// For "/w/schtasks.json" and "Taktwerk" the copy is "task-Taktwerk.xml" in the same folder. Tests
// and create() both get the path here, so they agree on it.
std::string task_xml_copy(const std::string& state_file, const std::string& task_name) {
    return join_path(parent_path(state_file), "task-" + task_name + ".xml");
}

ToolRun run_schtasks(const std::string& state_file, const std::vector<std::string>& args, bool via_cmd) {
    auto state = read_state(state_file);
    if (!state) return {1, "", "schtasks-Attrappe: " + state.error() + "\r\n"};
    (*state)["calls"].push_back({{"args", args}, {"via_cmd", via_cmd}});
    // The call is already in the state at this point, so refused and malformed calls are recorded
    // as well as successful ones.
    const ToolRun result = Schtasks(*state, state_file, via_cmd).run(args);
    // A failed save replaces the tool's answer, since its changes would otherwise be reported but
    // not kept.
    if (auto saved = write_state(state_file, *state); !saved) {
        return {1, "", "schtasks-Attrappe: " + saved.error() + "\r\n"};
    }
    return result;
}

}  // namespace tw::werkzeug_sim
