// The main view of a 20480 x 20480 mosaic zoomed and panned as a user would:
// every zoom step from the smallest to the largest and back about points
// spread over the view, fitting and actual size, and pans at each of several
// zooms. Each step is followed by a full repaint of the view, timed. Also
// timed: making the halved copies that reduced views read, in the slices
// the event loop runs between other work.
//   bench_gui_zoom [side]     (default 20480)
// Prints the longest and the median repaint and whether every repaint kept
// within 30 ms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include "../tests/gui/gui_test_support.h"
#include "tests/support/scripted_dialogs.h"
#include "widgets/dxpaintbox.h"
#include "widgets/zoom_controller.h"

using namespace tsx;

namespace {

constexpr qint64 kGoalMs = 30;

// Cells of 40 pixels in shifting colours with a fine texture, written row by
// row: a mosaic-like picture without the time of a render.
void fillMosaic(TDIB& mosaic)
{
    const int width = mosaic.Width();
    for (int y = 0; y < mosaic.Height(); ++y) {
        uint8_t* p = mosaic.RowPointer(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const unsigned cell = unsigned(x / 40) * 2654435761u ^ unsigned(y / 40) * 40503u;
            const unsigned grain = unsigned(x * 7 + y * 13) & 31u;
            p[0] = uint8_t((cell >> 8) + grain);
            p[1] = uint8_t((cell >> 16) + grain);
            p[2] = uint8_t((cell >> 24) + grain);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::useTestSettings();
    QApplication app(argc, argv);
    const int side = argc > 1 ? std::atoi(argv[1]) : 20480;
    if (side < 64) {
        std::fprintf(stderr, "usage: %s [side of at least 64]\n", argv[0]);
        return 2;
    }

    testing::createForms();
    ScriptedDialogs dialogs;
    Form1->resize(1280, 720);
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1)) {
        std::fprintf(stderr, "zoom: the main window did not appear\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    TDIB& mosaic = mosaicJob().mosaicImage;
    mosaic.Allocate(side, side, 24);
    fillMosaic(mosaic);
    Form1->setMosaicViewSize(side, side);
    std::printf("mosaic %d x %d filled: %lld ms\n", side, side, (long long)clock.restart());

    ZoomController& zoom = *Form1->zoomController;
    TDXPaintBox* view = Form1->ddmainimg;
    QWidget* viewport = Form1->ScrollBox1->viewport();
    QScrollBar* across = Form1->ScrollBox1->horizontalScrollBar();
    QScrollBar* down = Form1->ScrollBox1->verticalScrollBar();
    std::vector<qint64> repaints;
    auto repaintTimed = [&] {
        QElapsedTimer t;
        t.start();
        viewport->repaint();
        repaints.push_back(t.nsecsElapsed() / 1000);
    };

    // The first reduced view asks for the halved copies; they are made in
    // slices between events. Their slices are the longest the event loop
    // waits for them.
    zoom.fitToWindow();
    repaintTimed();
    qint64 longestSlice = 0;
    QElapsedTimer built;
    built.start();
    while (view->reducing()) {
        QElapsedTimer slice;
        slice.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longestSlice = std::max(longestSlice, slice.elapsed());
    }
    std::printf("halved copies made: %lld ms, longest turn of the event loop %lld ms\n",
        (long long)built.elapsed(), (long long)longestSlice);
    repaints.clear();

    // every step in and out about points spread over the viewport
    const QPointF points[] = { { 0.5, 0.5 }, { 0.1, 0.2 }, { 0.9, 0.8 }, { 0.3, 0.9 } };
    int step = 0;
    for (int round = 0; round < 2; ++round) {
        zoom.fitToWindow();
        repaintTimed();
        while (zoom.zoom() < zoom.maximumZoom()) {
            const QPointF at = points[step++ % 4];
            zoom.zoomAbout(ZoomController::stepAbove(zoom.zoom()),
                QPointF(at.x() * viewport->width(), at.y() * viewport->height()));
            repaintTimed();
        }
        while (zoom.zoom() > zoom.minimumZoom()) {
            const QPointF at = points[step++ % 4];
            zoom.zoomAbout(ZoomController::stepBelow(zoom.zoom()),
                QPointF(at.x() * viewport->width(), at.y() * viewport->height()));
            repaintTimed();
        }
        zoom.actualSize();
        repaintTimed();
    }
    // pans in jumps and in small drags at several zooms
    for (const double z : { 0.03, 0.2, 0.4, 0.7, 1.0, 3.0 }) {
        zoom.zoomAbout(z, QPointF(0, 0));
        for (int i = 0; i < 24; ++i) {
            if (i % 3 == 0) {
                across->setValue(int(qint64(i) * 7919 % (across->maximum() + 1)));
                down->setValue(int(qint64(i) * 104729 % (down->maximum() + 1)));
            } else {
                across->setValue(across->value() + 37);
                down->setValue(down->value() - 23);
            }
            repaintTimed();
        }
    }

    std::vector<qint64> sorted = repaints;
    std::sort(sorted.begin(), sorted.end());
    const qint64 longest = sorted.back(), median = sorted[sorted.size() / 2];
    std::printf(
        "repaints of a %d x %d view: %zu, median %.1f ms, longest %.1f ms (goal: none over %lld ms: %s)\n",
        viewport->width(), viewport->height(), repaints.size(), median / 1000.0, longest / 1000.0,
        (long long)kGoalMs, longest <= kGoalMs * 1000 ? "met" : "missed");
    testing::destroyForms();
    return 0;
}
