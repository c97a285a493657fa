/*
 * Shows a 24-bit TDIB by reading its rows directly and painting only the exposed rectangle, in one
 * of two modes. In the plain mode, placeRaster chooses the drawn rectangle from the options and
 * nearest-pixel sampling fills it. In zoomable mode, the widget sizes itself to viewSize() scaled
 * by zoom over device scale, and drawZoomed renders the exposed band, optionally from a
 * RasterPyramid of halved copies. pyramidFor creates that pyramid when a reduced level is needed.
 * A zero-interval single-shot timer then refreshes it slice by slice between turns of the event
 * loop, and rasterRowsChanged marks rows stale and restarts the timer.
 */
#include "widgets/dxpaintbox.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <new>
#include <vector>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

namespace tsx {

TDXPaintBox::TDXPaintBox(QWidget* parent)
    : QWidget(parent)
{
    resize(105, 105);
    // Each timeout runs one slice after the pending events; starting the timer while it is active
    // only reschedules it.
    m_pyramidTimer.setSingleShot(true);
    m_pyramidTimer.setInterval(0);
    connect(&m_pyramidTimer, &QTimer::timeout, this, &TDXPaintBox::refreshPyramid);
}

namespace {
// The halved copies stop at this side: below it a view is a few hundred
// pixels and reads little anyway, and fewer levels keep the bands brought up
// to date at a time short.
constexpr int kPyramidSmallestSide = 256;
// About this many bytes of the raster are halved between two turns of the
// event loop.
constexpr int64_t kPyramidSliceBytes = int64_t(8) << 20;
} // namespace

void TDXPaintBox::setZoomable(bool on)
{
    if (m_zoomable == on)
        return;
    m_zoomable = on;
    if (on) {
        // The current size becomes both the view size and the size given, so viewSize() returns it
        // until an outside resize.
        m_viewSize = size();
        m_sizeGiven = size();
        m_sizedForScale = deviceScale();
    } else {
        // Turning zoom off drops the halved copies and any pending slice.
        m_pyramid.clear();
        m_pyramidTimer.stop();
    }
    update();
}

double TDXPaintBox::deviceScale() const
{
    // The 0.01 floor keeps divisions by the scale finite.
    return std::max(0.01, devicePixelRatioF());
}

QSize TDXPaintBox::viewSize() const
{
    if (!m_zoomable)
        return size();
    if (size() == m_sizeGiven)
        return m_viewSize;
    // resized from outside, perhaps before its resize event came
    const double k = deviceScale() / m_zoom;
    return QSize(int(std::lround(width() * k)), int(std::lround(height() * k)));
}

void TDXPaintBox::setViewSize(const QSize& size)
{
    if (!m_zoomable) {
        resize(size);
        return;
    }
    m_viewSize = size.expandedTo(QSize(0, 0));
    applyZoomSize();
}

void TDXPaintBox::setZoom(double zoom)
{
    // The negated test also rejects NaN.
    if (!(zoom > 0))
        return;
    // The view size is fixed in raster pixels before the zoom changes, so the new widget size
    // derives from the raster and not from the old widget size.
    m_viewSize = viewSize();
    m_zoom = zoom;
    applyZoomSize();
    update();
}

void TDXPaintBox::applyZoomSize()
{
    const double k = m_zoom / deviceScale();
    // a sliver of a pixel more rather than one too few: every raster pixel stays in reach
    auto side = [k](int rasterPixels) {
        // For 1000 pixels at k 0.25 the side is 250; the 1e-9 keeps rounding noise such as
        // 250.0000001 from becoming 251.
        return rasterPixels <= 0 ? 0 : std::max(1, int(std::ceil(double(rasterPixels) * k - 1e-9)));
    };
    const QSize target(side(m_viewSize.width()), side(m_viewSize.height()));
    // Recorded before resize() so that the resulting resizeEvent recognises its own size and keeps
    // m_viewSize.
    m_sizeGiven = target;
    m_sizedForScale = deviceScale();
    resize(target);
}

void TDXPaintBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_zoomable && size() != m_sizeGiven) {
        // Runs before m_sizeGiven is updated, so viewSize() still takes the outside-resize path.
        m_viewSize = viewSize();
        m_sizeGiven = size();
    }
}

