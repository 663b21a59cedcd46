#pragma once
// Per-user install and uninstall: the program in the install folder, the
// Start-menu shortcut, the Apps & Features entry, the autostart task and the
// tray around it. The steps and their texts are decided here; InstallSystem
// does the file, process and tool work.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/system_tools.h"
#include "update/install_paths.h"

namespace tw::install {

inline constexpr const char* kAppsKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Taktwerk";
inline constexpr const char* kFallbackFile = "Taktwerk.alt.exe";
inline constexpr const char* kPendingFile = "Taktwerk.neu.exe";

struct TrayStop {
    bool stopped = false;
    unsigned long pid = 0;
};

class InstallSystem {
public:
    virtual ~InstallSystem() = default;
    virtual const SystemTools& tools() const = 0;
    virtual Result<std::string> running_program() const = 0;
    virtual bool exists(const std::string& path) const = 0;
    virtual Status create_folders(const std::string& path) const = 0;
    virtual Status copy(const std::string& from, const std::string& to) const = 0;
    // Never replaces an existing target.
    virtual Status rename(const std::string& from, const std::string& to) const = 0;
    virtual Status remove(const std::string& path) const = 0;
    virtual void remove_empty_folder(const std::string& path) const = 0;
    virtual std::optional<std::uint64_t> file_size(const std::string& path) const = 0;
    // The shell's link at `shortcut` to `program`, working in its folder.
    // Whole or not at all: an existing link stays until the new one is
    // complete. The error names the step that failed.
    virtual Status save_shortcut(const std::string& shortcut, const std::string& program) const = 0;
    virtual Result<TrayStop> stop_tray() const = 0;
    virtual Status start_tray(const std::string& program) const = 0;
    // cmd.exe that waits a little, then deletes the program and its folder.
    virtual Status remove_after_exit(const std::string& cmd_arguments) const = 0;
    virtual void log(const std::string& line) const = 0;
};

// The locations with "TAKTWERK_INSTALL_WURZEL" (test root) or without.
struct Setting {
    install_paths::Locations paths;
    bool test_root = false;
    std::string shortcut;
};
Setting current_setting();
std::string shortcut_path(const std::string& roaming_folder);
std::string fallback_copy_of(const std::string& program);

// The reg.exe argument lists for the nine values, in order.
std::vector<std::vector<std::string>> apps_entry_calls(const std::string& program, std::string_view version,
                                                       std::optional<std::uint64_t> size_bytes);
Status register_apps_entry(const InstallSystem& system, const Setting& setting, const std::string& program,
                           std::string_view version);

// The cmd.exe argument text that removes the program after it ended.
std::string removal_command(const std::string& system_folder, const std::string& program, const std::string& folder);

Status copy_program(const InstallSystem& system, const std::string& running, const std::string& target);

Result<std::vector<std::string>> install(const InstallSystem& system, const Setting& setting);
// `remove_smart_task` belongs to the SMART subsystem above this one; the host
// passes it in and it returns its result line.
Result<std::vector<std::string>> uninstall(const InstallSystem& system, const Setting& setting,
                                           const std::function<std::string()>& remove_smart_task);

}  // namespace tw::install
