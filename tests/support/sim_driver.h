#pragma once
// The simulated driver in-process: a scenario copied into a test folder and
// the product's own binding connected to it.
#include <fstream>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "adl/adl_connect.h"
#include "adl/gpu_cards.h"
#include "adl_sim/adl_sim.h"
#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "support/test_folder.h"

namespace tw::testing {

inline nlohmann::json load_test_json(const std::string& relative_path) {
    const auto text = read_file(join_path(TAKTWERK_TEST_DATA, relative_path));
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

// A fixture of tests/e2e/daten (scenarios, exports, stand-in scripts).
inline std::string e2e_data_file(const std::string& name) {
    return join_path(join_path(join_path(TAKTWERK_TEST_DATA, "e2e"), "daten"), name);
}

// Copies fixture exports from tests/e2e/daten into the profile folder.
inline bool place_test_profiles(std::initializer_list<const char*> names) {
    if (!create_folders(app_paths::profile_folder())) return false;
    for (const char* name : names) {
        if (!copy_file(e2e_data_file(name), join_path(app_paths::profile_folder(), name))) {
            return false;
        }
    }
    return true;
}

class SimulatedDriver {
public:
    explicit SimulatedDriver(const nlohmann::json& scenario) {
        const auto written = adl_sim::write_scenario(path(), scenario);
        EXPECT_TRUE(written) << (written ? "" : written.error());
    }
    std::string path() const { return folder_.file("szenario.json"); }

    Result<AdlLibrary> connect() const {
        const auto lookup = adl_sim::load_library(path());
        return connect_adl(lookup ? &*lookup : nullptr, adl_sim::memory());
    }

    DriverWaiting waiting() const {
        return {[this] { return connect(); }, [] { return std::vector<DesktopDisplay>{}; }, [](int) {}};
    }

    // Changes the scenario the way a test switches driver behaviour.
    void change(const std::function<void(nlohmann::json&)>& edit) const {
        auto state = adl_sim::read_scenario(path());
        ASSERT_TRUE(state);
        edit(*state);
        ASSERT_TRUE(adl_sim::write_scenario(path(), *state));
    }

private:
    TestFolder folder_;
};

}  // namespace tw::testing
