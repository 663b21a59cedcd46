/*
 * Installs and removes the program for one user: the executable, the Start menu shortcut, the Apps
 * & Features entry, the autostart task and the running tray. Effects on the machine go through
 * InstallSystem or the tools it hands out, while Setting carries the paths and the test mode, in
 * which registry, autostart and tray are left alone. install() and uninstall() return the lines to
 * show the user. A step that must succeed ends them with an error, whereas failed cleaning up
 * mostly becomes one of those lines or is ignored. The order of steps matters in both, as neither
 * undoes its earlier steps as a whole.
 */
#include "update/install.h"

#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "update/autostart.h"
#include "update/feed.h"
#include "update/scheduled_tasks.h"

namespace tw::install {
namespace {

constexpr std::string_view kTestRootLine = "Apps & Features: Prüfmodus, kein Eintrag";

// Output of a tool need not be valid UTF-8, so it is repaired before it goes into a message.
std::string trimmed(std::string_view bytes) {
    return std::string(trim(to_valid_utf8(bytes)));
}

Status create_shortcut(const InstallSystem& system, const std::string& shortcut, const std::string& program) {
    const auto not_created = [](const std::string& detail) {
        return fail("Startmenue-Eintrag nicht angelegt (" + detail + ")");
    };
    const std::string folder = parent_path(shortcut);
    if (const Status made = system.create_folders(folder); !made) {
        return not_created("Ordner " + folder + " nicht anlegbar: " + made.error());
    }
    if (const Status saved = system.save_shortcut(shortcut, program); !saved) return not_created(saved.error());
    return {};
}

// Deletes an existing file and reports it as a line.
void remove_with_line(const InstallSystem& system, const std::string& path, std::string_view done,
                      std::string_view kept, std::vector<std::string>& lines) {
    // A missing file is the normal case and adds no line. A failed deletion is reported but does
    // not stop the installation.
    if (!system.exists(path)) return;
    if (const Status removed = system.remove(path); removed) {
        lines.push_back(std::string(done) + ": " + path);
    } else {
        lines.push_back(std::string(kept) + ", konnte nicht gelöscht werden: " + path +
                        bracketed_detail(removed.error()));
    }
}

// Stops at the first failure and leaves the earlier steps done. The program comes first because
// the shortcut points to it and the registry entry states its size. install() may call this a
// second time with another target; the shortcut and the entry then move along.
Status place_program(const InstallSystem& system, const Setting& setting, const std::string& running,
                     const std::string& target) {
    if (const Status copied = copy_program(system, running, target); !copied) return copied;
    if (const Status linked = create_shortcut(system, setting.shortcut, target); !linked) return linked;
    return register_apps_entry(system, setting, target, feed::kProgramVersion);
}

// Windows paths ignore case, but this compares text and folds ASCII letters only: two spellings
// that differ in "Ä" and "ä", or in their separators, count as different files.
bool same_path(const std::string& a, const std::string& b) {
    return equals_ignoring_ascii_case(a, b);
}

}  // namespace

std::string shortcut_path(const std::string& roaming_folder) {
    std::string path = roaming_folder;
    for (const char* part : {"Microsoft", "Windows", "Start Menu", "Programs", "Taktwerk.lnk"}) {
        path = join_path(path, part);
    }
    return path;
}

Setting current_setting() {
    const auto root = environment_variable("TAKTWERK_INSTALL_WURZEL");
    // An empty variable counts as not set, so only a real value switches the test mode on.
    Setting setting{install_paths::locations(), root && !root->empty(), {}};
    setting.shortcut = shortcut_path(setting.paths.roaming_folder);
    return setting;
}

// Lies in the program's own folder, so moving the program there is a plain rename and needs no
// copying.
std::string fallback_copy_of(const std::string& program) {
    return join_path(parent_path(program), kFallbackFile);
}

// Builds the argument lists without running them, one "reg add" per value. "/f" overwrites without
// asking, which lets a repeated installation update the entry.
std::vector<std::vector<std::string>> apps_entry_calls(const std::string& program, std::string_view version,
                                                       std::optional<std::uint64_t> size_bytes) {
    const struct {
        const char* name;
        const char* type;
        std::string data;
    } values[] = {
        {"DisplayName", "REG_SZ", "Taktwerk"},
        {"Publisher", "REG_SZ", "Velmora"},
        {"DisplayVersion", "REG_SZ", std::string(version)},
        {"DisplayIcon", "REG_SZ", program + ",0"},
        {"InstallLocation", "REG_SZ", parent_path(program)},
        {"UninstallString", "REG_SZ", "\"" + program + "\" --deinstallieren"},
        {"EstimatedSize", "REG_DWORD", std::to_string(size_bytes.value_or(0) / 1024)},
        {"NoModify", "REG_DWORD", "1"},
        {"NoRepair", "REG_DWORD", "1"},
    };
    // EstimatedSize is in KB and rounded down: 5,000,000 bytes become 4882. An unknown size is
    // entered as 0.
    std::vector<std::vector<std::string>> calls;
    for (const auto& value : values) {
        calls.push_back({"add", kAppsKey, "/v", value.name, "/t", value.type, "/d", value.data, "/f"});
    }
    return calls;
}

Status register_apps_entry(const InstallSystem& system, const Setting& setting, const std::string& program,
                           std::string_view version) {
    if (setting.test_root) return {};
    // The first failing call ends the loop, and values written before it stay in the registry.
    for (const auto& args : apps_entry_calls(program, version, system.file_size(program))) {
        const auto run = system.tools().run("reg", args);
        if (!run) return fail("reg " + args.front() + ": " + run.error());
        if (run->exit_code != 0) {
            // Wine's and Windows' reg.exe also print errors on standard output.
            const std::string text =
                trimmed(run->error_output).empty() ? trimmed(run->output) : trimmed(run->error_output);
            return fail("reg " + args.front() + ": " + text);
        }
    }
    return {};
}

// A running executable cannot delete itself, so this command line does it from outside. Four pings
// to the own machine take about three seconds, time for the program to end. "&" goes on whatever
// the step before returned, and rmdir without "/S" removes the folder only when it is empty, so
// other files in it survive.
std::string removal_command(const std::string& system_folder, const std::string& program, const std::string& folder) {
    // ping by full path: a "ping.exe" in the install folder (cmd's current
    // folder) must not run instead.
    return cmd_arguments_for("\"" + join_path(system_folder, "ping.exe") + "\" -n 4 127.0.0.1 >nul & del /F /Q \"" +
                             program + "\" & rmdir \"" + folder + "\"");
}

Status copy_program(const InstallSystem& system, const std::string& running, const std::string& target) {
    // Started from its installed place, the program has nothing to copy, and moving itself aside
    // would take away the source.
    if (same_path(running, target)) return {};
    if (const Status made = system.create_folders(parent_path(target)); !made) {
        return fail("Ordner nicht anlegbar: " + made.error());
    }
    if (!system.exists(target)) {
        if (const Status copied = system.copy(running, target); !copied) {
            return fail("Programm nicht kopierbar: " + copied.error());
        }
        return {};
    }
    // Windows lets a running executable be renamed but not overwritten. The old program therefore
    // moves to the fallback name, which is cleared first, and the new one takes its place.
    const std::string fallback = fallback_copy_of(target);
    (void)system.remove(fallback);
    if (const Status moved = system.rename(target, fallback); !moved) return moved;
    // If copying fails, the old program gets its name back, so the shortcut and the autostart task
    // still find something to start.
    if (const Status copied = system.copy(running, target); !copied) {
        (void)system.rename(fallback, target);
        return fail("Programm nicht kopierbar: " + copied.error());
    }
    return {};
}

Result<std::vector<std::string>> install(const InstallSystem& system, const Setting& setting) {
    const auto running = system.running_program();
    if (!running) return fail(running.error());
    const auto& paths = setting.paths;
    std::string installed = paths.installed_program;
    // Runs before the tray is stopped, so a failure here leaves the user's running tray as it was.
    if (const Status placed = place_program(system, setting, *running, installed); !placed) return fail(placed.error());
    if (!setting.test_root) {
        if (const auto stopped = system.stop_tray(); !stopped) return fail(stopped.error());
    }

    std::vector<std::string> lines;
    if (setting.test_root) {
        lines.emplace_back("Autostart: Prüfmodus – Aufgabe nicht angefasst");
    } else if (const auto autostart = autostart_on_for_program(system.tools(), installed)) {
        lines.push_back(*autostart);
    } else {
        // The task could not be changed and may still start the older path, so the program has to
        // live there. The new copy is removed and everything is placed again with the older path
        // as target, which also redirects the shortcut and the registry entry.
        lines.push_back("Autostart nicht umbiegbar ohne Admin (" + autostart.error() +
                        "). Installation bleibt am alten Ort: " + paths.older_program);
        (void)system.remove(installed);
        installed = paths.older_program;
        if (const Status placed = place_program(system, setting, *running, installed); !placed) {
            return fail(placed.error());
        }
    }
    lines.push_back("Programm: " + installed);
    lines.push_back("Startmenue: " + setting.shortcut);
    lines.push_back(setting.test_root ? std::string(kTestRootLine) : "Apps & Features: " + std::string(kAppsKey));

    // After the retreat above, the older path is the installation itself and must not be deleted.
    if (!same_path(paths.older_program, installed)) {
        remove_with_line(system, paths.older_program, "alte Fassung entfernt", "alte Fassung bleibt", lines);
    }
    // The three places can coincide. Once a copy is deleted, the repeat finds no file and adds no
    // line. This comes after stopping the tray, which may have been running from the renamed file.
    for (const std::string& program : {installed, *running, paths.older_program}) {
        remove_with_line(system, fallback_copy_of(program), "Rückfall-Fassung entfernt", "Rückfall-Fassung bleibt",
                         lines);
    }
    if (!setting.test_root) {
        // The installation is complete by now, so a tray that does not start adds a line instead
        // of an error.
        const Status started = system.start_tray(installed);
        lines.push_back(started ? "Tray: wieder gestartet" : started.error());
    }
    system.log("Installiert: " + installed);
    return lines;
}

Result<std::vector<std::string>> uninstall(const InstallSystem& system, const Setting& setting,
                                           const std::function<std::string()>& remove_smart_task) {
    const auto running = system.running_program();
    if (!running) return fail(running.error());
    const auto& paths = setting.paths;
    std::vector<std::string> lines;
    if (!setting.test_root) {
        // Goes first because it can be refused: nothing else has been touched yet, so the message
        // that nothing was changed is true. A task left behind would go on starting a program that
        // is gone.
        const auto autostart = autostart_off(system.tools());
        if (!autostart) {
            system.log("Deinstallation abgebrochen: Autostart-Aufgabe nicht entfernbar, nichts geändert");
            return fail("Deinstallation abgebrochen: Autostart-Aufgabe nicht entfernbar (" + autostart.error() +
                        "). Nichts wurde geändert.");
        }
        lines.push_back(*autostart);
        lines.push_back(remove_smart_task());
        // The tray has to end before the files go, as Windows does not delete an executable that
        // is running.
        if (const auto stopped = system.stop_tray(); !stopped) return fail(stopped.error());
    }
    (void)system.remove(setting.shortcut);
    // Left behind only by an install that was cut off mid-save.
    (void)system.remove(temporary_path(setting.shortcut));
    lines.emplace_back("Startmenue entfernt");
    if (setting.test_root) {
        lines.emplace_back(kTestRootLine);
    } else if (const auto run = system.tools().run("reg", {"delete", kAppsKey, "/f"}); run && run->exit_code == 0) {
        lines.emplace_back("Apps & Features-Eintrag entfernt");
    } else {
        // Three cases: reg could not be run at all, it failed with text on the error output, or it
        // failed with text on standard output only. None of them stops the removal of the files.
        const std::string error =
            !run ? run.error()
                 : (trimmed(run->error_output).empty() ? trimmed(run->output) : trimmed(run->error_output));
        lines.push_back("Apps & Features-Eintrag nicht entfernt (" + error + ")");
    }
    for (const std::string& path :
         {fallback_copy_of(paths.installed_program), join_path(paths.install_folder, kPendingFile), paths.older_program,
          fallback_copy_of(paths.older_program)}) {
        // The running program is skipped here, as it cannot be deleted yet; the branch below deals
        // with it.
        if (!same_path(path, *running)) (void)system.remove(path);
    }
    const bool inside_install_folder = same_path(parent_path(*running), paths.install_folder);
    // When this process is itself one of the installed copies, its deletion is left to a command
    // that runs after it has ended. Comparing the parent folder also covers a copy there under
    // another file name. Started from elsewhere, such as a download folder, the program can remove
    // the installed file directly and leaves its own file alone.
    if (inside_install_folder || same_path(*running, paths.older_program)) {
        const Status started =
            system.remove_after_exit(removal_command(system.tools().system_folder(), *running, paths.install_folder));
        lines.push_back(started ? "Programm wird nach Programmende entfernt: " + *running : started.error());
    } else {
        (void)system.remove(paths.installed_program);
        system.remove_empty_folder(paths.install_folder);
        lines.emplace_back("Programm entfernt");
    }
    lines.emplace_back("Profile und Einstellungen bleiben in %APPDATA%\\Taktwerk");
    system.log("Deinstalliert (Profile bleiben)");
    return lines;
}

}  // namespace tw::install
