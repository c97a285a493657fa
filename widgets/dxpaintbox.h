// TDXPaintBox: a widget that shows a TDIB. It draws straight from the
// raster's rows (no converted copy of the picture is kept) and only the part
// of the widget being exposed, so a raster of 20480 x 20480 scrolls smoothly.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include "raster/dib.h"
#include "raster/paint_placement.h"
#include "raster/zoomed_view.h"

namespace tsx {

/// Shows a raster. Lives on the UI thread, as does every raster it shows.
class TDXPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TDXPaintBox(QWidget* parent = nullptr);

    bool AutoStretch() const { return m_options.autoStretch; }
    bool Center() const { return m_options.center; }
    bool KeepAspect() const { return m_options.keepAspect; }
    bool Stretch() const { return m_options.stretch; }
    void setAutoStretch(bool on);
    void setCenter(bool on);
    void setKeepAspect(bool on);
    void setStretch(bool on);

    /// The raster shown: the box's own, or the one shown by showRaster().
    TDIB& DIB() { return *m_shown; }
    const TDIB& DIB() const { return *m_shown; }
    /// Assigns the raster into the box's own (shared storage) and repaints.
    void setDIB(const TDIB& dib);
    /// Shows a raster that lives elsewhere (the mosaic).
    void showRaster(TDIB* raster);

    /// Where the current raster is drawn in the current client area.
    PaintPlacement placement() const;

    // Scaled showing, for a box in a scrolling view (the main window's). Such
    // a box draws its raster from its top-left corner at zoom() device pixels
    // per raster pixel, whatever the screen's scale, and sizes itself to
    // viewSize() at that zoom. At a zoom of 1 on an unscaled screen it draws
    // exactly as a box that is not zoomable.
    /// Turns scaled showing on or off; off (the default) keeps the placement rule.
    void setZoomable(bool on);
    bool zoomable() const { return m_zoomable; }
    /// The size the program gave the view, in raster pixels. A box resized
    /// from outside takes that size, divided by its zoom, as its view size.
    QSize viewSize() const;
    void setViewSize(const QSize& size);
    /// Device pixels per raster pixel.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    /// Device pixels per widget pixel on the box's screen.
    double deviceScale() const;
    /// Raster pixels from a point of the widget, and widget pixels from a
    /// rectangle of the raster.
    QPointF toRaster(const QPointF& at) const;
    QRectF toWidget(const QRectF& raster) const;
    /// Rows [first, end) of the raster shown changed in place; halved copies
    /// of them made for reduced views are made again.
    void rasterRowsChanged(int first, int end);
    /// All of the raster shown may have changed.
    void rasterChanged();
    /// True while halved copies for reduced views are still being made.
    bool reducing() const { return m_pyramid.stale(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOption(bool PaintBoxOptions::*field, bool on);
    void applyZoomSize();
    void paintZoomed(QPaintEvent* event);
    const RasterPyramid* pyramidFor(const TDIB& raster);
    void refreshPyramid();

    PaintBoxOptions m_options;
    TDIB m_own;
    TDIB* m_shown = &m_own;

    bool m_zoomable = false;
    double m_zoom = 1.0;
    QSize m_viewSize;
    QSize m_sizeGiven; // the widget size the zoom last asked for
    double m_sizedForScale = 1.0; // the device scale it was asked under
    RasterPyramid m_pyramid;
    const uint8_t* m_pyramidPixels = nullptr; // the pixels it was made from
    QSize m_pyramidFailedFor; // a raster size it found no room at
    QTimer m_pyramidTimer;
};

}  // namespace tsx
