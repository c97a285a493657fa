#include "wizard/placement_preview.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "document/kept_cells.h"

namespace tsx {

namespace {

// Changes that come together (a radio button and the one it clears, a
// slider dragged) are planned once, when they have settled this long.
constexpr int kSettleMs = 40;
// Decoding pictures for the first drawing of a plan stops after this long;
// later drawings each take this much longer.
constexpr int kFirstDecodeMs = 120;
constexpr int kLaterDecodeMs = 500;

QImage toImage(const TDIB& raster)
{
    QImage image(raster.Width(), raster.Height(), QImage::Format_BGR888);
    for (int y = 0; y < raster.Height(); ++y)
        std::memcpy(image.scanLine(y), raster.ScanLine(y), size_t(raster.Width()) * 3);
    return image;
}

}  // namespace

// The drawn plan, at its own pixels, in the middle of the frame.
class PreviewView : public QFrame {
public:
    using QFrame::QFrame;
    QImage image;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        if (image.isNull())
            return;
        QPainter painter(this);
        const QSizeF size = image.deviceIndependentSize();
        const QRectF area = contentsRect();
        painter.drawImage(QPointF(area.x() + (area.width() - size.width()) / 2,
                                  area.y() + (area.height() - size.height()) / 2),
                          image);
    }
};

PlacementPreview::PlacementPreview(const KeptCellPictures& kept, QWidget* parent)
    : QGroupBox(tr("Preview"), parent)
    , m_kept(kept)
    , m_detail(std::make_shared<TakenDetail>())
    , m_pictures(std::make_shared<PreviewPictures>(kept))
{
    setAccessibleName(tr("Placement Preview"));
    m_view = new PreviewView(this);
    m_view->setObjectName(QStringLiteral("ddpreview"));
    m_view->setAccessibleName(tr("Preview Picture"));
    m_view->setFrameShape(QFrame::StyledPanel);
    m_view->setFrameShadow(QFrame::Sunken);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lbpreview"));
    m_note->setAccessibleName(tr("Preview Note"));
    m_note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_note);

    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (!m_asked)
            return;
        if (m_task && m_task->busy())
            m_task->requestStop();  // an older plan: dropped, and the newest starts when it ends
        else
            startNext();
    });
}

PlacementPreview::~PlacementPreview() = default;

void PlacementPreview::request(std::function<PlacementInputs()> inputs)
{
    m_asked = std::move(inputs);
    ++m_askedNumber;
    m_settle.start();
}

void PlacementPreview::reset()
{
    m_settle.stop();
    m_asked = nullptr;
    if (m_task && m_task->busy())
        m_task->requestStop();
    // a plan of the old inputs can never be the newest request's
    m_shownNumber = ++m_askedNumber;
    m_plan.reset();
    m_view->image = QImage();
    m_view->update();
    setNote(QString());
    m_pictures = std::make_shared<PreviewPictures>(m_kept);
}

PlacementPlan* PlacementPreview::shownPlan()
{
    return m_plan && !pending() ? m_plan.get() : nullptr;
}

QImage PlacementPreview::image() const { return m_view->image; }

void PlacementPreview::startNext()
{
    if (!m_asked)
        return;
    if (!m_task) {
        m_task = std::make_unique<UiTask>();
        connect(m_task.get(), &UiTask::ended, this, &PlacementPreview::onEnded);
        connect(m_task.get(), &UiTask::progressed, this, [this](qint64 done, qint64 total) {
            if (m_runningNumber == m_askedNumber)
                setNote(tr("Matching detail: %1 of %2 pictures").arg(done).arg(total));
        });
    }
    const qreal ratio = m_view->devicePixelRatioF();
    const QRect area = m_view->contentsRect();
    const int width = std::max(1, int(area.width() * ratio)), height = std::max(1, int(area.height() * ratio));
    const uint64_t number = m_askedNumber;
    std::shared_ptr<const PlacementInputs> inputs;
    try {
        inputs = std::make_shared<const PlacementInputs>(std::exchange(m_asked, nullptr)());
    } catch (const std::exception& e) {
        setNote(tr("No preview: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    m_runningNumber = number;
    setNote(tr("Placing\u2026"));
    // the work holds the inputs until its end is delivered here, so the
    // session's rasters they share are let go on this thread
    m_task->start([this, inputs = std::move(inputs), detail = m_detail, pictures = m_pictures, width, height,
                   ratio, number](UiTask::Control& control) {
        StepProgress progress = [&control](size_t done, size_t total) {
            control.progress(qint64(done), qint64(total));
        };
        auto plan = std::make_shared<PlacementPlan>(planPlacement(inputs, progress, detail.get()));
        if (control.stopRequested())
            return;
        int cellWidth = 1, cellHeight = 1;
        previewCellSize(plan->job->settings, width, height, cellWidth, cellHeight);
        auto draw = [&] {
            QImage image = toImage(drawPlan(*plan, *pictures, cellWidth, cellHeight));
            image.setDevicePixelRatio(ratio);
            return image;
        };
        // pictures the folder load did not keep are decoded for a short while
        // first, and the rest afterwards, each round shown as it is drawn
        pictures->decodeUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstDecodeMs));
        control.post([this, number, plan, image = draw()] { onPlanned(number, plan, image); });
        while (pictures->missed() > 0 && !control.stopRequested()) {
            pictures->decodeUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(kLaterDecodeMs));
            control.post([this, number, image = draw()] { onRedrawn(number, image); });
        }
    });
}

void PlacementPreview::onPlanned(uint64_t number, std::shared_ptr<PlacementPlan> plan, const QImage& image)
{
    if (number != m_askedNumber)
        return;
    m_plan = std::move(plan);
    m_shownNumber = number;
    m_view->image = image;
    m_view->update();
    const PlacementInputs& in = *m_plan->inputs;
    if (in.window) {
        setNote(tr("The middle %1 \u00d7 %2 cells, placed on their own; the whole mosaic of %3 \u00d7 %4 cells "
                   "is placed at Finish and may differ here.")
                    .arg(in.cols())
                    .arg(in.rows())
                    .arg(in.gridCols)
                    .arg(in.gridRows));
    } else {
        setNote(tr("%1 \u00d7 %2 cells, as Finish will place them.").arg(in.cols()).arg(in.rows()));
    }
    emit planShown();
}

void PlacementPreview::onRedrawn(uint64_t number, const QImage& image)
{
    if (number != m_askedNumber || number != m_shownNumber)
        return;
    m_view->image = image;
    m_view->update();
}

void PlacementPreview::onEnded(UiTask::End end, const QString& error)
{
    if (end == UiTask::End::Failed && m_runningNumber == m_askedNumber && !m_asked) {
        m_plan.reset();
        m_view->image = QImage();
        m_view->update();
        setNote(tr("No preview: %1").arg(error));
    }
    // a request still settling starts when it has settled
    if (!m_settle.isActive())
        startNext();
}

void PlacementPreview::setNote(const QString& text)
{
    m_note->setText(text);
    m_view->setAccessibleDescription(text);
}

}  // namespace tsx
