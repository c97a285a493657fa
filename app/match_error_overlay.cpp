/*
 * Builds a per-cell colour map of match distance from a placement grid and draws it over the
 * mosaic paint box, with a small legend of the shade ramp. matchErrorMap turns each occupied
 * cell's summed absolute RGB offsets into a shade scaled by the map's worst distance, one pixel
 * per cell. MatchErrorOverlay is a mouse-transparent child of the paint box that stretches that
 * image over the mosaic and follows the box's resizes. Only the map's pointer is kept by setMap,
 * so the map must stay alive while shown. MatchErrorLegend stays in its parent's top-right corner.
 */
#include "app/match_error_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "widgets/dxpaintbox.h"

namespace tsx {

MatchErrorMap matchErrorMap(const MosaicSettings& settings, const PlacementGrid& grid)
{
    MatchErrorMap map;
    // Clamping keeps grid.at within the grid; zero rows or columns return a map with null cells,
    // which setMap hides.
    const int rows = std::clamp(settings.rows, 0, kGridSide), cols = std::clamp(settings.cols, 0, kGridSide);
    if (rows == 0 || cols == 0)
        return map;
    // -1 marks empty cells, which become fully transparent below.
    std::vector<int> distance(size_t(rows) * size_t(cols), -1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const CellPlacement& p = grid.at(c, r);
            if (!p.occupied)
                continue;
            // Sum of the three channel offsets' magnitudes, capped at 765 (3 × 255); offsets -10,
            // 4 and 30 give 44.
            const int64_t d = std::llabs(p.redOffset) + std::llabs(p.greenOffset) + std::llabs(p.blueOffset);
            distance[size_t(r) * size_t(cols) + size_t(c)] = int(std::min<int64_t>(d, 765));
        }
    // At least 1, so the division below is safe even when every cell is empty or exact.
    map.worst = std::max(1, *std::max_element(distance.begin(), distance.end()));
    map.cells = QImage(cols, rows, QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < rows; ++r) {
        auto* line = reinterpret_cast<QRgb*>(map.cells.scanLine(r));
        for (int c = 0; c < cols; ++c) {
            const int d = distance[size_t(r) * size_t(cols) + size_t(c)];
            // Shades are relative to this map's worst cell, so the worst cell always gets the
            // brightest shade: 44 with worst 88 gives t = 0.5. The image is premultiplied, so each
            // colour is premultiplied before it is stored.
            line[c] = d < 0 ? qPremultiply(qRgba(0, 0, 0, 0)) : qPremultiply(matchErrorShade(double(d) / map.worst));
        }
    }
    return map;
}

QRgb matchErrorShade(double t)
{
    // t = 0 gives (40, 20, 60) at alpha 120 and t = 1 gives opaque (255, 255, 108). Red saturates
    // from t = 0.625, and blue rises only above t = 0.6.
    t = std::clamp(t, 0.0, 1.0);
    // from a dark veil over the mosaic to bright yellow-white
    const int red = int(40 + 215 * std::min(1.0, t * 1.6));
    const int green = int(20 + 235 * t * t);
    const int blue = int(60 + 120 * std::max(0.0, t - 0.6));
    const int alpha = int(120 + 135 * t);
    return qRgba(red, green, blue, alpha);
}

MatchErrorOverlay::MatchErrorOverlay(TDXPaintBox* box)
    : QWidget(box)
    , m_box(box)
{
    setObjectName(QStringLiteral("matchErrorOverlay"));
    // Clicks reach the paint box beneath. The event filter keeps the overlay covering the box
    // after it resizes.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(box->rect());
    box->installEventFilter(this);
    // Hidden until setMap receives a map with cells.
    hide();
}

void MatchErrorOverlay::setMap(const MatchErrorMap* map)
{
    m_map = map;
    setVisible(map != nullptr && !map->cells.isNull());
    // Raising keeps the overlay above any sibling added to the box later.
    raise();
    update();
}

bool MatchErrorOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box && event->type() == QEvent::Resize)
        setGeometry(m_box->rect());
    return QWidget::eventFilter(watched, event);
}

