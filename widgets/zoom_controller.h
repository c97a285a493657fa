// Zoom and pan of a paint box in a scrolling view: the zoom commands, the
// zoom about the pointer on Ctrl+wheel, panning by dragging with the middle
// button or with Space held, and a fit mode that follows the view's size.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>

class QScrollArea;

namespace tsx {

class TDXPaintBox;

/// Drives the zoom of a zoomable paint box shown in a scroll area. UI thread only.
class ZoomController : public QObject {
    Q_OBJECT
public:
    /// Both must outlive the controller. Install it after any other event
    /// filter of the box: a drag that pans must not reach them.
    ZoomController(QScrollArea* area, TDXPaintBox* box, QObject* parent = nullptr);

    /// Device pixels per raster pixel; 1 is "Actual Size".
    double zoom() const;
    /// True while the view keeps the whole raster in sight as its size changes.
    bool fitting() const { return m_fitting; }

    void zoomIn();
    void zoomOut();
    void fitToWindow();
    void actualSize();
    /// A new picture in the view: actual size from its top-left corner.
    void resetView();
    /// Sets the zoom, keeping the raster point under the given point of the
    /// scroll area's viewport where it is; leaves fit mode.
    void zoomAbout(double zoom, const QPointF& viewportPoint);

    /// The zoom that shows the whole view in the viewport.
    double fitZoom() const;
    double minimumZoom() const;
    double maximumZoom() const;
    /// The next zoom step above and below a zoom.
    static double stepAbove(double zoom);
    static double stepBelow(double zoom);

    /// The part of the view in sight, in raster pixels.
    QRectF visibleRaster() const;
    /// Scrolls the raster point to the middle of the viewport, as near as it goes.
    void centreOn(const QPointF& rasterPoint);

signals:
    void zoomChanged(double zoom);
    /// The part in sight changed: scrolled, zoomed or resized.
    void viewMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyZoom(double zoom, const QPointF& viewportPoint);
    void setPanning(bool on, const QPoint& globalPoint);
    void updateCursor();

    QScrollArea* m_area;
    TDXPaintBox* m_box;
    bool m_fitting = false;
    bool m_spaceHeld = false;
    bool m_panning = false;
    QPoint m_panStart;
    QPoint m_scrollStart;
    int m_wheelPending = 0; // eighths of a degree not yet turned into steps
};

} // namespace tsx
