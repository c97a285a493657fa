// The zoomed main view on a screen scaled to 200 % (run with
// QT_SCALE_FACTOR=2): "Actual Size" puts one mosaic pixel on each device
// pixel, every zoom draws device pixels, and the mouse finds its cell.
#include <QAction>
#include <QLabel>
#include <QTest>

#include "tests/support/scripted_dialogs.h"
#include "view_test_support.h"

using namespace tsx;
using namespace tsx::testing;

// Each test starts the program afresh and renders the test mosaic into its own temporary folder,
// so every test begins at 100 % with the view at the top left, and the program is ended after each
// test.
class ViewHiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        startProgram();
        QVERIFY(m_dir.isValid());
        QVERIFY(renderViewMosaic(m_dir));
    }
    void cleanup() { endProgram(); }

    void actualSizeIsOneMosaicPixelPerDevicePixel()
    {
        // Under QT_SCALE_FACTOR=2 the view reports two device pixels per widget pixel.
        QCOMPARE(Form1->ddmainimg->deviceScale(), 2.0);
        QCOMPARE(zoom().zoom(), 1.0);
        // At 100 % the 768-pixel mosaic takes 768 / 2 = 384 widget pixels a side, so each device
        // pixel shows exactly one mosaic pixel.
        QCOMPARE(Form1->ddmainimg->size(), QSize(kViewSide / 2, kViewSide / 2));
        QCOMPARE(Form1->zoomLabel->text(), QStringLiteral("100%"));
        // widget pixels (30, 20) to (80, 60) are device pixels (60, 40) to (160, 120)
        const QImage shown = viewPixels(QRect(30, 20, 50, 40));
        // A grab of 50 x 40 widget pixels comes back at the device scale: 100 x 80 pixels.
        QCOMPARE(shown.size(), QSize(100, 80));
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                QCOMPARE(shown.pixel(x, y), mosaicPixel(60 + x, 40 + y));
        // the overview still sees the mosaic's own size
        QCOMPARE(Form1->ddmainimg->viewSize(), QSize(kViewSide, kViewSide));
    }

    void everyZoomDrawsDevicePixels()
    {
        // Three steps of Zoom In go 100 -> 150 -> 200 -> 300 %.
        Form1->ZoomIn1->trigger();
        Form1->ZoomIn1->trigger();
        Form1->ZoomIn1->trigger();
        QCOMPARE(zoom().zoom(), 3.0);
        // At 300 % the view is 768 * 3 / 2 = 1152 widget pixels wide, which is 2304 device pixels.
        QCOMPARE(Form1->ddmainimg->width(), kViewSide * 3 / 2);
        // Widget pixel (101, 50) is device pixel (202, 100), and each mosaic pixel covers 3 device
        // pixels, so device column 202 + x shows mosaic column (202 + x) / 3; the 40 x 30 grab is
        // 80 x 60 device pixels.
        const QImage big = viewPixels(QRect(101, 50, 40, 30));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                QCOMPARE(big.pixel(x, y), mosaicPixel((202 + x) / 3, (100 + y) / 3));

        // At 50 % the view is 768 / 4 = 192 widget pixels, or 384 device pixels, so each device
        // pixel stands for a 2 x 2 block of mosaic pixels.
        zoom().zoomAbout(0.5, QPointF(0, 0));
        QCOMPARE(Form1->ddmainimg->width(), kViewSide / 4);
        // Retried until the halved copy is drawn: widget (10, 10) is device (20, 20), which is
        // mosaic (40, 40).
        QTRY_COMPARE(viewPixels(QRect(10, 10, 1, 1)).pixel(0, 0), halvedPixel(40, 40));
        // The 60 x 50 widget pixels are 120 x 100 device pixels, and device pixel (x, y) is the
        // mean of the mosaic block from (2x, 2y).
        const QImage half = viewPixels(QRect(0, 0, 60, 50));
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
                QCOMPARE(half.pixel(x, y), halvedPixel(2 * x, 2 * y));

        // fitting counts the viewport in device pixels too
        Form1->FitToWindow1->trigger();
        const QSize room = Form1->ScrollBox1->maximumViewportSize();
        // Fitting keeps the view within the viewport and fills it to within a pixel on at least
        // one side.
        QVERIFY(Form1->ddmainimg->width() <= room.width() && Form1->ddmainimg->height() <= room.height());
        QVERIFY(
            Form1->ddmainimg->height() >= room.height() - 1 || Form1->ddmainimg->width() >= room.width() - 1);
    }

    void hoverAndEditsFindTheirCell()
    {
        // Each round checks the same cell at 100 % and at 300 %.
        for (const double z : { 1.0, 3.0 }) {
            zoom().zoomAbout(z, QPointF(0, 0));
            TDXPaintBox* view = Form1->ddmainimg;
            const QPoint cell = viewPointOfCell(6, 4);
            // The cell is scrolled into the viewport first, so the mouse events below land on a
            // painted part of the view.
            Form1->ScrollBox1->ensureVisible(cell.x(), cell.y(), 40, 40);
            sendMouse(view, QEvent::MouseMove, cell, Qt::NoButton, Qt::NoButton);
            QVERIFY2(Form1->cellEditor->hoverLabel->text().startsWith(QStringLiteral("Cell 6, 4:")),
                qPrintable(Form1->cellEditor->hoverLabel->text()));
            sendMouse(view, QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
            sendMouse(view, QEvent::MouseButtonRelease, cell, Qt::LeftButton, Qt::NoButton);
            QCOMPARE(Form1->cellEditor->selection(), (std::set<CellRef> { { 6, 4 } }));
            Form1->cellEditor->Lock1->trigger();
            QVERIFY(Form1->cellEditor->marks().locked.count({ 6, 4 }));
            // Unlocking puts the cell back as it was before the candidate edit and before the next
            // round.
            Form1->cellEditor->Unlock1->trigger();

            const int picture = mosaicJob().placementGrid.at(6, 4).imageIndex;
            QSignalSpy finished(Form1->cellEditor, &CellEditor::editFinished);
            Form1->cellEditor->NextCandidate1->trigger();
            // The edit runs on its own and signals when done; up to 30 s are allowed.
            QVERIFY(finished.wait(30000));
            QVERIFY(mosaicJob().placementGrid.at(6, 4).imageIndex != picture);
            // the cell's first device pixel shows the new picture
            const QPointF corner = view->toWidget(QRectF(6 * kViewCell, 4 * kViewCell, 0, 0)).topLeft();
            // The selection is cleared before grabbing, so its outline is not drawn over the
            // pixels checked here.
            Form1->cellEditor->select({});
            const QImage shown = viewPixels(QRect(corner.toPoint(), QSize(4, 4)));
            // The 4 x 4 widget grab is 8 x 8 device pixels; device offset z * 2 is mosaic offset 2
            // either way: offset 2 at 100 %, and offset 6 / 3 = 2 at 300 %.
            QCOMPARE(shown.pixel(int(z * 2), int(z * 2)), mosaicPixel(6 * kViewCell + 2, 4 * kViewCell + 2));
        }
    }

private:
    // Holds the random picture files that the mosaic is built from.
    QTemporaryDir m_dir;
    // Answers the program's dialogs during the test.
    ScriptedDialogs m_dialogs;
};

TSX_WINDOW_TEST_MAIN(ViewHiDpiTest)
#include "view_hidpi_test.moc"
