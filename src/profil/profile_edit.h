#pragma once
// Editing a card's profile by hand: its 15 editable values (clocks, VRAM,
// voltage, power, five fan points), set on the card and written back into
// the card's own Adrenalin export after a backup copy, with the card put
// back when the write fails part-way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adl/adlx_library.h"
#include "adl/adlx_werte.h"
#include "adl/gpu_cards.h"
#include "base/result.h"
#include "base/time_stamp.h"

namespace tw {

inline constexpr std::size_t kEditableValues = 15;
inline constexpr std::size_t kEditableFanPoints = 5;
inline constexpr std::size_t kFirstFanValue = 5;  // then temperature, speed per point
using EditorValues = std::array<std::int32_t, kEditableValues>;

// One editable value: its name, the profile value and OD8 setting it stands
// for (from the tuning settings table) and the range it may be stepped in
// before the driver's limits are known.
struct EditableValue {
    std::string label;
    std::string_view unit;
    int feature_id = 0;
    int state_id = 0;
    int od8_index = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    bool small_steps = false;  // % and °C: 1 / 5 / 10
};
EditableValue editable_value(std::size_t index);

// The values in order; none when the fan curve has not five points.
std::optional<EditorValues> flatten_werte(const Werte& werte);
// `base` with these values; its TDC and Zero-RPM stay.
Werte werte_with(Werte base, const EditorValues& values);
// What the card reported, with what it could not report taken from
// `fallback`: a fan curve without five points, and clocks or voltage that
// read as 0 (a getter that failed).
EditorValues read_or(const Werte& read, const EditorValues& fallback);

// The card as an edit sees it.
class EditorCard {
public:
    virtual ~EditorCard() = default;
    virtual Status write(const Werte& werte) = 0;
    virtual Result<Werte> read() = 0;
};

// The card through the process's ADLX connection.
class AdlxEditorCard final : public EditorCard {
public:
    AdlxEditorCard(std::shared_ptr<const AdlxLibrary> adlx, const AdlxGpu& gpu) : adlx_(std::move(adlx)), gpu_(gpu) {}
    Status write(const Werte& werte) override;
    Result<Werte> read() override;

private:
    std::shared_ptr<const AdlxLibrary> adlx_;
    const AdlxGpu& gpu_;
};
// "ADLX (AMD-Tuning-Schnittstelle) nicht verfügbar", "Karte in ADLX nicht gefunden".
Result<AdlxEditorCard> find_editor_card(const GpuCard& card);

// "{stem}.vor-{stamp}.xml", the stamp as yyyymmdd-hhmmss.
std::string backup_name(std::string_view file, const LocalTime& now);

struct ProfileEditResult {
    bool ok = false;
    // "{file} gespeichert …, Sicherung {backup}", or the error.
    std::string text;
    // What the card holds now where that is known and may differ from
    // `before`: the kept values after success, the card's read-back after a
    // failed write that could not be undone.
    std::optional<EditorValues> card_holds;
};

// The profile is read again, a backup copied, the card written with
// `requested` and read back, and the read-back written into the profile.
// `card` is the error text when ADLX or the card is missing; `before` is what
// the card held, restored when the write fails part-way.
ProfileEditResult write_profile_edit(const std::string& profile_path, const EditorValues& before,
                                     const EditorValues& requested, Result<EditorCard*> card, const LocalTime& now);

}  // namespace tw
