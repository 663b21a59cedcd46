/*
 * Loads a tool's state file as one JSON object, turning unreadable or malformed text into an error
 * value instead of an exception, and writes the whole object back.
 */
#include "werkzeuge/werkzeug_sim.h"

#include "base/system.h"

namespace tw::werkzeug_sim {

Result<nlohmann::json> read_state(const std::string& path) {
    const auto text = read_file(path);
    if (!text) return fail(path + ": " + text.error());
    auto state = nlohmann::json::parse(*text, nullptr, false);
    if (state.is_discarded() || !state.is_object()) return fail(path + ": kein JSON-Objekt");
    return state;
}

Status write_state(const std::string& path, const nlohmann::json& state) {
    return write_file_atomic(path, state.dump(2) + "\n");
}

}  // namespace tw::werkzeug_sim
