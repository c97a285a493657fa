#include "app/overview_window.h"

#include <algorithm>
#include <cstring>

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

#include "app/main_window.h"
#include "app/window_places.h"
#include "document/session.h"
#include "engine/mosaic_job.h"
#include "raster/area_reduce.h"
#include "widgets/dialogs.h"
#include "widgets/dxpaintbox.h"
#include "widgets/zoom_controller.h"

namespace tsx {

// The frame of the part of the mosaic the main view shows, over the
// overview's picture; the mouse goes through it to the picture.
class TForm3::ViewFrame : public QWidget {
public:
    ViewFrame(TForm3& owner, QWidget* box)
        : QWidget(box)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("viewFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(box->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRectF frame = m_owner.viewFrame();
        if (frame.isNull())
            return;
        // a dark and a light line show on any picture
        const QRect outer = frame.toAlignedRect().adjusted(0, 0, -1, -1);
        QPainter painter(this);
        painter.setPen(QPen(QColor(20, 20, 20), 1));
        painter.drawRect(outer);
        if (outer.width() > 2 && outer.height() > 2) {
            painter.setPen(QPen(QColor(255, 255, 255), 1));
            painter.drawRect(outer.adjusted(1, 1, -1, -1));
        }
    }

private:
    TForm3& m_owner;
};

TForm3::TForm3(Session& session, TForm1& owner)
    : QWidget(&owner, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_session(session)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(tr("Overview"));
    resize(248, 165);
    setMinimumSize(120, 101);
    ddoverview = new TDXPaintBox(this);
    ddoverview->setGeometry(rect());
    ddoverview->setObjectName(QStringLiteral("ddoverview"));
    ddoverview->setAutoStretch(true);
    ddoverview->setCenter(true);
    ddoverview->setKeepAspect(true);
    ddoverview->setStretch(false);
    ddoverview->installEventFilter(this);
    m_viewFrame = new ViewFrame(*this, ddoverview);
}

void TForm3::showBesideOwner()
{
    if (!restoreWindowPlace(*this, QLatin1String(kOverviewPlaceKey))) {
        const QRect place = m_owner.overviewPlace(size(), minimumSize());
        resize(place.size());
        move(place.topLeft());
    }
    show();
}

QPointF TForm3::toMosaic(const QPointF& at) const
{
    const PaintPlacement drawn = ddoverview->placement();
    const QSize view = m_owner.ddmainimg->viewSize();
    if (drawn.width <= 0 || drawn.height <= 0)
        return {};
    return QPointF(
        (at.x() - drawn.x) * view.width() / drawn.width, (at.y() - drawn.y) * view.height() / drawn.height);
}

QRectF TForm3::toOverview(const QRectF& mosaic) const
{
    const PaintPlacement drawn = ddoverview->placement();
    const QSize view = m_owner.ddmainimg->viewSize();
    if (view.width() <= 0 || view.height() <= 0)
        return {};
    const double kx = double(drawn.width) / view.width(), ky = double(drawn.height) / view.height();
    return QRectF(
        drawn.x + mosaic.left() * kx, drawn.y + mosaic.top() * ky, mosaic.width() * kx, mosaic.height() * ky);
}

QRectF TForm3::viewFrame() const
{
    const ZoomController* zoom = m_owner.zoomController;
    const QSize view = m_owner.ddmainimg->viewSize();
    if (!zoom || view.isEmpty() || ddoverview->DIB().IsEmpty())
        return {};
    const QRectF seen = zoom->visibleRaster();
    // nothing to frame while the whole mosaic is in sight
    if (seen.isEmpty() || (seen.width() >= view.width() - 0.5 && seen.height() >= view.height() - 0.5))
        return {};
    return toOverview(seen);
}

void TForm3::viewMoved()
{
    m_viewFrame->raise(); // above the match error shading
    m_viewFrame->update();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ddoverview)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        m_viewFrame->setGeometry(ddoverview->rect());
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        ZoomController* zoom = m_owner.zoomController;
        const QRectF frame = viewFrame();
        if (mouse->button() != Qt::LeftButton || !zoom || frame.isNull())
            break;
        // taken inside, the frame keeps its grip; elsewhere it jumps there
        const QPointF at = mouse->position();
        m_grip = frame.contains(at) ? at - frame.center() : QPointF();
        m_dragging = true;
        ddoverview->setCursor(Qt::ClosedHandCursor);
        zoom->centreOn(toMosaic(at - m_grip));
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging && m_owner.zoomController) {
            m_owner.zoomController->centreOn(toMosaic(static_cast<QMouseEvent*>(event)->position() - m_grip));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            ddoverview->unsetCursor();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

TForm3::Refit TForm3::refit()
{
    int width = 0, height = 0;
    // the view's size in mosaic pixels, whatever its zoom
    const int Wm = m_owner.ddmainimg->viewSize().width();
    const int Hm = m_owner.ddmainimg->viewSize().height();
    if (!fitOverview(ddoverview->width(), ddoverview->height(), Wm, Hm, width, height))
        return Refit::None;
    TDIB& overview = ddoverview->DIB();
    if (overview.Width() == width && overview.Height() == height && overview.BitCount() == 24)
        return Refit::Kept;
    overview.Allocate(width, height, 24);
    return Refit::Resized;
}

void TForm3::drawRows(int firstRow, int endRow)
{
    // The mosaic is area-averaged a band of overview rows at a time, so the
    // copy of the rows one band covers stays small. Each band uses the
    // mapping of the whole, so the bands add up to one stretch of the whole.
    TDIB& overview = ddoverview->DIB();
    const int width = overview.Width(), height = overview.Height();
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, height);
    if (overview.IsEmpty() || firstRow >= endRow)
        return;
    const TDIB& mosaic = m_session.job.mosaicImage;
    // rows are padded to 4 bytes, so this skips 1 x 1, 2 x 1 and 1 x 2
    if (mosaic.Size() <= 10 || mosaic.BitCount() != 24)
        return;
    const int64_t sourceWidth = mosaic.Width(), sourceHeight = mosaic.Height();
    constexpr int64_t kBandBytes = int64_t(8) << 20;
    const int64_t sourceRowsPerBand = std::max<int64_t>(1, kBandBytes / (sourceWidth * 3));
    const int bandRows = int(std::clamp<int64_t>(sourceRowsPerBand * height / sourceHeight, 1, height));
    if (canReduceAreaAverage(int(sourceWidth), int(sourceHeight), width, height)) {
        // a reduction reads the mosaic's rows in place
        const auto rowAt = [&](int y) { return mosaic.ScanLine(y); };
        for (int top = firstRow; top < endRow; top += bandRows) {
            const int rows = std::min(bandRows, endRow - top);
            reduceAreaAverageRows(int(sourceWidth), int(sourceHeight), rowAt, overview, top, top + rows);
        }
        return;
    }
    // Otherwise the rows a band covers are copied aside and that copy is
    // stretched, the mapping of the whole clipped to the band.
    const size_t sourceRowBytes = size_t(sourceWidth) * 3;
    // the most mosaic rows one band covers; both band rasters are made once
    const int sourceBandRows
        = int(std::min<int64_t>(sourceHeight, (int64_t(bandRows) * sourceHeight + height - 1) / height + 1));
    TDIB source, band;
    source.Allocate(int(sourceWidth), sourceBandRows, 24);
    band.Allocate(width, bandRows, 24);
    for (int top = firstRow; top < endRow; top += bandRows) {
        const int rows = std::min(bandRows, endRow - top);
        // overview row j averages mosaic rows [j * Hs / h, (j + 1) * Hs / h)
        const int s0 = int(int64_t(top) * sourceHeight / height);
        const int s1 = int(std::min<int64_t>(sourceHeight, ((top + rows) * sourceHeight + height - 1) / height));
        for (int y = s0; y < s1; ++y)
            std::memcpy(source.RowPointer(y - s0), mosaic.ScanLine(y), sourceRowBytes);
        // rows of the band past endRow are computed from rows never read;
        // they are not copied out
        stretchAreaAverage(source, { 0, -s0, int(sourceWidth), int(sourceHeight - s0) }, band,
                           { 0, -top, width, height - top });
        for (int y = 0; y < rows; ++y)
            std::memcpy(overview.RowPointer(top + y), band.ScanLine(y), size_t(width) * 3);
    }
}

