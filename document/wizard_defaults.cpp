/*
 * Builds the job settings the wizard starts from out of the starting values in kWizardDefaults,
 * with one shared value for all three source colour adjustments.
 */
#include "document/wizard_defaults.h"

namespace tsx {

MosaicSettings wizardDefaultSettings()
{
    const WizardDefaults& d = kWizardDefaults;
    MosaicSettings s;
    s.sourceRedAdjust = s.sourceGreenAdjust = s.sourceBlueAdjust = d.sourceAdjust.initial;
    s.rows = d.rows.initial;
    s.cols = d.cols.initial;
    s.cellWidth = d.cellWidth.initial;
    s.cellHeight = d.cellHeight.initial;
    // The mosaic's pixel size follows from the grid: 32 rows of 48-pixel cells give 1536.
    s.mosaicHeight = s.rows * s.cellHeight;
    s.mosaicWidth = s.cols * s.cellWidth;
    s.stretchCells = d.stretchCells;
    // Cutting edges is always the opposite of stretching cells.
    s.cutEdges = !d.stretchCells;
    s.randomLevel = d.randomLevel.initial;
    s.noClose = d.noClose;
    s.maxRepeat = d.maxRepeat.initial;
    return s;
}

}  // namespace tsx
