// Where the wizard's controls start and what they allow: the one table the
// wizard, a new batch job and the batch tool's checks of its flags all read.
#pragma once

#include "engine/mosaic_job.h"

namespace tsx {

/// A setting's range and starting value.
struct SettingRange {
    int minimum, maximum, initial;
};

/// Where the wizard's controls start and what they allow. A new batch job
/// starts from the same values, and the batch tool's flags check the same
/// ranges, so both roads make the same mosaic from the same choices.
struct WizardDefaults {
    SettingRange sourceAdjust{ -255, 255, 0 };
    SettingRange rows{ 16, 640, 32 };
    SettingRange cols{ 16, 640, 32 };
    SettingRange cellWidth{ 24, 800, 48 };
    SettingRange cellHeight{ 24, 800, 48 };
    SettingRange randomLevel{ 1, 8, 5 };
    SettingRange maxRepeat{ 1, 20, 2 };
    /// Keeping copies apart starts off; this is the distance it offers.
    SettingRange copyDistance{ 1, kMaxCopyDistance, 3 };
    bool noClose = true;
    bool stretchCells = true;
};
inline constexpr WizardDefaults kWizardDefaults{};

/// The job settings the wizard's controls start from.
MosaicSettings wizardDefaultSettings();

}  // namespace tsx