void MatchErrorOverlay::paintEvent(QPaintEvent* event)
{
    if (!m_map || m_map->cells.isNull())
        return;
    QPainter painter(this);
    // An unzoomable box draws the mosaic at one placement, so the whole cell image is stretched
    // onto it.
    if (!m_box->zoomable()) {
        const PaintPlacement at = m_box->placement();
        painter.drawImage(QRect(at.x, at.y, at.width, at.height), m_map->cells);
        return;
    }
    // A zoomed view may be far larger than the screen: only the cells in the
    // exposed part are scaled, each onto the screen edges of its own cell.
    const QSizeF mosaic(m_box->DIB().Width(), m_box->DIB().Height());
    const int cols = m_map->cells.width(), rows = m_map->cells.height();
    if (mosaic.isEmpty())
        return;
    // The exposed rect becomes raster coordinates, widened to whole cells. With a 1000-pixel-wide
    // mosaic of 10 columns, x from 250 to 430 gives columns 2 up to 5, exclusive.
    const QRect area = event->rect();
    const QRectF exposed(m_box->toRaster(QPointF(area.topLeft())),
        m_box->toRaster(QPointF(area.left() + area.width(), area.top() + area.height())));
    const double cellWidth = mosaic.width() / cols, cellHeight = mosaic.height() / rows;
    // The clamps always keep at least one column and row in range, even for an area beyond the
    // mosaic.
    const int c0 = std::clamp(int(exposed.left() / cellWidth), 0, cols - 1);
    const int c1 = std::clamp(int(std::ceil(exposed.right() / cellWidth)), c0 + 1, cols);
    const int r0 = std::clamp(int(exposed.top() / cellHeight), 0, rows - 1);
    const int r1 = std::clamp(int(std::ceil(exposed.bottom() / cellHeight)), r0 + 1, rows);
    const QRectF target = m_box->toWidget(
        QRectF(c0 * cellWidth, r0 * cellHeight, (c1 - c0) * cellWidth, (r1 - r0) * cellHeight));
    // The source rect is in cell units, because the image holds one pixel per cell.
    painter.drawImage(target, m_map->cells, QRectF(c0, r0, c1 - c0, r1 - r0));
}

MatchErrorLegend::MatchErrorLegend(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("matchErrorLegend"));
    setAccessibleName(tr("Match Error Legend"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    parent->installEventFilter(this);
    resize(sizeHint());
    keepInCorner();
    hide();
}

void MatchErrorLegend::setWorst(int worst)
{
    m_worst = worst;
    setToolTip(tr("Match distance, 0 to %1").arg(worst));
    keepInCorner();
    raise();
    update();
}

bool MatchErrorLegend::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        keepInCorner();
    return QWidget::eventFilter(watched, event);
}

void MatchErrorLegend::keepInCorner()
{
    // clear of a vertical scroll bar
    const QWidget* p = parentWidget();
    // The legend sits 24 pixels in from the right edge and 8 from the top, but never left of x =
    // 0.
    move(std::max(0, p->width() - width() - 24), 8);
}

QSize MatchErrorLegend::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // The width fits the label and the widest range text, at least 160. The height fits the bar
    // and one text line.
    return QSize(std::max(160, fm.horizontalAdvance(tr("Match error") + QStringLiteral("  0 … 765")) + 16),
                 fm.height() * 2 + 14);
}

void MatchErrorLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 230));
    painter.setPen(QColor(80, 80, 80));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics fm = fontMetrics();
    const QRect bar(8, 6, width() - 16, fm.height());
    for (int x = 0; x < bar.width(); ++x) {
        // Dividing by width - 1 lets the last column reach t = 1; max(1, …) guards a 1-pixel bar.
        const QRgb shade = matchErrorShade(double(x) / std::max(1, bar.width() - 1));
        painter.setPen(QColor(qRed(shade), qGreen(shade), qBlue(shade)));
        painter.drawLine(bar.left() + x, bar.top(), bar.left() + x, bar.bottom());
    }
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect text(8, bar.bottom() + 2, width() - 16, fm.height() + 4);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0"));
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter, tr("Match error"));
    // The labels run from 0 to the worst distance, the same scale the map shades against.
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QString::number(m_worst));
}

}  // namespace tsx
