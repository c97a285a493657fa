/*
 * Lets the user select, inspect and change single cells of a rendered mosaic. Mouse events on the
 * view reach eventFilter, which keeps the selection, anchor and hover text; an Overlay child draws
 * the selection and lock marks, and a dock panel shows the anchor cell's details. Picture commands
 * build a Pending step whose compute function and cell redraw run on the m_drawing worker;
 * finishEdit then turns the result into an EditStep on the UI thread, applies it and pushes it on
 * the session history. Lock and Unlock skip the worker and commit through commitMarks. Every
 * command first checks its action's enabled state, which updateActions recomputes after each
 * change.
 */
#include "app/cell_editor.h"

#include <algorithm>
#include <exception>
#include <new>

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/cell_panel.h"
#include "app/main_window.h"
#include "imageio/picture.h"
#include "raster/errors.h"
#include "widgets/dxpaintbox.h"
#include "widgets/dialogs.h"
#include "widgets/picture_preview.h"
#include "widgets/translation.h"
#include "document/image_list.h"
#include "document/session.h"

namespace tsx {

namespace {

// Reasons shown in place of a disabled action's tip; they are marked for translation here and
// passed through tr() when used, in the tsx::CellEditor context.
constexpr const char* kWhyRendering = QT_TRANSLATE_NOOP("tsx::CellEditor", "Not while the mosaic is being drawn");
constexpr const char* kWhyBusy = QT_TRANSLATE_NOOP("tsx::CellEditor", "Not while changed cells are being drawn");
constexpr const char* kWhyNoMosaic = QT_TRANSLATE_NOOP("tsx::CellEditor", "Make or load a mosaic first");
constexpr const char* kWhySelfMosaic = QT_TRANSLATE_NOOP("tsx::CellEditor", "Every cell of a self mosaic shows the source picture");
constexpr const char* kWhyNoSelection = QT_TRANSLATE_NOOP("tsx::CellEditor", "Select a cell first");
// A report of cells that could not be drawn names this many.
constexpr size_t kFailuresShown = 10;

// One use more or fewer of a picture, in place: a selection may hold every
// cell, and copying the signatures for each would be slow.
void moveUse(std::vector<uint8_t>& signatures, int32_t index, int delta)
{
    // A negative index or one past the signatures, as a cell with no picture gives, is ignored, so
    // moving a use off or onto it does nothing.
    if (index < 0 || size_t(index) >= signatureCount(signatures))
        return;
    CellSignature sig = signatureAt(signatures, size_t(index));
    // The sum is taken in unsigned arithmetic, so a delta of -1 lowers the count by one through
    // modular wrap.
    sig.useCount = int32_t(uint32_t(sig.useCount) + uint32_t(delta));
    setSignatureAt(signatures, size_t(index), sig);
}

// The side of the box each thumbnail is fitted into, and of the chooser list's icons and
// placeholders.
constexpr int kThumbnailSide = 48;

// A picture shrunk to fit a thumbnail, or a null image when it cannot be read.
QImage thumbnailOf(const std::string& path)
{
    // Any failure while loading, converting or shrinking gives a null image, which the chooser
    // skips, leaving the row's blank placeholder.
    try {
        TPicture picture;
        LoadPicture(path, picture);
        const TGraphic* graphic = picture.Graphic();
        const TDIB* source = graphic ? graphic->PixelRaster() : nullptr;
        if (!source || source->IsEmpty())
            return {};
        TDIB converted;
        // source is pointed at the 24-bit raster; converted lives to the end of the try block, so
        // that reference stays valid while it is read.
        source = &in24Bits(*source, converted);
        const int w = source->Width(), h = source->Height();
        // The longer side becomes 48 and the other keeps the ratio but is at least 1. For example,
        // 200 x 100 gives 48 x 24, 100 x 300 gives 16 x 48, and 1000 x 10 gives 48 x 1.
        const int tw = w >= h ? kThumbnailSide : std::max(1, kThumbnailSide * w / h);
        const int th = w >= h ? std::max(1, kThumbnailSide * h / w) : kThumbnailSide;
        TDIB small;
        small.Allocate(tw, th, 24);
        stretchAreaAverage(*source, TRect{ 0, 0, w, h }, small, TRect{ 0, 0, tw, th });
        QImage image(tw, th, QImage::Format_RGB888);
        for (int y = 0; y < th; ++y) {
            const uint8_t* from = small.ScanLine(y);
            uchar* to = image.scanLine(y);
            for (int x = 0; x < tw; ++x, from += 3, to += 3) {
                // The first and third bytes of each pixel are swapped between the raster and
                // Format_RGB888, and the middle byte is kept.
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        return image;
    } catch (...) {
        return {};
    }
}

// Only the last part of the path, decoded with the local 8-bit encoding, as the list rows and
// hover text show it.
QString fileNameOf(const std::string& path) { return QFileInfo(QString::fromLocal8Bit(path.c_str())).fileName(); }

}  // namespace

// Draws the selection's outline and the locked cells' mark over the view,
// letting the mouse through to it.
class CellEditor::Overlay : public QWidget {
public:
    // A child of the view that covers all of it. Clicks pass through to the view, and with no
    // system background only what paintEvent draws covers the picture. Its size is kept in step
    // with the view by eventFilter and renderEnded.
    Overlay(CellEditor& editor, QWidget* view)
        : QWidget(view), m_editor(editor)
    {
        setObjectName(QStringLiteral("cellOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        resize(view->size());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const MosaicSettings& s = m_editor.m_session.job.settings;
        // A zero or negative cell size would divide by zero below, and before a render there are
        // no cells to mark.
        if (!m_editor.rendered() || s.cellWidth <= 0 || s.cellHeight <= 0)
            return;
        if (m_editor.m_selection.empty() && m_editor.m_session.marks.locked.empty())
            return;
        // only the cells of the exposed part are looked at: a selection may
        // hold every cell of a 640 x 640 mosaic
        const TDXPaintBox* view = m_editor.m_window.ddmainimg;
        const QRect area = event->rect();
        // The exposed rectangle's corners in mosaic pixels. The far corner is one past the last
        // exposed pixel, so a partly exposed last cell is included. With cellWidth 20 and x from
        // 35 to 95, columns 1 to 4 are looked at.
        const QPointF from = view->toRaster(QPointF(area.topLeft()));
        const QPointF to = view->toRaster(QPointF(area.left() + area.width(), area.top() + area.height()));
        const int c0 = std::max(0, int(from.x()) / s.cellWidth),
                  c1 = std::min(s.cols - 1, int(to.x()) / s.cellWidth);
        const int r0 = std::max(0, int(from.y()) / s.cellHeight),
                  r1 = std::min(s.rows - 1, int(to.y()) / s.cellHeight);
        QPainter painter(this);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                // the cell's edges on the screen, so neighbours share them at any zoom
                const QRectF edges
                    = view->toWidget(QRectF(c * s.cellWidth, r * s.cellHeight, s.cellWidth, s.cellHeight));
                // Both edges are rounded, and the right and bottom ones are made inclusive, so
                // each cell ends one pixel before its neighbour starts. For example, 10.4 to 30.6
                // gives pixels 10 to 30, and the next cell starts at 31.
                const QRect cell(QPoint(int(std::lround(edges.left())), int(std::lround(edges.top()))),
                    QPoint(int(std::lround(edges.right())) - 1, int(std::lround(edges.bottom())) - 1));
                if (cell.isEmpty())
                    continue;
                if (m_editor.m_selection.count({ c, r })) {
                    // The outline is three pixels deep on each side, so it needs at least 6 pixels
                    // each way to leave the picture visible.
                    if (cell.width() >= 6 && cell.height() >= 6) {
                        // dark and light together show on any picture
                        painter.setPen(QPen(Qt::black, 1));
                        painter.drawRect(cell.adjusted(0, 0, -1, -1));
                        painter.setPen(QPen(Qt::white, 1));
                        painter.drawRect(cell.adjusted(1, 1, -2, -2));
                        painter.drawRect(cell.adjusted(2, 2, -3, -3));
                    } else {
                        // too small for an outline: a light veil
                        painter.fillRect(cell, QColor(255, 255, 255, 170));
                    }
                }
                // over the outline, so a selected locked cell still shows it
                if (m_editor.m_session.marks.locked.count({ c, r })) {
                    // A square in the top right corner, a quarter of the cell's shorter side but
                    // at least 4, and never larger than the cell. A 40 x 30 cell gets 7, and a 3 x
                    // 3 cell gets 3.
                    const int side = std::min({ std::max(4, std::min(cell.width(), cell.height()) / 4),
                        cell.width(), cell.height() });
                    painter.fillRect(QRect(cell.right() - side + 1, cell.top(), side, side), QColor(255, 190, 0));
                    // The frame is one pixel smaller in size, so the pen's outside edge lies on
                    // the filled square's edge; on squares of 2 or less it would cover the colour.
                    if (side > 2) {
                        painter.setPen(Qt::black);
                        painter.drawRect(QRect(cell.right() - side + 1, cell.top(), side - 1, side - 1));
                    }
                }
            }
        }
    }

private:
    // The overlay reads the editor's selection, session and window on every paint and stores no
    // state of its own.
    CellEditor& m_editor;
};

// One command's work on the worker thread and what it gives back.
struct CellEditor::Pending {
    // The step's name for the history; the texts passed here are marked for translation.
    QString name;
    // The marks the session takes when the step is committed; finishEdit also records a step when
    // only these differ.
    CellMarks marksAfter;
    // Runs on the worker and gives the cell changes that are redrawn there.
    std::function<std::vector<CellChange>()> compute;
    // A copy of the ImageList paths taken when the edit starts, so the worker reads its own
    // vector.
    std::vector<std::string> paths;
    // Filled by the worker: the changes actually drawn, their new pixels and the failures;
    // finishEdit reads it after the task has ended.
    RedrawnCells redrawn;
    std::vector<TDIB> pixelsBefore;
};

// Hooks the editor into the window: it filters the view's events, lays the overlay over the view,
// docks the details panel hidden and adds the hover field to the status bar.
CellEditor::CellEditor(TForm1& window, Session& session)
    : QObject(&window), m_window(window), m_session(session)
{
    setObjectName(QStringLiteral("cellEditor"));
    TDXPaintBox* view = window.ddmainimg;
    view->setMouseTracking(true);
    view->installEventFilter(this);
    m_overlay = new Overlay(*this, view);

    panel = new CellPanel(&window);
    window.addDockWidget(Qt::RightDockWidgetArea, panel);
    panel->hide();

    hoverLabel = new QLabel(&window);
    hoverLabel->setObjectName(QStringLiteral("hoverLabel"));
    hoverLabel->setAccessibleName(tr("Cell Under the Mouse"));
    window.statusBar()->addPermanentWidget(hoverLabel);

    // Each action keeps its text without the mnemonic '&' in data(), which updateActions joins
    // with the current reason or tip. The window shortcut context lets single keys such as N work
    // anywhere in the window.
    auto action = [&](QAction*& target, const char* name, const QString& text, const QKeySequence& keys,
                      void (CellEditor::*handler)()) {
        target = new QAction(text, &window);
        target->setObjectName(QLatin1String(name));
        QString plain = text;
        plain.remove(QLatin1Char('&'));
        target->setData(plain);  // the accessible name; the tips change with the state
        target->setShortcut(keys);
        target->setShortcutContext(Qt::WindowShortcut);
        window.addAction(target);
        connect(target, &QAction::triggered, this, handler);
    };
    action(NextCandidate1, "NextCandidate1", tr("&Next Candidate"), QKeySequence(Qt::Key_N), &CellEditor::nextCandidate);
    action(ChoosePicture1, "ChoosePicture1", tr("C&hoose Picture…"), QKeySequence(Qt::Key_C), &CellEditor::choosePicture);
    action(Lock1, "Lock1", tr("&Lock"), QKeySequence(Qt::Key_L), &CellEditor::lockCells);
    action(Unlock1, "Unlock1", tr("U&nlock"), QKeySequence(Qt::SHIFT | Qt::Key_L), &CellEditor::unlockCells);
    action(ExcludePicture1, "ExcludePicture1", tr("&Exclude Picture"), QKeySequence(Qt::Key_Delete),
           &CellEditor::excludePicture);
    action(Replace1, "Replace1", tr("&Re-place Unlocked Cells"), QKeySequence(Qt::CTRL | Qt::Key_R),
           &CellEditor::replaceUnlocked);
    action(Undo1, "Undo1", tr("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), &CellEditor::undo);
    action(Redo1, "Redo1", tr("Re&do"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &CellEditor::redo);

    // The chooser is a replaceable function; commands call it rather than defaultChooser directly.
    pictureChooser = [this](QWidget* parent, int current) { return defaultChooser(parent, current); };
    // While an edit draws, the hover field shows the command's text followed by the worker's
    // percentage.
    connect(&m_drawing, &UiTask::progressed, this,
        [this](qint64 percent) { hoverLabel->setText(tr("%1 %2%").arg(m_drawingText).arg(percent)); });
    connect(&m_drawing, &UiTask::ended, this, &CellEditor::finishEdit);
    // Sets the actions' starting state: before a render they are off with the no-mosaic reason.
    updateActions();
}

CellEditor::~CellEditor()
{
    // the worker reads the session, which outlives the window, and writes
    // the pending step, which goes with the editor; what it reports after
    // this is not delivered
    m_drawing.wait();
}

// Builds the Edit menu from the same QAction objects as the context menu, so both share shortcuts
// and enabled state.
void CellEditor::addMenu(QMenuBar* bar, QAction* before)
{
    Edit1 = new QMenu(tr("Edit"), bar);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    bar->insertMenu(before, Edit1);
    Edit1->addAction(Undo1);
    Edit1->addAction(Redo1);
    Edit1->addSeparator();
    for (QAction* a : { NextCandidate1, ChoosePicture1, Lock1, Unlock1, ExcludePicture1 })
        Edit1->addAction(a);
    Edit1->addSeparator();
    Edit1->addAction(Replace1);
}

const CellMarks& CellEditor::marks() const { return m_session.marks; }

const EditHistory& CellEditor::history() const { return m_session.history; }

// The number of ImageList pictures the commands work with: the chooser lists only these, and
// chosen or excluded indices must be below it.
int CellEditor::pictureCount() const
{
    return editablePictureCount(m_session.job, m_session.imageList.count());
}

// Edits need a rendered 24-bit mosaic with at least one row and column, and no render or edit may
// be running.
bool CellEditor::canEdit() const
{
    const MosaicJob& job = m_session.job;
    const MosaicSettings& s = job.settings;
    return rendered() && !m_rendering && !isBusy() && s.rows > 0 && s.cols > 0 && job.mosaicImage.BitCount() == 24;
}

bool CellEditor::rendered() const { return m_session.state == MosaicState::Rendered; }

std::vector<CellRef> CellEditor::selectedCells() const { return { m_selection.begin(), m_selection.end() }; }

void CellEditor::jobReplaced()
{
    // the pixels the history holds are drawn anew; the marks are the job's
    m_session.history.clear();
    // The selected cells belong to the old grid and could lie outside the new one.
    m_selection.clear();
    m_overlay->update();
    updatePanel();
    updateActions();
}

void CellEditor::mosaicCleared()
{
    // the job stays as it was, and with it its locks and exclusions, which a
    // project saved now keeps; only the pixels to edit are gone
    m_session.history.clear();
    m_selection.clear();
    m_overlay->update();
    updatePanel();
    updateActions();
}

void CellEditor::renderingChanged(bool rendering)
{
    // the window also locks its commands while an edit draws; that is not a render
    m_rendering = rendering && !isBusy();
    updateActions();
}

// A new render can change the view's size, so the overlay is resized to cover it again.
void CellEditor::renderEnded()
{
    m_overlay->resize(m_window.ddmainimg->size());
    m_overlay->update();
    updateActions();
}

// Without add the selection is replaced; cells outside the grid are dropped, and duplicates merge
// in the set. An empty list with add only refreshes the overlay, panel and actions.
void CellEditor::select(const std::vector<CellRef>& cells, bool add)
{
    if (!add)
        m_selection.clear();
    const MosaicSettings& s = m_session.job.settings;
    for (const CellRef& cell : cells)
        if (cell.col >= 0 && cell.row >= 0 && cell.col < s.cols && cell.row < s.rows)
            m_selection.insert(cell);
    m_overlay->update();
    updatePanel();
    updateActions();
}

// Builds the hover text, for example "Cell 3, 5: tree.jpg, distance 12, locked". In a self mosaic
// every cell names the source file, and an index outside the ImageList is reported as a number.
QString CellEditor::describeCell(CellRef cell) const
{
    const MosaicJob& job = m_session.job;
    const QString place = tr("Cell %1, %2").arg(cell.col).arg(cell.row);
    if (job.settings.selfMosaic)
        return tr("%1: %2").arg(place, fileNameOf(m_session.sourceFileName));
    const int index = job.placementGrid.at(cell.col, cell.row).imageIndex;
    if (index < 0 || size_t(index) >= m_session.imageList.count())
        return tr("%1: picture %2 is not in the ImageList").arg(place).arg(index);
    QString text = tr("%1: %2").arg(place, fileNameOf(m_session.imageList.path(index)));
    const int distance = matchDistance(job, cell, index);
    // A negative distance leaves out the distance part.
    if (distance >= 0)
        text = tr("%1, distance %2").arg(text).arg(distance);
    if (m_session.marks.locked.count(cell))
        text = tr("%1, locked").arg(text);
    return text;
}

void CellEditor::updatePanel()
{
    if (m_selection.empty() || !rendered()) {
        panel->hide();
        return;
    }
    const MosaicJob& job = m_session.job;
    // The anchor is shown when it is still selected; otherwise the first cell in the set's order
    // is shown.
    const CellRef cell = m_selection.count(m_anchor) ? m_anchor : *m_selection.begin();
    CellDetails d;
    d.col = cell.col;
    d.row = cell.row;
    d.selected = int(m_selection.size());
    d.locked = m_session.marks.locked.count(cell) > 0;
    const int index = job.placementGrid.at(cell.col, cell.row).imageIndex;
    if (job.settings.selfMosaic)
        d.path = QString::fromLocal8Bit(m_session.sourceFileName.c_str());
    else if (index >= 0 && size_t(index) < m_session.imageList.count())
        d.path = QString::fromLocal8Bit(m_session.imageList.path(index).c_str());
    // The signature is shown only for an index that has one in the working signatures.
    if (!job.settings.selfMosaic && index >= 0 && size_t(index) < signatureCount(job.workingSignatures)) {
        const CellSignature sig = signatureAt(job.workingSignatures, size_t(index));
        d.signature = QStringLiteral("%1, %2, %3").arg(sig.red).arg(sig.green).arg(sig.blue);
    }
    if (const std::optional<CellColour> colour = cellColour(job, cell)) {
        d.colourKnown = true;
        d.red = colour->red;
        d.green = colour->green;
        d.blue = colour->blue;
        d.cellColour = QStringLiteral("%1, %2, %3").arg(colour->red).arg(colour->green).arg(colour->blue);
    }
    d.distance = job.settings.selfMosaic ? -1 : matchDistance(job, cell, index);
    panel->showDetails(d);
    panel->show();
}

// Each action gets a reason, and an empty reason means it is enabled. The reasons are tried in
// order: rendering, an edit drawing, no mosaic to edit, then for picture commands a self mosaic or
// no pictures, then an empty selection. Lock and Unlock skip the picture check, so cells of a self
// mosaic can still be locked.
void CellEditor::updateActions()
{
    const MosaicSettings& s = m_session.job.settings;
    QString why;
    if (m_rendering)
        why = tr(kWhyRendering);
    else if (isBusy())
        why = tr(kWhyBusy);
    else if (!canEdit())
        why = tr(kWhyNoMosaic);
    QString pictureWhy = why;
    if (pictureWhy.isEmpty() && (s.selfMosaic || pictureCount() == 0))
        pictureWhy = tr(kWhySelfMosaic);
    const QString selectionWhy =
        !pictureWhy.isEmpty() ? pictureWhy : (m_selection.empty() ? tr(kWhyNoSelection) : QString());
    const QString lockWhy = !why.isEmpty() ? why : (m_selection.empty() ? tr(kWhyNoSelection) : QString());

    bool anyLocked = false, anyUnlocked = false;
    for (const CellRef& cell : m_selection)
        (m_session.marks.locked.count(cell) ? anyLocked : anyUnlocked) = true;

    auto set = [](QAction* a, const QString& reason, const QString& tip) {
        a->setEnabled(reason.isEmpty());
        const QString text = reason.isEmpty() ? tip : reason;
        a->setStatusTip(text);
        // The tooltip reads "Lock - reason" when the action is disabled and "Lock - what it does"
        // when it is enabled.
        a->setToolTip(tr("%1 - %2").arg(a->data().toString(), text));
    };
    set(NextCandidate1, selectionWhy, tr("Show the next of the nearest pictures the rules allow in the selected cells"));
    set(ChoosePicture1, selectionWhy, tr("Put a picture of the ImageList into the selected cells"));
    set(Lock1, !lockWhy.isEmpty() ? lockWhy : (anyUnlocked ? QString() : tr("The selected cells are locked")),
        tr("Keep the selected cells as they are when cells are placed again"));
    set(Unlock1, !lockWhy.isEmpty() ? lockWhy : (anyLocked ? QString() : tr("No selected cell is locked")),
        tr("Let the selected cells be placed again"));
    set(ExcludePicture1, selectionWhy, tr("Take the selected cells' pictures out of every unlocked cell and place those cells again"));
    set(Replace1, pictureWhy, tr("Place every unlocked cell again, keeping the locked ones and the rules"));
    // Undo and Redo are not held back by canEdit: only a render or a drawing edit blocks walking
    // the history.
    const QString historyWhy = m_rendering ? tr(kWhyRendering) : (isBusy() ? tr(kWhyBusy) : QString());
    set(Undo1, !historyWhy.isEmpty() ? historyWhy : (m_session.history.canUndo() ? QString() : tr("Nothing to undo")),
        tr("Undo the last change to the cells"));
    set(Redo1, !historyWhy.isEmpty() ? historyWhy : (m_session.history.canRedo() ? QString() : tr("Nothing to redo")),
        tr("Redo the change last undone"));
    // When there is a step, its translated name replaces the general status tip.
    if (m_session.history.canUndo())
        Undo1->setStatusTip(tr("Undo %1").arg(tr(m_session.history.undoName().c_str())));
    if (m_session.history.canRedo())
        Redo1->setStatusTip(tr("Redo %1").arg(tr(m_session.history.redoName().c_str())));
}

// Only the view's events are handled here; everything else goes to the base filter.
bool CellEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window.ddmainimg)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        m_overlay->resize(m_window.ddmainimg->size());
        break;
    case QEvent::Leave:
        hoverLabel->clear();
        break;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The hover text follows the mouse whether or not a button is held.
        hover(mouse->position().toPoint());
        // Dragging selects the rectangle between the anchor and the cell under the mouse. With the
        // anchor at (2, 3) and the mouse at (4, 1), that is columns 2 to 4 and rows 1 to 3, or 9
        // cells.
        if (m_dragging && (mouse->buttons() & Qt::LeftButton) && rendered()) {
            if (const std::optional<CellRef> at = cellUnder(mouse->position())) {
                std::vector<CellRef> area;
                for (int r = std::min(m_anchor.row, at->row); r <= std::max(m_anchor.row, at->row); ++r)
                    for (int c = std::min(m_anchor.col, at->col); c <= std::max(m_anchor.col, at->col); ++c)
                        area.push_back({ c, r });
                // With Shift or Ctrl the rectangle is added to the earlier selection, so cells
                // passed over while dragging stay selected.
                const bool add = mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
                const CellRef anchor = m_anchor;
                select(area, add);
                m_anchor = anchor;
            }
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !rendered())
            break;
        if (const std::optional<CellRef> cell = cellUnder(mouse->position())) {
            m_dragging = true;
            if (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
                // Shift or Ctrl on a selected cell deselects it; the empty select call then
                // refreshes the overlay, panel and actions.
                if (m_selection.count(*cell)) {
                    m_selection.erase(*cell);
                    select({}, true);
                } else {
                    m_anchor = *cell;
                    select({ *cell }, true);
                }
            } else {
                m_anchor = *cell;
                select({ *cell });
            }
        } else {
            // A press off the grid clears the selection.
            select({});
        }
        // The left press is consumed here and is not passed on to the view.
        return true;
    }
    // Ending the drag also lets the release through to the view.
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    case QEvent::ContextMenu: {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // The menu is shown here and the event is consumed.
        showContextMenu(menuEvent->pos(), menuEvent->globalPos());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Negative positions are rejected before truncation, because int(-0.5) is 0 and would otherwise
// map a point left of the mosaic onto its first column.
std::optional<CellRef> CellEditor::cellUnder(const QPointF& at) const
{
    const QPointF mosaic = m_window.ddmainimg->toRaster(at);
    if (mosaic.x() < 0 || mosaic.y() < 0)
        return std::nullopt;
    return cellAt(m_session.job.settings, int(mosaic.x()), int(mosaic.y()));
}

// Off the grid or before a render the text is cleared and the tooltip hidden. Over a cell the same
// text goes to the status field and to the view's tooltip, which is shown at once at the cursor.
void CellEditor::hover(const QPoint& at)
{
    const std::optional<CellRef> cell = rendered() ? cellUnder(at) : std::nullopt;
    if (!cell) {
        hoverLabel->clear();
        QToolTip::hideText();
        return;
    }
    const QString text = describeCell(*cell);
    hoverLabel->setText(text);
    m_window.ddmainimg->setToolTip(text);
    QToolTip::showText(m_window.ddmainimg->mapToGlobal(at), text, m_window.ddmainimg);
}

void CellEditor::showContextMenu(const QPoint& at, const QPoint& global)
{
    // A right click on an unselected cell makes it the only selection, so the commands act on it.
    // A click on a selected cell keeps the whole selection.
    if (const std::optional<CellRef> cell = rendered() ? cellUnder(at) : std::nullopt)
        if (!m_selection.count(*cell)) {
            m_anchor = *cell;
            select({ *cell });
        }
    QMenu menu(m_window.ddmainimg);
    menu.setObjectName(QStringLiteral("cellMenu"));
    for (QAction* a : { NextCandidate1, ChoosePicture1, Lock1, Unlock1, ExcludePicture1 })
        menu.addAction(a);
    menu.addSeparator();
    menu.addAction(Replace1);
    menu.addSeparator();
    menu.addAction(Undo1);
    menu.addAction(Redo1);
    // exec blocks until the menu closes; the actions run from there.
    menu.exec(global);
}

// Works out one change per unlocked selected cell, using the next candidate the rules allow. Cells
// with no candidate or no known colour are left out.
void CellEditor::nextCandidate()
{
    if (!NextCandidate1->isEnabled())
        return;
    MosaicJob& job = m_session.job;
    const int n = pictureCount();
    // each cell's next picture is chosen with the cells before it already
    // changed, so two neighbours never move onto the same picture
    const std::vector<uint8_t> signatures = job.workingSignatures;
    std::vector<CellChange> changes;
    for (const CellRef& cell : m_selection) {
        if (m_session.marks.locked.count(cell))
            continue;
        const std::optional<int> next = tsx::nextCandidate(job, n, m_session.marks, cell);
        const std::optional<CellColour> colour = cellColour(job, cell);
        if (!next || !colour)
            continue;
        CellPlacement& record = job.placementGrid.at(cell.col, cell.row);
        const CellChange change{ cell, record, placementFor(job, cell, *colour, *next) };
        record = change.after;
        moveUse(job.workingSignatures, change.before.imageIndex, -1);
        moveUse(job.workingSignatures, change.after.imageIndex, 1);
        changes.push_back(change);
    }
    // Each cell occurs once in the set, so writing back every before record in reverse leaves the
    // grid as it was.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        job.placementGrid.at(it->cell.col, it->cell.row) = it->before;
    job.workingSignatures = signatures;
    if (changes.empty()) {
        hoverLabel->setText(tr("The selected cells have no other candidate"));
        return;
    }
    // The changes are captured by value; the worker only redraws their pixels.
    startEdit(QStringLiteral(QT_TR_NOOP("Next Candidate")), m_session.marks, [changes] { return changes; });
}

// Returns the chosen row, which is also the ImageList index, or -1 when the dialog is cancelled.
int CellEditor::defaultChooser(QWidget* parent, int current)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("choosePicture"));
    dialog.setWindowTitle(tr("Choose Picture"));
    auto* row = new QHBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("pictureList"));
    list->setAccessibleName(tr("Pictures"));
    list->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    list->setUniformItemSizes(true);
    const int n = pictureCount();
    // Only the first pictureCount paths are listed, in ImageList order, so a row number is the
    // picture's index.
    const std::vector<std::string> paths(m_session.imageList.paths().begin(), m_session.imageList.paths().begin() + n);
    // every row as high as a thumbnail from the start, so rows keep their
    // places while the thumbnails come in
    QPixmap blank(kThumbnailSide, kThumbnailSide);
    blank.fill(Qt::transparent);
    const QIcon placeholder(blank);
    for (int i = 0; i < n; ++i) {
        auto* item = new QListWidgetItem(placeholder, fileNameOf(paths[size_t(i)]), list);
        item->setToolTip(QString::fromLocal8Bit(paths[size_t(i)].c_str()));
    }
    // thumbnails are made on a worker and put in as they come, so a long
    // ImageList opens at once and the dialog stays responsive; the task goes
    // before the list, stopping its worker and dropping what is not yet put in
    UiTask thumbnails;
    thumbnails.start([paths, list](UiTask::Control& control) {
        for (size_t i = 0; i < paths.size() && !control.stopRequested(); ++i) {
            QImage image = thumbnailOf(paths[i]);
            if (!image.isNull())
                control.post([list, i, image = std::move(image)] {
                    if (QListWidgetItem* item = list->item(int(i)))
                        item->setIcon(QIcon(QPixmap::fromImage(image)));
                });
        }
    });
    auto* preview = new PicturePreview(&dialog);
    // The preview reads the path from the ImageList by row, which matches because the rows follow
    // the list's order.
    connect(list, &QListWidget::currentRowChanged, preview, [this, preview](int i) {
        if (i >= 0)
            preview->showFile(QString::fromLocal8Bit(m_session.imageList.path(i).c_str()));
    });
    auto* column = new QVBoxLayout;
    column->addWidget(preview);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    column->addStretch(1);
    column->addWidget(buttons);
    row->addWidget(list, 1);
    row->addLayout(column);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    // The cell's current picture is preselected when it is one of the listed pictures.
    if (current >= 0 && current < n) {
        list->setCurrentRow(current);
        // once laid out, so the cell's own picture is in sight
        QTimer::singleShot(0, list, [list] { list->scrollToItem(list->currentItem(), QAbstractItemView::PositionAtCenter); });
    }
    dialog.resize(520, 360);
    // exec runs a modal event loop; thumbnails keep arriving while the dialog is open.
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return list->currentRow();
}

void CellEditor::choosePicture()
{
    if (!ChoosePicture1->isEnabled())
        return;
    MosaicJob& job = m_session.job;
    // The chooser opens on the anchor's picture when the anchor is selected, and otherwise on the
    // first selected cell's picture.
    const CellRef first = m_selection.count(m_anchor) ? m_anchor : *m_selection.begin();
    const int picture = pictureChooser(&m_window, job.placementGrid.at(first.col, first.row).imageIndex);
    // The state is checked again after the chooser: its event loop ran while it was open, and the
    // choice must be one of the listed pictures.
    if (picture < 0 || picture >= pictureCount() || !canEdit())
        return;
    std::vector<CellChange> changes;
    for (const CellRef& cell : m_selection) {
        const std::optional<CellColour> colour = cellColour(job, cell);
        if (m_session.marks.locked.count(cell) || !colour)
            continue;
        const CellChange change{ cell, job.placementGrid.at(cell.col, cell.row), placementFor(job, cell, *colour, picture) };
        // Cells that would end up with the same placement are left out, so choosing a cell's own
        // picture records nothing.
        if (!(change.after == change.before))
            changes.push_back(change);
    }
    if (changes.empty())
        return;
    // the user's choice stands; the warning only says what it costs
    std::vector<CellRef> cells;
    for (const CellChange& change : changes)
        cells.push_back(change.cell);
    if (const size_t close = cellsWithCloseCopies(job, cells, picture))
        showMessage(&m_window,
                    tr("A copy of this picture stands within %1 cells of %2 of the chosen cells, closer than "
                       "this mosaic keeps copies apart. The picture stays as chosen.")
                        .arg(job.minCopyDistance)
                        .arg(close),
                    tr("Caution"));
    startEdit(QStringLiteral(QT_TR_NOOP("Choose Picture")), m_session.marks, [changes] { return changes; });
}

// Adds every selected cell to the locked set; commitMarks records the step at once, without the
// worker.
void CellEditor::lockCells()
{
    if (!Lock1->isEnabled())
        return;
    CellMarks after = m_session.marks;
    after.locked.insert(m_selection.begin(), m_selection.end());
    commitMarks(QStringLiteral(QT_TR_NOOP("Lock")), std::move(after));
}

// Removes the selected cells from the locked set; cells that were not locked are unaffected.
void CellEditor::unlockCells()
{
    if (!Unlock1->isEnabled())
        return;
    CellMarks after = m_session.marks;
    for (const CellRef& cell : m_selection)
        after.locked.erase(cell);
    commitMarks(QStringLiteral(QT_TR_NOOP("Unlock")), std::move(after));
}

void CellEditor::excludePicture()
{
    if (!ExcludePicture1->isEnabled())
        return;
    // Each selected cell's picture joins the excluded set, locked cells included. Every unlocked
    // cell anywhere in the grid that shows an excluded picture is then placed again, including
    // pictures excluded earlier.
    const MosaicJob& job = m_session.job;
    const MosaicSettings& s = job.settings;
    CellMarks after = m_session.marks;
    for (const CellRef& cell : m_selection) {
        const int index = job.placementGrid.at(cell.col, cell.row).imageIndex;
        if (index >= 0 && index < pictureCount())
            after.excluded.insert(index);
    }
    std::vector<CellRef> cells;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c)
            if (!after.locked.count({ c, r }) && after.excluded.count(job.placementGrid.at(c, r).imageIndex))
                cells.push_back({ c, r });
    const int n = pictureCount();
    // The new exclusions travel as the step's marksAfter, so they are recorded even when no cell
    // has to change.
    startEdit(QStringLiteral(QT_TR_NOOP("Exclude Picture")), after, [this, n, after, cells] {
        return replaceCells(m_session.job, n, after, cells, m_session.random);
    });
}

// Hands every cell of the grid, with the current marks, to replaceCells on the worker.
void CellEditor::replaceUnlocked()
{
    if (!Replace1->isEnabled())
        return;
    const MosaicSettings& s = m_session.job.settings;
    std::vector<CellRef> cells;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c)
            cells.push_back({ c, r });
    const int n = pictureCount();
    const CellMarks marks = m_session.marks;
    startEdit(QStringLiteral(QT_TR_NOOP("Re-place Unlocked Cells")), m_session.marks, [this, n, marks, cells] {
        return replaceCells(m_session.job, n, marks, cells, m_session.random);
    });
}

