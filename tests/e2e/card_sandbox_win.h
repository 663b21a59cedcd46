#pragma once
// Where the tray and window tests start: the simulated driver's three cards
// (karten.json) in the sandbox, and the export "genau.xml" assigned to card 1.
#include <gtest/gtest.h>

#include <string>

#include "adl_sim/adl_sim.h"
#include "base/paths.h"
#include "base/system.h"
#include "e2e/taktwerk_run_win.h"
#include "support/sim_driver.h"

namespace tw::testing {

inline std::string card_scenario(const TaktwerkSandbox& sandbox) {
    return join_path(sandbox.root(), "karten.json");
}

inline EnvironmentChanges card_environment(const TaktwerkSandbox& sandbox) {
    return {{adl_sim::kScenarioVariable, card_scenario(sandbox)}};
}

// Only the scenario's first card: GPU 2 and 3 stay empty.
inline ::testing::AssertionResult write_one_card_scenario(const TaktwerkSandbox& sandbox) {
    nlohmann::json scenario = load_test_json("e2e/daten/karten.json");
    // The new array is built from the first card before it replaces the old list. No profile or
    // assignment is written here.
    scenario["cards"] = nlohmann::json::array({scenario["cards"][0]});
    if (!adl_sim::write_scenario(card_scenario(sandbox), scenario)) {
        return ::testing::AssertionFailure() << "Szenario nicht geschrieben";
    }
    return ::testing::AssertionSuccess();
}

// The console modes' start: the scenario's cards and the exports "leise.xml"
// and "zu-hoch.xml" in the profile folder, nothing assigned yet.
inline ::testing::AssertionResult prepare_profile_sandbox(const TaktwerkSandbox& sandbox) {
    if (!adl_sim::write_scenario(card_scenario(sandbox), load_test_json("e2e/daten/karten.json"))) {
        return ::testing::AssertionFailure() << "Szenario nicht geschrieben";
    }
    const std::string profiles = sandbox.data_file("Profile");
    if (!create_folders(profiles)) return ::testing::AssertionFailure() << "Profil-Ordner nicht angelegt";
    for (const char* name : {"leise.xml", "zu-hoch.xml"}) {
        if (!copy_file(e2e_data_file(name), join_path(profiles, name))) {
            return ::testing::AssertionFailure() << name << " nicht im Profil-Ordner";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult prepare_card_sandbox(const TaktwerkSandbox& sandbox) {
    if (!adl_sim::write_scenario(card_scenario(sandbox), load_test_json("e2e/daten/karten.json"))) {
        return ::testing::AssertionFailure() << "Szenario nicht geschrieben";
    }
    const std::string profiles = sandbox.data_file("Profile");
    // The folder must exist before the copy; a failure in either ends the setup before the
    // assignment is written.
    if (!create_folders(profiles) || !copy_file(e2e_data_file("genau.xml"), join_path(profiles, "genau.xml"))) {
        return ::testing::AssertionFailure() << "genau.xml nicht im Profil-Ordner";
    }
    if (!write_file_atomic(sandbox.data_file("zuordnung.ini"), "SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019=genau.xml\r\n")) {
        return ::testing::AssertionFailure() << "zuordnung.ini nicht geschrieben";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tw::testing
