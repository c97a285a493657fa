// Where the windows open: the place each had when the program last ended,
// or, the first time and whenever that place lies off every screen, a
// default that suits the screen.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace tsx {

// where the windows' places are kept
inline constexpr const char* kMainPlaceKey = "window/main";
inline constexpr const char* kMainStateKey = "window/mainState";
inline constexpr const char* kOverviewPlaceKey = "window/overview";

/// Puts a window at the size and place saved under key. False, and the
/// window untouched, when none was saved or the saved place cannot be
/// reached on any of the screens now attached.
bool restoreWindowPlace(QWidget& window, const QString& key);
/// Saves the window's size and place under key.
void saveWindowPlace(const QWidget& window, const QString& key);

/// The frame rectangle a saved geometry holds; null when it holds none.
QRect savedFrame(const QByteArray& geometry);
/// Whether enough of a frame's top edge, where it is grabbed, lies on one of the screens.
bool reachableOnScreens(const QRect& frame, const QList<QRect>& screens);

/// The main window's first place: two thirds of the screen's free area (but
/// not less than least, nor more than the area), centred on it.
QRect firstMainPlace(const QRect& available, const QSize& least);
/// The overview's first place: beside the main window, to its right or
/// else to its left, as wide as the room there allows down to least; with
/// no such room, in the bottom right corner of the screen.
QRect besidePlace(const QRect& mainFrame, const QSize& size, const QSize& least, const QRect& available);

} // namespace tsx
