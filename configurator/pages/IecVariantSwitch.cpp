/*
 * Ties a page's variant control to its size combos and to which controls are enabled. Hook makes
 * Preset the variant's change handler. Preset sets each size combo from IecVariantSizes unless a
 * RefreshQuietly is running. Update enables or disables controls as IecVariantControlsOf gives
 * them for the current variant and the device flag.
 */
#include "configurator/pages/IecVariantSwitch.h"

#include "configurator/widgets/ParamControls.h"
#include "configurator/widgets/uParamFrame.h"

#include <QComboBox>

TIecVariantSwitch::TIecVariantSwitch(TParamFrame& page, const TControls& controls, bool pelvarDevice)
    : page_(page), controls_(controls), pelvarDevice_(pelvarDevice)
{
}

void TIecVariantSwitch::Hook()
{
    page_.SetChangeHandler(controls_.Variant, [this](const void*) { Preset(); });
}

void TIecVariantSwitch::RefreshQuietly(const std::function<void()>& refresh)
{
    quiet_ = true;
    try {
        refresh();
    } catch (...) {
        // quiet_ is cleared on both paths, so a refresh that raises does not leave presets
        // switched off.
        quiet_ = false;
        throw;
    }
    quiet_ = false;
}

void TIecVariantSwitch::Preset()
{
    if (quiet_) return;
    const auto sizes = IecVariantSizes(controls_.Variant->ItemIndex());
    // A variant without preset sizes leaves the combos as they are.
    if (!sizes) return;
    for (size_t i = 0; i < controls_.Sizes.size(); ++i) {
        QComboBox* combo = controls_.Sizes[i];
        // The sizes are indexed by each combo's position; findData returns -1 for a value the
        // combo lacks, and setCurrentIndex(-1) then leaves the combo with no selection.
        combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>((*sizes)[i])));
    }
}

void TIecVariantSwitch::Update() const
{
    const TIecVariantControls enabled = IecVariantControlsOf(controls_.Variant->ItemIndex(), pelvarDevice_);
    page_.EnableControl(controls_.Timeouts, enabled.TimeoutsEnabled);
    // The window control follows the timeouts' flag, not a flag of its own.
    page_.EnableControl(controls_.Window, enabled.TimeoutsEnabled);
    for (QWidget* w : controls_.LinkAddress) page_.EnableControl(w, enabled.LinkAddressEnabled);
    page_.EnableControl(controls_.Class2, enabled.Class2Enabled);
}