QPointF TDXPaintBox::toRaster(const QPointF& at) const
{
    if (!m_zoomable)
        return at;
    return at * (deviceScale() / m_zoom);
}

QRectF TDXPaintBox::toWidget(const QRectF& raster) const
{
    if (!m_zoomable)
        return raster;
    const double k = m_zoom / deviceScale();
    return QRectF(raster.topLeft() * k, raster.size() * k);
}

void TDXPaintBox::rasterRowsChanged(int first, int end)
{
    if (!m_pyramid.empty()) {
        m_pyramid.invalidateRows(first, end);
        m_pyramidTimer.start();
    }
}

void TDXPaintBox::rasterChanged()
{
    rasterRowsChanged(0, INT32_MAX);
}

const RasterPyramid* TDXPaintBox::pyramidFor(const TDIB& raster)
{
    const int W = raster.Width(), H = raster.Height();
    const uint8_t* pixels = raster.ScanLine(0);
    // A changed first-row address with the same size means the raster was assigned anew, so every
    // row is marked stale.
    if (m_pyramid.shapedFor(W, H)) {
        // a raster assigned anew keeps no promise about the old copies
        if (pixels != m_pyramidPixels)
            rasterChanged();
        m_pyramidPixels = pixels;
        return &m_pyramid;
    }
    // Remembers a size whose allocation failed so that paints do not retry it; a raster of another
    // size tries again.
    if (m_pyramidFailedFor == QSize(W, H))
        return nullptr;
    try {
        m_pyramid.reset(W, H, kPyramidSmallestSide);
    } catch (const std::bad_alloc&) {
        // without room for the copies, the nearest pixel stands for each block
        m_pyramidFailedFor = QSize(W, H);
        return nullptr;
    }
    m_pyramidPixels = pixels;
    m_pyramidTimer.start();
    return &m_pyramid;
}

void TDXPaintBox::refreshPyramid()
{
    const TDIB& raster = *m_shown;
    // m_shown may now be a raster of another size; the copies are then dropped and remade on the
    // next reduced paint.
    if (m_pyramid.empty() || !m_pyramid.shapedFor(raster.Width(), raster.Height())) {
        m_pyramid.clear();
        return;
    }
    const int rows
        = int(std::clamp<int64_t>(kPyramidSliceBytes / (int64_t(raster.Width()) * 3), 1, INT32_MAX));
    const bool done = m_pyramid.refresh(raster, rows);
    // Repaints only when the current zoom draws from a reduced level, the only case where new
    // halved rows show.
    if (zoomLevelFor(m_zoom, m_pyramid.levelCount()) > 0)
        update();
    if (!done)
        m_pyramidTimer.start();
}

void TDXPaintBox::setOption(bool PaintBoxOptions::*field, bool on)
{
    // The pointer to member lets the four setters share one compare, set and repaint.
    if (m_options.*field == on)
        return;
    m_options.*field = on;
    update();
}

void TDXPaintBox::setAutoStretch(bool on) { setOption(&PaintBoxOptions::autoStretch, on); }
void TDXPaintBox::setCenter(bool on) { setOption(&PaintBoxOptions::center, on); }
void TDXPaintBox::setKeepAspect(bool on) { setOption(&PaintBoxOptions::keepAspect, on); }
void TDXPaintBox::setStretch(bool on) { setOption(&PaintBoxOptions::stretch, on); }

void TDXPaintBox::setDIB(const TDIB& dib)
{
    m_own = dib;
    m_shown = &m_own;
    update();
}

void TDXPaintBox::showRaster(TDIB* raster)
{
    // Null returns to the box's own raster. The box only keeps the pointer, so the raster must
    // stay alive while it is shown.
    m_shown = raster ? raster : &m_own;
    update();
}

PaintPlacement TDXPaintBox::placement() const
{
    if (m_zoomable) {
        const QRectF drawn = toWidget(QRectF(0, 0, m_shown->Width(), m_shown->Height()));
        // The box counts as stretched whenever the drawn width differs from the raster width.
        return { 0, 0, int(std::ceil(drawn.width() - 1e-9)), int(std::ceil(drawn.height() - 1e-9)),
            std::abs(drawn.width() - m_shown->Width()) > 1e-9 };
    }
    return placeRaster(m_shown->Width(), m_shown->Height(), width(), height(), m_options);
}

