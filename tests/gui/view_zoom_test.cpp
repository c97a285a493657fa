// The main view zoomed and panned: the commands and the wheel, what is drawn
// at each zoom, the cells under the mouse and the edits there, and the
// overview's frame of the part in sight.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/cell_panel.h"
#include "app/overview_window.h"
#include "tests/support/scripted_dialogs.h"
#include "view_test_support.h"

using namespace tsx;
using namespace tsx::testing;

namespace {

// The Edit menu's command of that text.
QAction* editCommand(const QString& text)
{
    // The command's text is compared with every '&' mnemonic marker removed, so "&Next Candidate"
    // matches "Next Candidate"; nullptr is returned when no command matches.
    for (QAction* a : Form1->cellEditor->Edit1->actions())
        if (QString(a->text()).remove(QLatin1Char('&')) == text)
            return a;
    return nullptr;
}

// Returns false when the command is absent or disabled; otherwise it triggers the command and
// returns whether editFinished arrives within 30 s.
bool nextCandidateDrawn()
{
    QAction* next = editCommand(QStringLiteral("Next Candidate"));
    if (!next || !next->isEnabled())
        return false;
    QSignalSpy finished(Form1->cellEditor, &CellEditor::editFinished);
    next->trigger();
    return finished.wait(30000);
}

// The raster point under a point of the scroll area's viewport.
QPointF rasterUnder(const QPoint& viewportPoint)
{
    // The view's position inside the viewport is subtracted to turn a viewport point into a view
    // widget point, which toRaster then maps to mosaic coordinates.
    return Form1->ddmainimg->toRaster(QPointF(viewportPoint - Form1->ddmainimg->pos()));
}

QPointF centreOf(const QRectF& r)
{
    return r.center();
}

} // namespace

