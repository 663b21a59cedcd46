#pragma once
// The tray's driver over the ADL binding, with the newer driver interface
// (opened anew with every reconnect) asked for the factory state.
#include <functional>
#include <optional>

#include "tray/tray_state.h"

namespace tw {

struct TrayDriverHooks {
    std::function<Result<AdlLibrary>()> open_adl;
    std::function<std::vector<DesktopDisplay>()> displays;
};

class AdlTrayDriver : public TrayDriver {
public:
    explicit AdlTrayDriver(TrayDriverHooks hooks) : hooks_(std::move(hooks)) {}

    Result<std::vector<GpuCard>> reconnect() override;
    void disconnect() override { adl_.reset(); }
    bool connected() const override { return adl_.has_value(); }
    Result<std::vector<GpuCard>> list_cards() override;
    Result<ProfileComparison> compare(const GpuCard& card, const std::string& profile_file) override;
    ApplyReport apply(const GpuCard& card, const std::string& profile_file) override;
    FactoryState factory_state(const GpuCard& card) override { return tw::factory_state(card); }
    // Nothing while not connected.
    std::optional<GpuSensors> sensors(const GpuCard& card) const;

private:
    TrayDriverHooks hooks_;
    std::optional<AdlLibrary> adl_;
};

}  // namespace tw
