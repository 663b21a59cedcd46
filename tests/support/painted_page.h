#pragma once
// For tests that paint a page with the recording painter: a window state with
// cards, and the first text drawn with a given content.
#include <algorithm>
#include <string_view>

#include "gui/window_state.h"
#include "malen/recording_painter.h"

namespace tw {

// `count` cards "Radeon RX 7900 XTX" on buses 3, 4, …
inline WindowState state_with_cards(std::size_t count) {
    WindowState s = make_window_state({}, count);
    for (std::size_t i = 0; i < count; ++i) {
        CardView view;
        view.card.name = "Radeon RX 7900 XTX";
        view.card.subsys = "0E3A1DA2";
        view.card.bus = static_cast<int>(3 + i);
        s.cards.push_back(view);
    }
    return s;
}

// A single-line or wrapped text.
inline const DrawOp* find_text(const RecordingPainter& p, std::string_view text) {
    const auto found = std::ranges::find_if(p.ops(), [&](const DrawOp& op) {
        return (op.kind == DrawOp::Kind::Text || op.kind == DrawOp::Kind::WrappedText) && op.text == text;
    });
    return found == p.ops().end() ? nullptr : &*found;
}

}  // namespace tw
