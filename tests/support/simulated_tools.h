#pragma once
// SystemTools for core tests: powercfg and schtasks run in-process on the
// simulation in testing/werkzeuge, reg.exe answers with a set exit code, and
// the elevation prompt is either refused or runs the elevated schtasks
// command the way cmd.exe would.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "base/system.h"
#include "base/system_tools.h"
#include "support/test_folder.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::testing {

// A result as one readable text, for comparisons with a readable failure.
inline std::string outcome(const Result<std::string>& result) {
    return result ? *result : "FEHLER: " + result.error();
}

class SimulatedTools : public SystemTools {
public:
    static constexpr const char* kSystemFolder = "C:\\Windows\\System32";

    SimulatedTools() {
        set_powercfg({{"schemes", nlohmann::json::array()}});
        set_schtasks({{"tasks", nlohmann::json::array()}});
    }

    void set_powercfg(const nlohmann::json& state) const { write(powercfg_file(), state); }
    void set_schtasks(const nlohmann::json& state) const { write(schtasks_file(), state); }
    nlohmann::json powercfg() const { return read(powercfg_file()); }
    nlohmann::json schtasks() const { return read(schtasks_file()); }
    std::string powercfg_file() const { return folder_.file(werkzeug_sim::kPowercfgFile); }
    std::string schtasks_file() const { return folder_.file(werkzeug_sim::kSchtasksFile); }

    // The recorded powercfg calls, each as its arguments.
    std::vector<std::vector<std::string>> powercfg_calls() const {
        return powercfg().value("calls", nlohmann::json::array()).get<std::vector<std::vector<std::string>>>();
    }

    Result<ToolRun> run(std::string_view tool, const std::vector<std::string>& args) const override {
        if (missing.contains(std::string(tool))) return fail("Das System kann die angegebene Datei nicht finden.");
        if (tool == "powercfg") return werkzeug_sim::run_powercfg(powercfg_file(), args);
        if (tool == "schtasks") return werkzeug_sim::run_schtasks(schtasks_file(), args, false);
        if (tool == "reg") {
            reg_calls.push_back(args);
            return ToolRun{reg_exit_code, "", ""};
        }
        return fail("unbekanntes Werkzeug");
    }

    ElevatedRun run_elevated_cmd(const std::string& cmd_arguments) const override {
        elevated_calls.push_back(cmd_arguments);
        if (refuse_elevation) return {false, 1};
        return run_as_cmd(cmd_arguments);
    }

    std::string system_folder() const override { return kSystemFolder; }
    Result<std::string> running_program() const override { return program; }

    std::set<std::string> missing;  // tools that cannot be started
    unsigned long reg_exit_code = 1;
    bool refuse_elevation = false;
    Result<std::string> program = fail("kein Programmpfad");
    mutable std::vector<std::vector<std::string>> reg_calls;
    mutable std::vector<std::string> elevated_calls;

private:
    static void write(const std::string& path, const nlohmann::json& state) {
        ASSERT_TRUE(werkzeug_sim::write_state(path, state));
    }
    static nlohmann::json read(const std::string& path) {
        auto state = werkzeug_sim::read_state(path);
        return state ? *state : nlohmann::json();
    }

    // cmd.exe for exactly `/S /C ""{system}\schtasks.exe" {args} > "{file}" 2>&1"`
    // (the path joined as the product joins it); anything else fails as cmd
    // does with an unknown command.
    ElevatedRun run_as_cmd(const std::string& cmd_arguments) const {
        const std::string prefix = "/S /C \"\"" + join_path(kSystemFolder, "schtasks.exe") + "\" ";
        const std::string redirect = " 2>&1\"";
        const std::size_t into = cmd_arguments.rfind(" > \"");
        if (!cmd_arguments.starts_with(prefix) || !cmd_arguments.ends_with(redirect) || into == std::string::npos) {
            return {true, 9009};
        }
        const std::string args = cmd_arguments.substr(prefix.size(), into - prefix.size());
        const std::size_t file_start = into + 4;
        const std::string file =
            cmd_arguments.substr(file_start, cmd_arguments.size() - redirect.size() - 1 - file_start);
        const ToolRun run = werkzeug_sim::run_schtasks(schtasks_file(), words(args), true);
        EXPECT_TRUE(write_file_atomic(file, run.output + run.error_output));
        return {true, run.exit_code};
    }

    // Blank-separated words; quotes group and are dropped.
    static std::vector<std::string> words(const std::string& text) {
        std::vector<std::string> out(1);
        bool quoted = false;
        for (char c : text) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ' ' && !quoted) {
                if (!out.back().empty()) out.emplace_back();
            } else {
                out.back() += c;
            }
        }
        if (out.back().empty()) out.pop_back();
        return out;
    }

    TestFolder folder_;
};

}  // namespace tw::testing
