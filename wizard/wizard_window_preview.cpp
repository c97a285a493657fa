// The options step's choices as one set of creation options, and the
// preview that follows them.
#include "wizard/wizard_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include "document/placement_plan.h"
#include "document/session.h"
#include "wizard/placement_preview.h"

namespace tsx {

CreationOptions TFormnew::chosenOptions() const
{
    CreationOptions options;
    options.selfMosaic = cbselfmode->isChecked();
    options.monoCells = cbmonocell->isChecked();
    options.allowVFlip = cbvf->isChecked();
    options.allowHFlip = cbhf->isChecked();
    options.useAll = cbuseall->isChecked();
    options.limitRepeat = cbrepeat->isChecked();
    options.noClose = cbnoclose->isChecked();
    options.maxRepeat = sprepeat->value();
    options.randomLevel = tbrandom->value();
    options.cutEdges = rbcut->isChecked();
    options.colorEnhanceOff = cbceoff->isChecked();
    options.detailGrid = cbdetail->isChecked() ? cbdetailgrid->currentData().toInt() : 0;
    options.placementOrder = rbbest->isChecked() ? PlacementOrder::Together : PlacementOrder::Rows;
    options.minCopyDistance = cbcopies->isChecked() ? spcopies->value() : 0;
    return options;
}

uint32_t TFormnew::placementSeed() const { return m_fixedRandomState.value_or(m_previewSeed); }

void TFormnew::useFixedRandomState(std::optional<uint32_t> state)
{
    m_fixedRandomState = state;
    schedulePreview();
}

void TFormnew::schedulePreview()
{
    if (steps->currentWidget() != plmosaic || m_rendering)
        return;
    // taken when the plan starts, so a burst of changes is read once, as it ends
    plpreview->request([this] { return placementInputs(m_session, chosenOptions(), placementSeed()); });
}

void TFormnew::connectPreview()
{
    // Every choice that changes which picture goes where, or how a cell's
    // picture looks; the flips are drawn only by the render.
    for (QCheckBox* box : { cbselfmode, cbmonocell, cbuseall, cbrepeat, cbnoclose, cbceoff, cbdetail, cbcopies })
        connect(box, &QCheckBox::toggled, this, &TFormnew::schedulePreview);
    for (QRadioButton* radio : { rbcut, rbstretch, rbreading, rbbest })
        connect(radio, &QRadioButton::toggled, this, &TFormnew::schedulePreview);
    for (QSpinBox* spin : { sprepeat, spcopies })
        connect(spin, &QSpinBox::valueChanged, this, &TFormnew::schedulePreview);
    connect(cbdetailgrid, &QComboBox::currentIndexChanged, this, &TFormnew::schedulePreview);
    connect(tbrandom, &QSlider::valueChanged, this, &TFormnew::schedulePreview);

    // names for assistive tools, short forms of what the controls say
    cbselfmode->setAccessibleName(tr("Self Mosaic Mode"));
    cbmonocell->setAccessibleName(tr("Monochrome Mode"));
    cbvf->setAccessibleName(tr("Allow Vertical Flip"));
    cbhf->setAccessibleName(tr("Allow Horizontal Flip"));
    cbuseall->setAccessibleName(tr("Use Every Picture"));
    cbrepeat->setAccessibleName(tr("Limit Repetition"));
    sprepeat->setAccessibleName(tr("Repetition Limit"));
    cbnoclose->setAccessibleName(tr("Never Beside Itself"));
    rbcut->setAccessibleName(tr("Cut the Edge"));
    rbstretch->setAccessibleName(tr("Stretch the Image"));
    cbceoff->setAccessibleName(tr("Colour Enhancement Off"));
    tbrandom->setAccessibleName(tr("Randomize Level"));
    btback3->setAccessibleName(tr("Back"));
    btfinish->setAccessibleName(tr("Finish"));
}

}  // namespace tsx
