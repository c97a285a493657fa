// Helpers of the tests of the zoomed main view: a rendered mosaic larger than
// the view, the view's pixels as they are painted, and mouse events at
// points of the view.
#pragma once

#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "app/cell_editor.h"
#include "gui_test_support.h"
#include "widgets/dxpaintbox.h"
#include "widgets/zoom_controller.h"

namespace tsx::testing {

inline constexpr int kViewCells = 16, kViewCell = 48, kViewPictures = 12;
inline constexpr int kViewSide = kViewCells * kViewCell;

/// A placed and rendered mosaic of 16 x 16 cells of 48 pixels, drawn from
/// pictures of random pixels, so neighbouring screen pixels differ.
inline bool renderViewMosaic(const QTemporaryDir& dir)
{
    imageList().clear();
    for (int i = 0; i < kViewPictures; ++i) {
        const QString path = dir.filePath(QStringLiteral("pic%1.bmp").arg(i));
        noise(20 + i, 17 + i, unsigned(i + 3)).WriteBmp(bytesOf(path));
        imageList().append(bytesOf(path),
            CellSignature { uint8_t(i * 20), uint8_t(255 - i * 19), uint8_t(i * 53 % 256), 0, 0 });
    }
    MosaicJob& job = mosaicJob();
    job.settings = cellSettings(kViewCells, kViewCells, kViewCell, kViewCell);
    job.cellColourRaster = noise(kViewCells, kViewCells, 11);
    placeJob(session(), CreationOptions {}, 7u);
    Form1->sizeMosaic(kViewSide, kViewSide);
    QSignalSpy ended(Form1, &TForm1::renderEnded);
    Form1->startRender();
    return ended.wait(30000) && ended.first().at(0).toBool();
}

inline ZoomController& zoom()
{
    return *Form1->zoomController;
}
inline QScrollBar& across()
{
    return *Form1->ScrollBox1->horizontalScrollBar();
}
inline QScrollBar& down()
{
    return *Form1->ScrollBox1->verticalScrollBar();
}

/// The view's device pixels in a rectangle of its widget pixels, painted now.
inline QImage viewPixels(const QRect& area)
{
    return Form1->ddmainimg->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb mosaicPixel(int x, int y)
{
    const uint8_t* p = mosaicJob().mosaicImage.ScanLine(y) + x * 3;
    return qRgb(p[2], p[1], p[0]);
}

/// The rounded mean of the 2 x 2 mosaic pixels from (x, y): a pixel at 50 %.
inline QRgb halvedPixel(int x, int y)
{
    int sum[3] = {};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const QRgb p = mosaicPixel(x + dx, y + dy);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    return qRgb((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4);
}

/// The widget point of the view over the middle of cell (c, r).
inline QPoint viewPointOfCell(int c, int r)
{
    const QRectF cell
        = Form1->ddmainimg->toWidget(QRectF(c * kViewCell, r * kViewCell, kViewCell, kViewCell));
    return cell.center().toPoint();
}

inline void sendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

/// Turns the wheel by whole notches over a point of the widget.
inline void sendWheel(QWidget* target, const QPoint& at, int notches, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
        Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace tsx::testing