// Ignored while another edit runs or the mosaic cannot be edited. Otherwise it stores the Pending
// step, starts the worker and locks the window's commands until finishEdit.
void CellEditor::startEdit(const QString& name, CellMarks marksAfter, std::function<std::vector<CellChange>()> compute)
{
    if (isBusy() || !canEdit())
        return;
    m_pending = std::make_unique<Pending>();
    m_pending->name = name;
    m_pending->marksAfter = std::move(marksAfter);
    m_pending->compute = std::move(compute);
    // The worker reads this copy of the paths rather than the ImageList.
    m_pending->paths = m_session.imageList.paths();
    Pending* pending = m_pending.get();
    MosaicJob& job = m_session.job;
    Random& random = m_session.random;
    // Progress goes to the status bar's own field, which leaves the job's
    // panels in sight.
    m_drawingText = tr("%1: drawing the changed cells…").arg(tr(name.toUtf8().constData()));
    hoverLabel->setText(m_drawingText);
    // The job does not change while the worker reads it: every command that
    // could change it is off until finishEdit.
    // The task joins its thread before it tells the end, which orders what
    // the worker wrote before everything finishEdit reads.
    m_drawing.start([pending, &job, &random](UiTask::Control& control) {
        auto progress = [&control](size_t done, size_t total) {
            // For example, 30 of 120 cells done gives 25; a total of 0 counts as 1, so there is no
            // division by zero.
            control.progress(qint64(done * 100 / std::max<size_t>(total, 1)), 100);
        };
        try {
            pending->redrawn = redrawCells(job, random, pending->paths, pending->compute(), progress);
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes an Error with a readable message. The task keeps
            // whatever is thrown, and finishEdit rethrows it.
            throw Error(tr("Out of memory while drawing the changed cells").toStdString());
        }
    });
    // The window locks its own commands while the edit draws; renderingChanged does not count this
    // as a render.
    m_window.setEditRunning(true);
    updateActions();
}

