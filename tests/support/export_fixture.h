#pragma once
// An Adrenalin export in memory, for tests that turn one into driver values.
#include <string>
#include <utility>
#include <vector>

#include "profil/adrenalin_profile.h"

namespace tw::testing {

inline ProfileFeature export_feature(int id, std::vector<std::pair<int, int>> states, std::string enabled = "true") {
    ProfileFeature result{id, std::move(enabled), {}};
    for (auto [state, value] : states) result.states.push_back({state, value, true});
    return result;
}

// Clocks, VRAM, voltage, power with TDC, a five-point fan curve and Zero-RPM.
inline AdrenalinProfile full_export() {
    return {"744C",
            "C8",
            {export_feature(26, {{3, 500}, {4, 2600}}), export_feature(5, {{0, 1250}}), export_feature(12, {{0, 1100}}),
             export_feature(3, {{0, 15}, {1, 10}}),
             export_feature(
                 22, {{0, 30}, {1, 20}, {2, 50}, {3, 35}, {4, 70}, {5, 55}, {6, 85}, {7, 75}, {8, 95}, {9, 100}}),
             export_feature(17, {{0, 1}})}};
}

}  // namespace tw::testing
