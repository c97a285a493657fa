/*
 * Builds a separate window that lists the colours the cell pictures lack, each shown as a 48 x 24
 * swatch beside a line of text from colourGapLine. The constructor only lays out the summary
 * label, the list and a Close button. refresh() fills them, reading the session's job at each
 * call, so the list shows the placement as it stands at that moment. Closing the window hides it
 * and keeps its widgets.
 */
#include "app/missing_colours_window.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/statistics.h"
#include "engine/missing_colours.h"
#include "document/session.h"
#include "widgets/translation.h"

namespace tsx {

TMissingColours::TMissingColours(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_session(session)
{
    setObjectName(QStringLiteral("MissingColours"));
    setWindowTitle(tr("Missing Colours"));
    auto* column = new QVBoxLayout(this);
    lbsummary = new QLabel(this);
    lbsummary->setObjectName(QStringLiteral("lbsummary"));
    lbsummary->setWordWrap(true);
    column->addWidget(lbsummary);
    lscolours = new QListWidget(this);
    lscolours->setObjectName(QStringLiteral("lscolours"));
    lscolours->setAccessibleName(tr("Missing Colours"));
    lscolours->setIconSize(QSize(48, 24));
    column->addWidget(lscolours, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(tr("Close"));
    // Close's rejected signal only hides the window, so the same widgets can be shown and
    // refreshed again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::hide);
    column->addWidget(buttons);
    resize(420, 320);
}

void TMissingColours::refresh()
{
    const MosaicJob& job = m_session.job;
    // The list is emptied before either branch, so a self mosaic shows no swatches left over from
    // an earlier refresh.
    lscolours->clear();
    if (job.settings.selfMosaic) {
        lbsummary->setText(tr("A self mosaic draws every cell from the source picture."));
        return;
    }
    // An empty result selects the "no colour is missing" summary below and adds no items.
    const std::vector<ColourGap> gaps = missingColours(job.settings, job.placementGrid, job.workingSignatures);
    lbsummary->setText(gaps.empty() ? tr("No colour is missing: every cell has a close picture.")
                                    : tr("Add pictures of these colours to serve the worst cells better:"));
    for (const ColourGap& gap : gaps) {
        QPixmap swatch(48, 24);
        swatch.fill(QColor(gap.red, gap.green, gap.blue));
        auto* item = new QListWidgetItem(QIcon(swatch), coreText(colourGapLine(gap)), lscolours);
        // The colour is also stored on the item under Qt::UserRole, separate from its icon, so it
        // can be read back from the item itself.
        item->setData(Qt::UserRole, QColor(gap.red, gap.green, gap.blue));
    }
}

}  // namespace tsx
