#pragma once
// What only the window's platform can do for an action: boxes, the file
// dialog, painting now and its timers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct FileFilter {
    std::string name;     // "Adrenalin-Profil (*.xml)"
    std::string pattern;  // "*.xml"
};

enum class BoxIcon : std::uint8_t { Information, Question, Warning, Error };

// What only the window can do for an action.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // A yes/no box owned by the window; true for yes.
    virtual bool ask(std::string_view text, std::string_view title, BoxIcon icon) = 0;
    virtual void tell(std::string_view text, std::string_view title, BoxIcon icon) = 0;
    // The open dialog for an existing file; none when cancelled.
    virtual std::optional<std::string> choose_file(std::string_view title, const std::vector<FileFilter>& filters,
                                                   const std::string& start_folder) = 0;
    // The save dialog for a new file, proposing `file_name`; none when cancelled.
    virtual std::optional<std::string> choose_new_file(std::string_view title, const std::vector<FileFilter>& filters,
                                                       const std::string& start_folder,
                                                       const std::string& file_name) = 0;
    // Paints the state now: a status shows before a box or a long write.
    virtual void show_now() = 0;
    // The 2-s card refresh stays off while an action writes to a card.
    virtual void pause_card_refresh() = 0;
    virtual void resume_card_refresh() = 0;
    virtual void start_animation() = 0;
    virtual double monotonic_s() = 0;
};

}  // namespace tw