void TDXPaintBox::paintZoomed(QPaintEvent* event)
{
    const TDIB& raster = *m_shown;
    if (raster.IsEmpty() || raster.BitCount() != 24)
        return;
    const double dpr = deviceScale();
    if (std::abs(dpr - m_sizedForScale) > 1e-9) {
        // moved to a screen of another scale: the same zoom takes another size
        QTimer::singleShot(0, this, [this] { applyZoomSize(); });
    }
    // the exposed part in device pixels, within the scaled raster
    const QRect exposed = event->rect() & rect();
    const int64_t scaledWidth = int64_t(std::ceil(raster.Width() * m_zoom - 1e-9));
    const int64_t scaledHeight = int64_t(std::ceil(raster.Height() * m_zoom - 1e-9));
    // Floor and ceil cover partly exposed device pixels. Right and bottom are clipped to the
    // scaled raster, so nothing beyond it is drawn.
    const int64_t left = int64_t(std::floor(exposed.left() * dpr));
    const int64_t top = int64_t(std::floor(exposed.top() * dpr));
    const int64_t right = std::min<int64_t>(scaledWidth, int64_t(std::ceil((exposed.right() + 1) * dpr)));
    const int64_t bottom = std::min<int64_t>(scaledHeight, int64_t(std::ceil((exposed.bottom() + 1) * dpr)));
    if (exposed.isEmpty() || right <= left || bottom <= top)
        return;
    const RasterPyramid* pyramid = zoomLevelFor(m_zoom, 1) > 0 ? pyramidFor(raster) : nullptr;
    QImage band(int(right - left), int(bottom - top), QImage::Format_RGB32);
    if (band.isNull())
        return;
    drawZoomed(raster, pyramid, m_zoom, int(left), int(top), band.width(), band.height(),
        reinterpret_cast<uint32_t*>(band.bits()), band.bytesPerLine() / 4);
    // With the ratio set, the band is drawn at its size in widget pixels.
    band.setDevicePixelRatio(dpr);
    QPainter painter(this);
    painter.drawImage(QPointF(double(left) / dpr, double(top) / dpr), band);
}

void TDXPaintBox::paintEvent(QPaintEvent* event)
{
    if (m_zoomable) {
        paintZoomed(event);
        return;
    }
    const TDIB& dib = *m_shown;
    if (dib.IsEmpty() || dib.BitCount() != 24)
        return;
    const PaintPlacement at = placement();
    const QRect drawn(at.x, at.y, at.width, at.height);
    const QRect exposed = event->rect() & drawn;
    if (exposed.isEmpty())
        return;

    // Nearest-pixel sampling of the exposed part only: destination pixel x of
    // the drawn rectangle takes source pixel x * W / w (identity at natural
    // size), the rule the raster's own nearest-pixel stretch uses.
    const int W = dib.Width(), H = dib.Height();
    std::vector<int> sourceColumn(static_cast<size_t>(exposed.width()));
    for (int i = 0; i < exposed.width(); ++i)
        sourceColumn[size_t(i)] = int(int64_t(exposed.left() + i - at.x) * W / at.width);

    QImage band(exposed.size(), QImage::Format_RGB32);
    for (int j = 0; j < exposed.height(); ++j) {
        const int sy = int(int64_t(exposed.top() + j - at.y) * H / at.height);
        auto* out = reinterpret_cast<QRgb*>(band.scanLine(j));
        const uint8_t* src = dib.ScanLine(sy);
        if (!at.stretched) {
            // Unstretched columns are consecutive, so one pointer walks 3 bytes per pixel from the
            // first column.
            const uint8_t* p = src + size_t(sourceColumn[0]) * 3;
            for (int i = 0; i < exposed.width(); ++i, p += 3)
                out[i] = qRgb(p[2], p[1], p[0]);
        } else {
            for (int i = 0; i < exposed.width(); ++i) {
                const uint8_t* p = src + size_t(sourceColumn[size_t(i)]) * 3;
                out[i] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    QPainter painter(this);
    painter.drawImage(exposed.topLeft(), band);
}

}  // namespace tsx
