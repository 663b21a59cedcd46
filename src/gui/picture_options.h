#pragma once
// "--bild": the options, the result line and the made-up state it renders.
#include <string>
#include <vector>

#include "base/result.h"
#include "gui/window_state.h"

namespace tw {

enum class PictureView { Overview, GamesWithEntries, GamesEmpty, Settings };

struct PictureOptions {
    std::string file;
    int width = 0;
    int height = 0;
    int dpi = 96;
    bool all_details = false;
    PictureView view = PictureView::Overview;
};

inline constexpr int kMinPictureSize = 200;
inline constexpr int kMaxPictureSize = 8000;
inline constexpr int kMinDpi = 48;
inline constexpr int kMaxDpi = 960;

// The errors are the printed lines without "FEHLER: ".
Result<PictureOptions> parse_picture_options(const std::vector<std::string>& args);
// "Bild: {file} ({B}x{H} px, {dpi} dpi, {view})"
std::string picture_result_line(const PictureOptions& options);

// The mock state, every animation settled at its target.
WindowState mock_window_state(const PictureOptions& options);

}  // namespace tw
