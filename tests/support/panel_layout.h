#pragma once
// Checks a painted panel: every control and every text box lies inside it,
// and no two controls share a point. One line per fault, empty when sound.
#include <string>
#include <vector>

#include "malen/hit_target.h"
#include "malen/recording_painter.h"

namespace tw {

inline std::vector<std::string> panel_layout_faults(const HitList& hits, const std::vector<DrawOp>& ops,
                                                    const LayoutRect& panel) {
    const auto inside = [&](const LayoutRect& r) {
        return r.x >= panel.x && r.x + r.width <= panel.x + panel.width && r.y >= panel.y &&
               r.y + r.height <= panel.y + panel.height;
    };
    const auto apart = [](const LayoutRect& a, const LayoutRect& b) {
        return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    };
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (!inside(hits[i].rect)) faults.push_back("Ziel " + std::to_string(i) + " ragt heraus");
        for (std::size_t j = i + 1; j < hits.size(); ++j) {
            if (!apart(hits[i].rect, hits[j].rect)) {
                faults.push_back("Ziele " + std::to_string(i) + " und " + std::to_string(j) + " überlappen");
            }
        }
    }
    for (const DrawOp& op : ops) {
        const bool text = op.kind == DrawOp::Kind::Text || op.kind == DrawOp::Kind::WrappedText;
        if (text && !inside(op.rect)) faults.push_back("Text „" + op.text + "“ ragt heraus");
    }
    return faults;
}

}  // namespace tw
