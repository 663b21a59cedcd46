#pragma once
// The history block as a named, pagefile-backed file mapping.
#include <cstdint>
#include <optional>

#include "base/handle_win.h"
#include "base/result.h"
#include "verlauf/history_ring.h"

namespace tw {

inline constexpr const wchar_t* kHistoryBlockName = L"Local\\TaktwerkVerlauf2";

namespace handle_detail {
inline void unmap_view(void* view) {
    ::UnmapViewOfFile(view);
}
}  // namespace handle_detail
using UniqueView = UniqueResource<void*, handle_detail::unmap_view, 0>;

// The tray's block, mapped for writing until the process ends.
class HistoryBlock {
public:
    // Nothing when the mapping cannot be created or mapped.
    static std::optional<HistoryBlock> create();
    std::uint32_t* words() const { return static_cast<std::uint32_t*>(view_.get()); }

private:
    UniqueHandle mapping_;
    UniqueView view_;
};

// The window's once-a-second copy: opens the block read-only, copies what is
// new and closes it again, so the block goes with the tray.
bool copy_new_history_from_block(HistoryCopy& copy);

// The whole hour for an export, read while the block is held, so a tray that
// ends meanwhile leaves a complete copy. Fails with kNoHistoryText without a
// tray or samples, and says so when the tray keeps another layout.
Status copy_history_for_export(HistoryCopy& copy);

}  // namespace tw
