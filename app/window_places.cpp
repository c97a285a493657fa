/*
 * Keeps each window's geometry in ProgramSettings and restores it only when the top strip of the
 * saved frame can still be grabbed on an attached screen. savedFrame reads the frame from the
 * start of a saveGeometry blob, and reachableOnScreens tests it against the screens' available
 * areas. restoreWindowPlace joins the two before it hands the blob to QWidget. firstMainPlace and
 * besidePlace are pure geometry for the first start.
 */
#include "app/window_places.h"

#include <algorithm>

#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "widgets/program_settings.h"

namespace tsx {

namespace {
// what saveGeometry writes first
constexpr quint32 kGeometryMagic = 0x1D9D0CB;
// the part of a frame's top edge that must show on a screen to be grabbed
constexpr int kGrabWidth = 64;
// The grip is at most 64 wide and 16 high, and smaller frames need less.
constexpr int kGrabHeight = 16;
// between the main window and the overview beside it
constexpr int kGap = 8;
} // namespace

QRect savedFrame(const QByteArray& geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_5_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    // A short read, a wrong magic number or an invalid rectangle all give a null rectangle, which
    // restoreWindowPlace treats as nothing saved.
    if (stream.status() != QDataStream::Ok || magic != kGeometryMagic || !frame.isValid())
        return {};
    return frame;
}

bool reachableOnScreens(const QRect& frame, const QList<QRect>& screens)
{
    // The strip along the top of the frame, over its full width and at most 16 pixels high.
    const QRect grip(frame.left(), frame.top(), frame.width(), std::min(frame.height(), kGrabHeight));
    for (const QRect& screen : screens) {
        const QRect shown = grip & screen;
        // Example: a frame of 800 × 600 at x -760 on a screen at (0,0,1920,1080) shows only 40
        // pixels of its grip, which is under 64, so that screen fails the test.
        if (shown.width() >= std::min(kGrabWidth, grip.width())
            && shown.height() >= std::min(kGrabHeight, grip.height()))
            return true;
    }
    return false;
}

bool restoreWindowPlace(QWidget& window, const QString& key)
{
    // A missing key gives an empty byte array, and savedFrame then returns null.
    const QByteArray geometry = ProgramSettings().value(key).toByteArray();
    const QRect frame = savedFrame(geometry);
    if (frame.isNull())
        return false;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    if (!reachableOnScreens(frame, screens))
        return false;
    return window.restoreGeometry(geometry);
}

void saveWindowPlace(const QWidget& window, const QString& key)
{
    ProgramSettings().setValue(key, window.saveGeometry());
}

QRect firstMainPlace(const QRect& available, const QSize& least)
{
    // Example: an available area of 1920 × 1040 with least 800 × 600 gives 1280 × 693, which is
    // then centred on the area.
    const QSize size = (available.size() * 2 / 3).expandedTo(least).boundedTo(available.size());
    QRect place(QPoint(0, 0), size);
    place.moveCenter(available.center());
    return place;
}

QRect besidePlace(const QRect& mainFrame, const QSize& size, const QSize& least, const QRect& available)
{
    const int height = std::min(size.height(), available.height());
    // Keeps the top level with the main window while the whole height stays on screen; height
    // never exceeds the area, so the bounds stay ordered.
    const int top = std::clamp(mainFrame.top(), available.top(), available.bottom() + 1 - height);
    // Example: with the main frame's right edge at 1599 and the area's at 1919, this leaves 312
    // pixels, so a least width of 300 puts the window at x 1608.
    const int rightRoom = available.right() - mainFrame.right() - kGap;
    if (rightRoom >= least.width())
        return QRect(mainFrame.right() + 1 + kGap, top, std::min(size.width(), rightRoom), height);
    const int leftRoom = mainFrame.left() - available.left() - kGap;
    if (leftRoom >= least.width()) {
        const int width = std::min(size.width(), leftRoom);
        return QRect(mainFrame.left() - kGap - width, top, width, height);
    }
    const int width = std::min(size.width(), available.width());
    // The fallback ignores the main window, so the overview may lie over it.
    return QRect(available.right() + 1 - width, available.bottom() + 1 - height, width, height);
}

} // namespace tsx