// Each test begins from a fresh program with the 768 x 768 mosaic rendered at 100 %, and the
// program is ended afterwards.
class ViewZoomTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        startProgram();
        QVERIFY(m_dir.isValid());
        QVERIFY(renderViewMosaic(m_dir));
    }
    void cleanup() { endProgram(); }

    void aNewMosaicIsShownAtActualSizePixelForPixel()
    {
        QCOMPARE(zoom().zoom(), 1.0);
        QCOMPARE(Form1->ddmainimg->size(), QSize(kViewSide, kViewSide));
        QCOMPARE(Form1->zoomLabel->text(), QStringLiteral("100%"));
        // A new mosaic is shown from its top left corner.
        QCOMPARE(Form1->ddmainimg->pos(), QPoint(0, 0));
        // At 100 % widget pixel (100 + x, 80 + y) is the same mosaic pixel.
        const QImage shown = viewPixels(QRect(100, 80, 90, 70));
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x)
                QCOMPARE(shown.pixel(x, y), mosaicPixel(100 + x, 80 + y));

        // zoomed away, a project loaded again starts as new at 1:1 from the top left
        Form1->ZoomIn1->trigger();
        across().setValue(200);
        // Setting the mosaic's view size again, as loading a project does, has to reset both the
        // zoom and the scroll position left over from the lines above.
        Form1->setMosaicViewSize(kViewSide, kViewSide);
        QCOMPARE(zoom().zoom(), 1.0);
        QCOMPARE(across().value(), 0);
        QCOMPARE(Form1->ddmainimg->size(), QSize(kViewSide, kViewSide));
    }

    void everyZoomCommandFromMenuToolbarAndKeys()
    {
        // Zoom In is compared by its first shortcut, because the action can hold more than one.
        QCOMPARE(Form1->ZoomIn1->shortcuts().value(0), QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(Form1->ZoomOut1->shortcut(), QKeySequence(QKeySequence::ZoomOut));
        QCOMPARE(Form1->FitToWindow1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
        QCOMPARE(Form1->ActualSize1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
        for (QToolButton* b : { Form1->sbzoomin, Form1->sbzoomout, Form1->sbzoomfit, Form1->sbzoomactual })
            QVERIFY2(!b->accessibleName().isEmpty() && !b->icon().isNull(), qPrintable(b->objectName()));

        Form1->ZoomIn1->trigger();
        // One step from 100 % is 150 %, so the view is 768 * 3 / 2 = 1152 pixels a side.
        QCOMPARE(zoom().zoom(), 1.5);
        QCOMPARE(Form1->ddmainimg->size(), QSize(kViewSide * 3 / 2, kViewSide * 3 / 2));
        QCOMPARE(Form1->zoomLabel->text(), QStringLiteral("150%"));
        QTest::mouseClick(Form1->sbzoomin, Qt::LeftButton);
        QCOMPARE(zoom().zoom(), 2.0);
        QTest::mouseClick(Form1->sbzoomout, Qt::LeftButton);
        Form1->ZoomOut1->trigger();
        Form1->ZoomOut1->trigger();
        // Starting at 200 %, the toolbar step and two menu steps go 150 -> 100 -> 67 %, and 768 *
        // 2 / 3 = 512 pixels.
        QCOMPARE(Form1->zoomLabel->text(), QStringLiteral("67%"));
        QCOMPARE(Form1->ddmainimg->size(), QSize(512, 512));

        // the keys reach the commands from the window
        Form1->activateWindow();
        // The window is activated first so that the key presses reach the shortcuts of its
        // commands.
        QTest::keyClick(Form1, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(zoom().zoom(), 1.0);
        QTest::keyClick(Form1, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(zoom().fitting());

        // fit: the whole mosaic in the viewport, no scroll bar needed
        const QSize room = Form1->ScrollBox1->maximumViewportSize();
        const QSize fitted = Form1->ddmainimg->size();
        QVERIFY(fitted.width() <= room.width() && fitted.height() <= room.height());
        // The fitted view fits inside the room and fills it to within a pixel in one direction.
        QVERIFY(fitted.width() >= room.width() - 1 || fitted.height() >= room.height() - 1);
        // The scroll bar ranges are refreshed only after the layout settles, hence the retry.
        QTRY_COMPARE(across().maximum(), 0);
        QTRY_COMPARE(down().maximum(), 0);
        // and it keeps fitting as the window grows
        const double before = zoom().zoom();
        Form1->resize(Form1->width() + 200, Form1->height() + 200);
        // Fit mode keeps refitting, so a larger window gives a larger zoom.
        QTRY_VERIFY(zoom().zoom() > before);
        QVERIFY(Form1->ddmainimg->height() <= Form1->ScrollBox1->viewport()->height());

        QTest::mouseClick(Form1->sbzoomactual, Qt::LeftButton);
        QCOMPARE(zoom().zoom(), 1.0);
        QVERIFY(!zoom().fitting());
        QCOMPARE(Form1->ddmainimg->size(), QSize(kViewSide, kViewSide));

        // the ends of the range turn the commands off
        for (int i = 0; i < 40; ++i)
            Form1->ZoomIn1->trigger();
        // Forty steps are more than the range needs, so the zoom stops at its maximum and Zoom In
        // is switched off in the menu and on the toolbar.
        QCOMPARE(zoom().zoom(), zoom().maximumZoom());
        QVERIFY(!Form1->ZoomIn1->isEnabled() && !Form1->sbzoomin->isEnabled());
        for (int i = 0; i < 60; ++i)
            Form1->ZoomOut1->trigger();
        QCOMPARE(zoom().zoom(), zoom().minimumZoom());
        QVERIFY(!Form1->ZoomOut1->isEnabled());
        // Even at the minimum zoom the view keeps at least one pixel.
        QVERIFY(Form1->ddmainimg->width() >= 1);
    }

    void ctrlWheelZoomsAboutThePointer()
    {
        QWidget* viewport = Form1->ScrollBox1->viewport();
        const QPoint pointer(260, 170);
        // The mosaic point under the pointer at 100 %, kept for the check after the round trip.
        const QPointF under = rasterUnder(pointer);
        // a plain wheel scrolls, it does not zoom
        sendWheel(Form1->ddmainimg, pointer - Form1->ddmainimg->pos(), -1, Qt::NoModifier);
        QCOMPARE(zoom().zoom(), 1.0);
        across().setValue(0);
        down().setValue(0);

        // 100 -> 150 -> 200, -> 300 -> 400 -> 600, -> 400 -> ... -> 100
        for (const int notches : { 2, 3, -4, -1 }) {
            const QPointF before = rasterUnder(pointer);
            sendWheel(Form1->ddmainimg, pointer - Form1->ddmainimg->pos(), notches, Qt::ControlModifier);
            const QPointF after = rasterUnder(pointer);
            // the mosaic point under the pointer stays there, to a screen pixel
            const double slack = 1.0 / std::min(1.0, zoom().zoom());
            QVERIFY2(std::abs(after.x() - before.x()) <= slack && std::abs(after.y() - before.y()) <= slack,
                qPrintable(QStringLiteral("%1 notches: %2,%3 became %4,%5")
                               .arg(notches)
                               .arg(before.x())
                               .arg(before.y())
                               .arg(after.x())
                               .arg(after.y())));
        }
        QCOMPARE(zoom().zoom(), 1.0);
        QVERIFY(std::abs(rasterUnder(pointer).x() - under.x()) <= 1
            && std::abs(rasterUnder(pointer).y() - under.y()) <= 1);
        // over the empty part of the viewport, too, where the view has shrunk
        sendWheel(Form1->ddmainimg, pointer - Form1->ddmainimg->pos(), -2, Qt::ControlModifier);
        QCOMPARE(zoom().zoom(), 0.5);
        // At 50 % the 384-pixel view no longer fills the viewport, so the wheel is sent to the
        // viewport's empty corner, and it must still zoom one step, from 50 % to 67 %.
        sendWheel(viewport, QPoint(viewport->width() - 5, viewport->height() - 5), 1, Qt::ControlModifier);
        QCOMPARE(zoom().zoom(), 2.0 / 3);
    }

    void pansByMiddleButtonAndBySpaceDrag()
    {
        Form1->ZoomIn1->trigger();
        Form1->ZoomIn1->trigger(); // 200 %
        // At 200 % the view is 1536 pixels a side, which leaves room to scroll both ways from 300.
        across().setValue(300);
        down().setValue(300);
        TDXPaintBox* view = Form1->ddmainimg;
        const QPoint from = QPoint(400, 400);
        sendMouse(view, QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
        // Dragging by (-50, +30) moves the mosaic along with the pointer, so the scroll bars move
        // the other way: 300 + 50 = 350 and 300 - 30 = 270.
        sendMouse(view, QEvent::MouseMove, from + QPoint(-50, 30), Qt::NoButton, Qt::MiddleButton);
        QCOMPARE(across().value(), 350);
        QCOMPARE(down().value(), 270);
        sendMouse(view, QEvent::MouseButtonRelease, from + QPoint(-50, 30), Qt::MiddleButton, Qt::NoButton);

        // Space held: a left drag pans and selects nothing
        const std::set<CellRef> selected = Form1->cellEditor->selection();
        // Holding Space turns the cursor into an open hand, ready to pan.
        QTest::keyPress(view, Qt::Key_Space);
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);
        // The press is placed at viewport point (300, 200), mapped into the view's own
        // coordinates.
        const QPoint start = view->mapFromParent(QPoint(300, 200));
        sendMouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, start + QPoint(20, 40), Qt::NoButton, Qt::LeftButton);
        // The left drag by (+20, +40) pans from the values left by the middle drag: 350 - 20 = 330
        // and 270 - 40 = 230.
        QCOMPARE(across().value(), 330);
        QCOMPARE(down().value(), 230);
        sendMouse(view, QEvent::MouseButtonRelease, start + QPoint(20, 40), Qt::LeftButton, Qt::NoButton);
        QTest::keyRelease(view, Qt::Key_Space);
        QCOMPARE(Form1->cellEditor->selection(), selected);
        QVERIFY(view->cursor().shape() != Qt::ClosedHandCursor);

        // without Space the left button selects again
        const QPoint cell = viewPointOfCell(9, 8);
        sendMouse(view, QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, cell, Qt::LeftButton, Qt::NoButton);
        // With Space released, a left click selects only the cell under it.
        QCOMPARE(Form1->cellEditor->selection(), (std::set<CellRef> { { 9, 8 } }));
    }

    void drawsNearestAboveAndMeansBelowActualSize()
    {
        // Zooming about the origin keeps the view at the top left, so widget pixel (250 + x, 40 +
        // y) shows mosaic pixel ((250 + x) / 3, (40 + y) / 3): the nearest pixel.
        zoom().zoomAbout(3, QPointF(0, 0));
        across().setValue(250);
        const QImage big = viewPixels(QRect(250, 40, 120, 90));
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                QCOMPARE(big.pixel(x, y), mosaicPixel((250 + x) / 3, (40 + y) / 3));

        // at 50 % each screen pixel is the mean of the 2 x 2 mosaic pixels
        // it covers, once the halved copy is made; at 25 % a mean of 4 x 4
        zoom().zoomAbout(0.5, QPointF(0, 0));
        // The halved copy shows up later, so this waits until widget (10, 20) shows the mean of
        // the mosaic block at (20, 40).
        QTRY_COMPARE(viewPixels(QRect(10, 20, 1, 1)).pixel(0, 0), halvedPixel(20, 40));
        const QImage half = viewPixels(QRect(0, 0, 200, 150));
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                QCOMPARE(half.pixel(x, y), halvedPixel(2 * x, 2 * y));
    }

    void hoverSelectionDockAndEditsAtHalfAndTripleSize()
    {
        // Each round checks cell (5, 3) at 50 % and at 300 %.
        for (const double z : { 0.5, 3.0 }) {
            zoom().zoomAbout(z, QPointF(0, 0));
            // Clearing the selection first lets the check after the click see that only cell (5,
            // 3) is selected.
            Form1->cellEditor->select({});
            // scroll the cell into sight first
            const QPoint cellPoint = viewPointOfCell(5, 3);
            Form1->ScrollBox1->ensureVisible(cellPoint.x(), cellPoint.y(), 60, 60);
            TDXPaintBox* view = Form1->ddmainimg;

            sendMouse(view, QEvent::MouseMove, cellPoint, Qt::NoButton, Qt::NoButton);
            QVERIFY2(Form1->cellEditor->hoverLabel->text().startsWith(QStringLiteral("Cell 5, 3:")),
                qPrintable(Form1->cellEditor->hoverLabel->text()));
            // a point near the cell's right edge is still that cell
            const QPointF edge = view->toWidget(QRectF(6 * kViewCell - 1, 3 * kViewCell + 2, 1, 1)).topLeft();
            sendMouse(
                view, QEvent::MouseMove, QPoint(int(edge.x()), int(edge.y())), Qt::NoButton, Qt::NoButton);
            QVERIFY(Form1->cellEditor->hoverLabel->text().startsWith(QStringLiteral("Cell 5, 3:")));

            sendMouse(view, QEvent::MouseButtonPress, cellPoint, Qt::LeftButton, Qt::LeftButton);
            sendMouse(view, QEvent::MouseButtonRelease, cellPoint, Qt::LeftButton, Qt::NoButton);
            QCOMPARE(Form1->cellEditor->selection(), (std::set<CellRef> { { 5, 3 } }));
            QVERIFY(Form1->cellEditor->panel->isVisible());

            // the selection's outline is drawn round the cell's screen edges
            const QRectF cellOnScreen
                = view->toWidget(QRectF(5 * kViewCell, 3 * kViewCell, kViewCell, kViewCell));
            const QImage outline = viewPixels(cellOnScreen.toAlignedRect());
            // The outline's black left edge is checked only at 300 %, where the cell spans many
            // screen pixels.
            if (z > 1)
                QCOMPARE(outline.pixel(0, outline.height() / 2), qRgb(0, 0, 0));

            // an edit draws the cell anew, and the view shows the new pixels
            const int picture = mosaicJob().placementGrid.at(5, 3).imageIndex;
            QVERIFY(nextCandidateDrawn());
            QVERIFY(mosaicJob().placementGrid.at(5, 3).imageIndex != picture);
            // The probe sits 8 pixels inside the cell, at mosaic (248, 152).
            const int x0 = 5 * kViewCell + 8, y0 = 3 * kViewCell + 8;
            const QPoint probe = view->toWidget(QRectF(x0, y0, 0, 0)).topLeft().toPoint();
            // Below 100 % a screen pixel is the mean of a 2 x 2 block, and above it the nearest
            // mosaic pixel.
            const QRgb expected = z < 1 ? halvedPixel(x0, y0) : mosaicPixel(x0, y0);
            // The redrawn cell reaches the screen later, hence the retry.
            QTRY_COMPARE(viewPixels(QRect(probe, QSize(1, 1))).pixel(0, 0), expected);

            // Match Error shades the cell on the screen where the cell is
            Form1->cellEditor->select({});
            Form1->MatchError1->setChecked(true);
            const QImage shaded
                = Form1->ScrollBox1->viewport()->grab(QRect(view->mapToParent(probe), QSize(1, 1))).toImage();
            QVERIFY(shaded.pixel(0, 0) != expected);
            Form1->MatchError1->setChecked(false);
        }
    }

    void overviewFramesThePartInSightAndMovesIt()
    {
        // The overview is given a fixed size, so the mosaic drawn in it has a known scale.
        Form3->resize(256, 256);
        // the whole mosaic in sight: no frame
        Form1->FitToWindow1->trigger();
        // When the whole mosaic is in sight the overview draws no frame.
        QTRY_VERIFY(Form3->viewFrame().isNull());

        zoom().zoomAbout(3, QPointF(0, 0));
        const PaintPlacement drawn = Form3->ddoverview->placement();
        // k turns mosaic pixels into overview pixels; the expected frame is the raster part in
        // sight scaled by k and offset by where the mosaic is drawn in the overview.
        const double k = double(drawn.width) / kViewSide;
        auto expectedFrame = [&] {
            const QRectF seen = zoom().visibleRaster();
            return QRectF(
                drawn.x + seen.left() * k, drawn.y + seen.top() * k, seen.width() * k, seen.height() * k);
        };
        QRectF frame = Form3->viewFrame();
        QVERIFY(!frame.isNull());
        QCOMPARE(frame, expectedFrame());
        // it is drawn: dark at its left edge
        const QImage overview = Form3->ddoverview->grab().toImage();
        const QPoint leftEdge = QPoint(frame.toAlignedRect().left(), frame.toAlignedRect().center().y());
        // The frame's left edge, at its vertical middle, is drawn in dark grey.
        QCOMPARE(overview.pixel(leftEdge), qRgb(20, 20, 20));

        // it follows the view
        across().setValue(across().maximum() / 2);
        down().setValue(down().maximum());
        QCOMPARE(Form3->viewFrame(), expectedFrame());
        // Scrolled to the bottom, the frame reaches the bottom of the drawn mosaic within two
        // pixels.
        QVERIFY(Form3->viewFrame().bottom() > drawn.y + drawn.height - 2);

        // dragged, it moves the view: the part in sight follows its centre
        frame = Form3->viewFrame();
        // The grip is just off the frame's centre and still inside it, so the press grabs the
        // frame rather than jumping to a new point.
        const QPoint grip = frame.center().toPoint() + QPoint(3, 2);
        sendMouse(Form3->ddoverview, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        sendMouse(
            Form3->ddoverview, QEvent::MouseMove, grip + QPoint(-30, -40), Qt::NoButton, Qt::LeftButton);
        sendMouse(Form3->ddoverview, QEvent::MouseButtonRelease, grip + QPoint(-30, -40), Qt::LeftButton,
            Qt::NoButton);
        const QPointF moved = centreOf(Form3->viewFrame()) - centreOf(frame);
        // The frame's centre moves by the drag, (-30, -40), within 1.5 overview pixels.
        QVERIFY2(std::abs(moved.x() + 30) <= 1.5 && std::abs(moved.y() + 40) <= 1.5,
            qPrintable(QStringLiteral("%1, %2").arg(moved.x()).arg(moved.y())));

        // a click beside it centres the view there
        const QPointF target(drawn.x + drawn.width * 0.5, drawn.y + drawn.height * 0.5);
        sendMouse(
            Form3->ddoverview, QEvent::MouseButtonPress, target.toPoint(), Qt::LeftButton, Qt::LeftButton);
        sendMouse(
            Form3->ddoverview, QEvent::MouseButtonRelease, target.toPoint(), Qt::LeftButton, Qt::NoButton);
        // A click at the middle of the drawn mosaic centres the view on mosaic point (384, 384),
        // within 2 pixels.
        const QPointF centre = centreOf(zoom().visibleRaster());
        QVERIFY(std::abs(centre.x() - kViewSide / 2.0) <= 2 && std::abs(centre.y() - kViewSide / 2.0) <= 2);
    }

private:
    // Holds the random picture files that the mosaic is built from.
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs; // the render's closing message, among others
};

// Runs the tests inside the program's main window setup.
TSX_WINDOW_TEST_MAIN(ViewZoomTest)
#include "view_zoom_test.moc"
