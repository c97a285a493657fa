/*
 * Builds the "Cell" dock: a picture preview above a form of selectable labels, a row with a colour
 * swatch, and a Show in Folder button. showDetails keeps a copy of the details it is given and
 * fills every label from it, writing "(none)" or "(unknown)" where a value is missing. It reloads
 * the preview only when the path changes. The button opens the folder of the last shown path
 * through the replaceable openFolder hook.
 */
#include "app/cell_panel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "widgets/picture_preview.h"

namespace tsx {

CellPanel::CellPanel(QWidget* parent)
    : QDockWidget(tr("Cell"), parent)
{
    setObjectName(QStringLiteral("CellPanel"));
    setAccessibleName(tr("Cell"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    preview = new PicturePreview(body);
    preview->setAccessibleName(tr("Cell Picture"));
    column->addWidget(preview, 0, Qt::AlignHCenter);

    auto* form = new QFormLayout;
    // Gives each text label an object name and an accessible name, lets the mouse select its text,
    // and adds it as a form row captioned "caption:".
    auto label = [&](QLabel*& target, const char* name, const QString& caption) {
        target = new QLabel(body);
        target->setObjectName(QLatin1String(name));
        target->setAccessibleName(caption);
        target->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(tr("%1:").arg(caption), target);
    };
    label(cellLabel, "cellLabel", tr("Cell"));
    label(pathLabel, "pathLabel", tr("File"));
    pathLabel->setWordWrap(true);
    label(signatureLabel, "signatureLabel", tr("Signature"));
    swatch = new QLabel(body);
    swatch->setObjectName(QStringLiteral("swatch"));
    swatch->setFixedSize(16, 16);
    swatch->setAutoFillBackground(true);
    colourLabel = new QLabel(body);
    colourLabel->setObjectName(QStringLiteral("colourLabel"));
    colourLabel->setAccessibleName(tr("Cell Colour"));
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(swatch);
    colourRow->addWidget(colourLabel, 1);
    form->addRow(tr("Cell Colour:"), colourRow);
    label(distanceLabel, "distanceLabel", tr("Distance"));
    column->addLayout(form);

    showInFolder = new QPushButton(tr("Show in Folder"), body);
    showInFolder->setObjectName(QStringLiteral("showInFolder"));
    showInFolder->setAccessibleName(tr("Show in Folder"));
    column->addWidget(showInFolder);
    column->addStretch(1);
    setWidget(body);
    connect(showInFolder, &QPushButton::clicked, this, &CellPanel::showInFolderClick);

    // The default opener hands the folder to the desktop as a local file URL; tests can replace
    // it.
    openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

void CellPanel::showDetails(const CellDetails& d)
{
    // Kept so that showInFolderClick opens the folder of the cell shown last, not of a later one.
    m_details = d;
    QString cell = tr("%1, %2").arg(d.col).arg(d.row);
    if (d.locked)
        cell = tr("%1 (locked)").arg(cell);
    // For example, col 3, row 5, locked, with 4 cells selected reads "3, 5 (locked) - 4 cells
    // selected"; a selection of one adds nothing.
    if (d.selected > 1)
        cell = tr("%1 - %2 cells selected").arg(cell).arg(d.selected);
    cellLabel->setText(cell);
    pathLabel->setText(d.path.isEmpty() ? tr("(none)") : d.path);
    signatureLabel->setText(d.signature.isEmpty() ? tr("(none)") : d.signature);
    colourLabel->setText(d.colourKnown ? d.cellColour : tr("(unknown)"));
    QPalette palette = swatch->palette();
    // When the colour is unknown, the swatch takes the palette's Base colour, so it shows as an
    // empty field.
    palette.setColor(QPalette::Window, d.colourKnown ? QColor(d.red, d.green, d.blue) : palette.color(QPalette::Base));
    swatch->setPalette(palette);
    // A distance of -1, the default, means none is known.
    distanceLabel->setText(d.distance >= 0 ? QString::number(d.distance) : tr("(unknown)"));
    showInFolder->setEnabled(!d.path.isEmpty());
    // The path last handed to the preview is kept in its "shownPath" property, so showing the same
    // picture again does not load the file again.
    if (preview->property("shownPath").toString() != d.path) {
        preview->setProperty("shownPath", d.path);
        preview->showFile(d.path);
    }
}

void CellPanel::showInFolderClick()
{
    // Nothing happens when no path is shown or when the hook has been emptied.
    if (m_details.path.isEmpty() || !openFolder)
        return;
    openFolder(QFileInfo(m_details.path).absolutePath());
}

}  // namespace tsx