void CellEditor::finishEdit()
{
    // Taking the step out first means a second end report finds nothing and returns.
    std::unique_ptr<Pending> pending = std::move(m_pending);
    if (!pending)
        return;
    m_window.setEditRunning(false);
    hoverLabel->clear();
    runGuarded(&m_window, [&] {
        if (const std::exception_ptr error = m_drawing.error())
            std::rethrow_exception(error);
        MosaicJob& job = m_session.job;
        // A step is recorded when a cell changed or the marks differ, so an exclusion that moves
        // no cell is still undoable.
        if (!pending->redrawn.changes.empty() || !(pending->marksAfter == m_session.marks)) {
            EditStep step;
            step.name = pending->name.toStdString();
            step.cells = pending->redrawn.changes;
            // the mosaic is the UI thread's: its pixels are taken here, not
            // on the worker
            for (const CellChange& change : step.cells)
                step.pixelsBefore.push_back(copyCellPixels(job, change.cell));
            step.pixelsAfter = std::move(pending->redrawn.pixels);
            step.marksBefore = m_session.marks;
            step.marksAfter = pending->marksAfter;
            step.signaturesBefore = job.workingSignatures;
            step.signaturesAfter = signaturesAfter(job.workingSignatures, step.cells);
            applyEditStep(job, m_session.marks, step, true);
            pixelsChanged(step.cells);
            m_session.history.push(std::move(step));
        } else if (pending->redrawn.failures.empty()) {
            hoverLabel->setText(tr("Nothing changed"));
        }
        afterChange();
        const std::vector<std::string>& failures = pending->redrawn.failures;
        if (!failures.empty()) {
            QString text = tr("These cells were left as they were:");
            // At most ten failures are listed. With 13 failures, ten lines are followed by "(and 3
            // more)".
            for (size_t k = 0; k < failures.size() && k < kFailuresShown; ++k)
                text += QLatin1Char('\n') + coreText(QString::fromLocal8Bit(failures[k].c_str()));
            if (failures.size() > kFailuresShown)
                text += QLatin1Char('\n') + tr("(and %1 more)").arg(failures.size() - kFailuresShown);
            showMessage(&m_window, text);
        }
    });
    updateActions();
    // Listeners hear of the end after the actions have been updated.
    emit editFinished();
}

