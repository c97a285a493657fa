/*
 * Zooms and pans a TDXPaintBox shown in a QScrollArea by steering the box's zoom and the area's
 * scroll bars. The commands move through a fixed table of zoom steps, and every zoom is clamped
 * and anchored so that one viewport point keeps the raster point it showed. One event filter,
 * watching the box, the viewport and the area, turns Ctrl+wheel into steps about the pointer,
 * Space or the middle button into drags, and area resizes into a new fit. m_fitting is set by
 * fitToWindow and cleared by every other command; m_spaceHeld and m_panning together pick the
 * cursor.
 */
#include "widgets/zoom_controller.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "widgets/dxpaintbox.h"

namespace tsx {

namespace {

// The zooms the commands step through; fitting the window may land between.
constexpr double kSteps[] = { 0.01, 0.015, 0.02, 0.03, 0.04, 0.05, 0.0625, 0.08, 0.1, 0.125, 1.0 / 6, 0.25,
    1.0 / 3, 0.5, 2.0 / 3, 1, 1.5, 2, 3, 4, 6, 8, 12, 16 };
// Equal to the last and first entries of kSteps.
constexpr double kMostZoom = 16;
constexpr double kLeastStep = 0.01;
// a zoom this close to a step counts as that step
constexpr double kSameZoom = 1e-6;
// one notch of a mouse wheel, in eighths of a degree
constexpr int kWheelNotch = 120;

} // namespace

ZoomController::ZoomController(QScrollArea* area, TDXPaintBox* box, QObject* parent)
    : QObject(parent)
    , m_area(area)
    , m_box(box)
{
    setObjectName(QStringLiteral("zoomController"));
    // a click gives the view the keyboard, so Space can arm a drag
    m_box->setFocusPolicy(Qt::ClickFocus);
    // The box and the viewport bring the wheel, key and mouse events; the area brings the Resize
    // that keeps fit mode fitting.
    m_box->installEventFilter(this);
    m_area->viewport()->installEventFilter(this);
    m_area->installEventFilter(this);
    for (QScrollBar* bar : { m_area->horizontalScrollBar(), m_area->verticalScrollBar() }) {
        connect(bar, &QScrollBar::valueChanged, this, &ZoomController::viewMoved);
        // A zoom changes the scroll range even when the value stays the same, so both signals
        // report a move.
        connect(bar, &QScrollBar::rangeChanged, this, &ZoomController::viewMoved);
    }
}

double ZoomController::zoom() const
{
    return m_box->zoom();
}

// With kSameZoom, 0.9999999 counts as step 1 and gives 1.5, not 1; from 16 upward the answer stays
// 16.
double ZoomController::stepAbove(double zoom)
{
    for (const double step : kSteps)
        if (step > zoom * (1 + kSameZoom))
            return step;
    return kMostZoom;
}

// Below the table the zoom itself is returned (0.005 stays 0.005), so stepping down never raises a
// fit zoom that lies under 0.01.
double ZoomController::stepBelow(double zoom)
{
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
        if (*it < zoom * (1 - kSameZoom))
            return *it;
    return std::min(zoom, kLeastStep);
}

double ZoomController::fitZoom() const
{
    const QSize view = m_box->viewSize();
    if (view.width() <= 0 || view.height() <= 0)
        return 1;
    const QSize room = m_area->maximumViewportSize();
    const double dpr = m_box->deviceScale();
    // The tighter side wins: a viewport of 800×600, scale 1 and a view of 1600×900 give min(0.5,
    // 0.667) = 0.5.
    return std::max(1e-4, std::min(room.width() * dpr / view.width(), room.height() * dpr / view.height()));
}

double ZoomController::minimumZoom() const
{
    // A raster too large for 0.01 may still be fitted whole.
    return std::min(kLeastStep, fitZoom());
}

double ZoomController::maximumZoom() const
{
    // the widget's side stays within what a widget may measure
    const QSize view = m_box->viewSize();
    const int side = std::max({ 1, view.width(), view.height() });
    // For a side of 2,000,000 pixels at scale 1 this is about 8.39; the outer max keeps the bounds
    // in order for std::clamp in applyZoom.
    return std::max(minimumZoom(), std::min(kMostZoom, (QWIDGETSIZE_MAX - 1) * m_box->deviceScale() / side));
}

void ZoomController::zoomIn()
{
    m_fitting = false;
    applyZoom(stepAbove(zoom()), QRectF(m_area->viewport()->rect()).center());
}

void ZoomController::zoomOut()
{
    m_fitting = false;
    applyZoom(stepBelow(zoom()), QRectF(m_area->viewport()->rect()).center());
}

void ZoomController::fitToWindow()
{
    m_fitting = true;
    // The top-left anchor and the zeroed scroll bars put the raster's corner in the viewport's
    // corner.
    applyZoom(fitZoom(), QPointF(0, 0));
    m_area->horizontalScrollBar()->setValue(0);
    m_area->verticalScrollBar()->setValue(0);
}

void ZoomController::actualSize()
{
    m_fitting = false;
    applyZoom(1, QRectF(m_area->viewport()->rect()).center());
}

void ZoomController::resetView()
{
    m_fitting = false;
    // Set directly, without the clamp or the anchor of applyZoom.
    m_box->setZoom(1);
    m_area->horizontalScrollBar()->setValue(0);
    m_area->verticalScrollBar()->setValue(0);
    emit zoomChanged(1);
    emit viewMoved();
}

void ZoomController::zoomAbout(double zoom, const QPointF& viewportPoint)
{
    m_fitting = false;
    applyZoom(zoom, viewportPoint);
}

void ZoomController::applyZoom(double zoom, const QPointF& viewportPoint)
{
    zoom = std::clamp(zoom, minimumZoom(), maximumZoom());
    // The raster point under viewportPoint before the zoom; subtracting the box's position turns
    // viewport coordinates into box coordinates.
    const QPointF anchor = m_box->toRaster(viewportPoint - QPointF(m_box->pos()));
    m_box->setZoom(zoom);
    const QPointF moved = m_box->toWidget(QRectF(anchor, QSizeF())).topLeft();
    // The scroll that brings that raster point back under viewportPoint; the scroll bars clamp a
    // value outside their range.
    m_area->horizontalScrollBar()->setValue(int(std::lround(moved.x() - viewportPoint.x())));
    m_area->verticalScrollBar()->setValue(int(std::lround(moved.y() - viewportPoint.y())));
    emit zoomChanged(zoom);
    emit viewMoved();
}

QRectF ZoomController::visibleRaster() const
{
    // The viewport's rectangle in the box's coordinates, cut to the box.
    const QRect seen = QRect(-m_box->pos(), m_area->viewport()->size()) & m_box->rect();
    if (seen.isEmpty())
        return {};
    const QPointF topLeft = m_box->toRaster(QPointF(seen.topLeft()));
    const QPointF bottomRight
        = m_box->toRaster(QPointF(seen.left() + seen.width(), seen.top() + seen.height()));
    return QRectF(topLeft, bottomRight) & QRectF(QPointF(0, 0), QSizeF(m_box->viewSize()));
}

void ZoomController::centreOn(const QPointF& rasterPoint)
{
    const QPointF at = m_box->toWidget(QRectF(rasterPoint, QSizeF())).topLeft();
    const QSize room = m_area->viewport()->size();
    m_area->horizontalScrollBar()->setValue(int(std::lround(at.x() - room.width() / 2.0)));
    m_area->verticalScrollBar()->setValue(int(std::lround(at.y() - room.height() / 2.0)));
}

void ZoomController::setPanning(bool on, const QPoint& globalPoint)
{
    m_panning = on;
    m_panStart = globalPoint;
    m_scrollStart = QPoint(m_area->horizontalScrollBar()->value(), m_area->verticalScrollBar()->value());
    updateCursor();
}

void ZoomController::updateCursor()
{
    if (m_panning)
        m_box->setCursor(Qt::ClosedHandCursor);
    else if (m_spaceHeld)
        m_box->setCursor(Qt::OpenHandCursor);
    else
        m_box->unsetCursor();
}

bool ZoomController::eventFilter(QObject* watched, QEvent* event)
{
    const bool onView = watched == m_box || watched == m_area->viewport();
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!onView || !(wheel->modifiers() & Qt::ControlModifier))
            break;
        // Moves a position taken on the box into the viewport's coordinates.
        const QPointF at = watched == m_box ? wheel->position() + QPointF(m_box->pos()) : wheel->position();
        // Partial notches carry over: three touchpad deltas of 40 add up to one step.
        m_wheelPending += wheel->angleDelta().y();
        double target = zoom();
        for (; m_wheelPending >= kWheelNotch; m_wheelPending -= kWheelNotch)
            target = stepAbove(target);
        for (; m_wheelPending <= -kWheelNotch; m_wheelPending += kWheelNotch)
            target = stepBelow(target);
        if (target != zoom())
            zoomAbout(target, at);
        // Every Ctrl+wheel on the view is consumed, even when no whole notch has gathered yet.
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Space is taken; repeats are swallowed too, so held Space reaches nothing
        // else.
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
            break;
        if (!key->isAutoRepeat()) {
            m_spaceHeld = event->type() == QEvent::KeyPress;
            updateCursor();
        }
        return true;
    }
    case QEvent::FocusOut:
        // A release arriving elsewhere would leave the open hand showing; during a drag the flag
        // is left alone.
        if (m_spaceHeld && !m_panning) {
            m_spaceHeld = false;
            updateCursor();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!onView)
            break;
        if (mouse->button() == Qt::MiddleButton || (mouse->button() == Qt::LeftButton && m_spaceHeld)) {
            setPanning(true, mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (onView && m_panning) {
            // Global positions make the offset independent of the box, which moves under the
            // pointer as it scrolls.
            const QPoint moved = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_panStart;
            m_area->horizontalScrollBar()->setValue(m_scrollStart.x() - moved.x());
            m_area->verticalScrollBar()->setValue(m_scrollStart.y() - moved.y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (onView && m_panning) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // buttons() no longer holds the released button, so the drag ends once neither
            // dragging button is still down.
            if (!(mouse->buttons() & (Qt::MiddleButton | Qt::LeftButton)))
                setPanning(false, mouse->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::Resize:
        // the whole view stays in sight while the window is resized
        if (watched == m_area && m_fitting)
            applyZoom(fitZoom(), QPointF(0, 0));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tsx
