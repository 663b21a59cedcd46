#include "e2e/taktwerk_run_win.h"

#include <windows.h>

#include <filesystem>

#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "base/wide_win.h"

namespace tw::testing {
namespace {

std::map<std::string, std::string, std::less<>> current_environment() {
    std::map<std::string, std::string, std::less<>> variables;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::string text = to_utf8(entry);
        const std::size_t equals = text.find('=', 1);  // "=C:=C:\..." entries start with "="
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(block);
    return variables;
}

std::map<std::string, std::string> files_below(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        files[relative] = read_file(entry.path().string()).value_or("");
    }
    return files;
}

}  // namespace

std::string taktwerk_exe() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return join_path(parent_path(to_utf8(std::wstring_view(path, length))), "Taktwerk.exe");
}

std::string TaktwerkSandbox::data_folder() const {
    return join_path(join_path(root(), "AppData"), "Taktwerk");
}

std::string TaktwerkSandbox::data_file(const std::string& name) const {
    return join_path(data_folder(), name);
}

TaktwerkRun TaktwerkSandbox::run(const std::vector<std::string>& args,
                                 const EnvironmentChanges& changes) const {
    auto variables = current_environment();
    variables["TAKTWERK_INSTALL_WURZEL"] = root();
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);

    const auto result = run_process(taktwerk_exe(), args, {.environment = environment});
    TaktwerkRun run;
    if (!result) {
        run.exit_code = ~0ul;
        run.output = "Start fehlgeschlagen: " + result.error();
        return run;
    }
    run.exit_code = result->exit_code;
    run.output = result->output;
    run.files = files_below(root());
    return run;
}

}  // namespace tw::testing