void TForm3::UpdateOverview()
{
    if (refit() == Refit::None)
        return;
    drawRows(0, ddoverview->DIB().Height());
    m_redrawn = true;
    ddoverview->update();
}

void TForm3::beginRender()
{
    m_stream.stop();
    m_finishedDrawn = 0;
    m_lastFinished = 0;
    m_redrawn = false;
}

bool TForm3::feedFinishedRows(int finishedRows)
{
    const Refit fitted = refit();
    if (fitted == Refit::None)
        return false;
    TDIB& overview = ddoverview->DIB();
    const int height = overview.Height();
    const TDIB& mosaic = m_session.job.mosaicImage;
    if (mosaic.Size() <= 10 || mosaic.BitCount() != 24)
        return false;
    const int sourceWidth = mosaic.Width(), sourceHeight = mosaic.Height();
    finishedRows = std::clamp(finishedRows, 0, sourceHeight);
    // overview rows whose every mosaic row is final
    const int complete = int(int64_t(finishedRows) * height / sourceHeight);
    bool changed = false;
    if (fitted == Refit::Resized) {
        drawRows(0, height);  // new blank pixels: all of it
        m_stream.stop();
        m_finishedDrawn = complete;
        changed = true;
    } else if (m_redrawn) {
        // A whole redraw since the last call read rows that may not have
        // been final then; only those final at the last call are sure.
        m_stream.stop();
        m_finishedDrawn = int(int64_t(m_lastFinished) * height / sourceHeight);
    }
    m_redrawn = false;
    m_lastFinished = finishedRows;
    m_finishedDrawn = std::min(m_finishedDrawn, complete);

    if (!canReduceAreaAverage(sourceWidth, sourceHeight, overview.Width(), height)) {
        if (m_finishedDrawn < complete) {
            drawRows(m_finishedDrawn, complete);
            m_finishedDrawn = complete;
            changed = true;
        }
        return changed;
    }
    if (!m_stream.reduces(sourceWidth, sourceHeight, overview))
        m_stream.start(sourceWidth, sourceHeight, overview, m_finishedDrawn);
    const int before = m_stream.completedRows();
    m_stream.feedUpTo(finishedRows, [&](int y) { return mosaic.ScanLine(y); });
    m_finishedDrawn = m_stream.completedRows();
    return changed || m_finishedDrawn != before;
}

void TForm3::redrawFromMosaic()
{
    drawRows(0, ddoverview->DIB().Height());
    m_redrawn = true;
    ddoverview->update();
}

void TForm3::FormResize()
{
    runGuarded(this, [&] { UpdateOverview(); });
}

void TForm3::FormClose()
{
    runGuarded(this, [&] {
        m_owner.btoverview->setChecked(false);
    });
}

void TForm3::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ddoverview->setGeometry(rect());  // fills the window
    FormResize();
}

void TForm3::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();  // hidden, not destroyed
}

}  // namespace tsx