// Records a marks-only step synchronously: no cells or pixels, and the same signatures before and
// after. Marks equal to the current ones record nothing.
void CellEditor::commitMarks(const QString& name, CellMarks marksAfter)
{
    if (marksAfter == m_session.marks)
        return;
    EditStep step;
    step.name = name.toStdString();
    step.marksBefore = m_session.marks;
    step.marksAfter = std::move(marksAfter);
    step.signaturesBefore = step.signaturesAfter = m_session.job.workingSignatures;
    applyEditStep(m_session.job, m_session.marks, step, true);
    m_session.history.push(std::move(step));
    afterChange();
}

void CellEditor::undo()
{
    if (!Undo1->isEnabled())
        return;
    runGuarded(&m_window, [&] {
        // The rows are taken from the step before undo moves it; afterwards lastDone would be a
        // different step.
        if (const EditStep* step = m_session.history.lastDone())
            pixelsChanged(step->cells);
        m_session.history.undo(m_session.job, m_session.marks);
        afterChange();
    });
}

void CellEditor::redo()
{
    if (!Redo1->isEnabled())
        return;
    runGuarded(&m_window, [&] {
        // The rows are read from the step about to be redone, before redo moves it.
        if (const EditStep* step = m_session.history.lastUndone())
            pixelsChanged(step->cells);
        m_session.history.redo(m_session.job, m_session.marks);
        afterChange();
    });
}

// For each changed cell, the view rebuilds the pixel rows of that cell's grid row. With cellHeight
// 20, row 3 gives rows 60 to 80. Cells sharing a row repeat the call.
void CellEditor::pixelsChanged(const std::vector<CellChange>& cells)
{
    // the reduced copies of the view are made again for these rows only
    const MosaicSettings& s = m_session.job.settings;
    for (const CellChange& change : cells)
        m_window.ddmainimg->rasterRowsChanged(
            change.cell.row * s.cellHeight, (change.cell.row + 1) * s.cellHeight);
}

// After any change to cells or marks, this repaints the view, overlay and overview and refreshes
// the panel and the actions' state.
void CellEditor::afterChange()
{
    emit cellsChanged();
    m_window.ddmainimg->update();
    m_overlay->update();
    m_window.refreshOverview();
    updatePanel();
    updateActions();
}

}  // namespace tsx
