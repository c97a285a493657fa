/*
 * Sets up the print dialog and draws the mosaic on a printer or into a PDF. Two spin boxes keep
 * the margins and the image resolution within limits by beeping and refusing a step rather than
 * clamping it. drawRasterBands and drawRasterPiece pass the raster to QPainter a band of rows at a
 * time. TPrintform creates its QPrinter on first use and recomputes every figure in refreshLayout
 * whenever a control changes or the window shows. printPage then uses printRect, pieces and the
 * margins from that refresh to print either one page or a poster of pieces, with an optional index
 * page and cut marks.
 */
#include "app/print_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "engine/mosaic_job.h"
#include "raster/errors.h"
#include "widgets/dialogs.h"
#include "document/session.h"

namespace tsx {

namespace {

// The resolution a PDF page gets until a quality is chosen.
constexpr int kPdfResolution = 600;
// What the margin and resolution boxes let one type, beyond their ranges.
constexpr double kTypedMarginMax = 999.99;
// The boxes accept typed values up to these limits; the stepping limits kMaxMargin and
// kMaxImageDpi are enforced separately.
constexpr int kTypedImageDpiMax = 99999;
// A band of the raster drawn at once holds about this many bytes.
constexpr int64_t kBandBytes = 2 << 20;
// A poster's overlap: what the box allows and starts at (millimetres).
constexpr double kMaxOverlapMm = 50;
constexpr double kDefaultOverlapMm = 10;
// Cut marks: their length and their distance from the picture (millimetres).
constexpr double kCutMarkMm = 6;
constexpr double kCutMarkGapMm = 1.5;
// The index page's picture has at most this many pixels along its long side.
constexpr int kIndexPictureSide = 1200;

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---------------------------------------------------------------------------

MarginSpinBox::MarginSpinBox(double smallStep, double bigStep, QWidget* parent)
    : QDoubleSpinBox(parent)
    , m_bigStep(bigStep)
{
    // the figures and the layout use a point, whatever the desktop's language
    setLocale(QLocale::c());
    // Two decimals match stepWithin, which rounds to hundredths.
    setDecimals(2);
    // The range lets values up to kTypedMarginMax be typed. kMaxMargin is the limit that
    // stepWithin and the dialog's exit handlers keep.
    setRange(0, kTypedMarginMax);
    setSingleStep(smallStep);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // textChanged is forwarded on every keystroke, before the text is interpreted, so the dialog
    // can refresh at once.
    connect(lineEdit(), &QLineEdit::textChanged, this, &MarginSpinBox::editTextChanged);
}

bool MarginSpinBox::stepWithin(double delta)
{
    // interpretText runs first, so a step starts from what is typed and not from the last
    // committed value.
    interpretText();
    // The sum is rounded to hundredths before it is compared. Otherwise float error, such as 0.1 +
    // 0.2 giving 0.30000000000000004, could refuse a step that lands exactly on kMaxMargin.
    const double target = std::round((value() + delta) * 100.0) / 100.0;
    // A step that would leave 0..kMaxMargin beeps and changes nothing; the value is not clamped to
    // the edge.
    if (target < 0 || target > kMaxMargin) {
        QApplication::beep();
        return false;
    }
    return true;
}

void MarginSpinBox::stepBy(int steps)
{
    // steps is negative for a downward step, which makes the delta negative.
    if (stepWithin(steps * singleStep()))
        QDoubleSpinBox::stepBy(steps);
}

void MarginSpinBox::bigStepBy(int steps)
{
    // Page Up and Page Down move by the constructor's big step: 1 for the top margin box and 10
    // for the left.
    const double delta = steps * m_bigStep;
    if (!stepWithin(delta))
        return;
    // setValue is used here because the base class steps only by the single step. selectAll leaves
    // the new figure selected, so typing replaces it.
    setValue(value() + delta);
    selectAll();
}

void MarginSpinBox::keyPressEvent(QKeyEvent* event)
{
    // The page keys are taken before the base class, which would otherwise step by ten single
    // steps.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        bigStepBy(event->key() == Qt::Key_PageUp ? 1 : -1);
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

ImageDpiSpinBox::ImageDpiSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    // Typed values may reach kTypedImageDpiMax, which is above kMaxImageDpi; arrow steps and
    // limitToRange keep the stricter bounds.
    setRange(kMinImageDpi, kTypedImageDpiMax);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void ImageDpiSpinBox::stepBy(int steps)
{
    interpretText();
    // The sum is taken in 64 bits, so a large step count times singleStep cannot overflow int.
    const int64_t target = int64_t(value()) + int64_t(steps) * singleStep();
    // A step that would leave kMinImageDpi..kMaxImageDpi beeps and is refused whole, not clamped.
    if (target < kMinImageDpi || target > kMaxImageDpi) {
        QApplication::beep();
        return;
    }
    QSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled ImageDpiSpinBox::stepEnabled() const
{
    // The arrows grey out at the stepping limits, not at the wider typed range. A typed value
    // above kMaxImageDpi therefore shows only the down arrow.
    StepEnabled enabled = StepNone;
    if (value() < kMaxImageDpi)
        enabled |= StepUpEnabled;
    if (value() > kMinImageDpi)
        enabled |= StepDownEnabled;
    return enabled;
}

void ImageDpiSpinBox::limitToRange()
{
    interpretText();
    // setValue is called only when limitImageDpiOnLeave changes the figure, so a value already in
    // range emits no valueChanged.
    if (value() != limitImageDpiOnLeave(value()))
        setValue(limitImageDpiOnLeave(value()));
}

// ---------------------------------------------------------------------------

void drawRasterBands(QPainter& painter, const TDIB& raster, const TRect& target, int bandRows)
{
    // The whole raster is stretched into target and cut into horizontal bands, so each QImage
    // wraps only a few of the raster's rows.
    const int width = raster.Width();
    const int height = raster.Height();
    const int64_t targetWidth = int64_t(target.Right) - target.Left;
    const int64_t targetHeight = int64_t(target.Bottom) - target.Top;
    if (raster.IsEmpty() || targetWidth <= 0 || targetHeight <= 0)
        return;
    // A raster that is not 24 bits is converted once into a 24-bit copy and drawn by this same
    // function, because each band is wrapped as Format_BGR888.
    if (raster.BitCount() != 24) {
        TDIB converted = raster;
        converted.ChangeBitCount(24);
        drawRasterBands(painter, converted, target, bandRows);
        return;
    }
    // WidthBytes includes the row padding; it is also the stride passed to each band's QImage.
    const int64_t rowBytes = raster.WidthBytes();
    // A bandRows of zero or less is derived from kBandBytes, with at least 1 row and at most the
    // whole height.
    if (bandRows <= 0)
        bandRows = int(std::clamp<int64_t>(kBandBytes / rowBytes, 1, height));
    // rows may be stored bottom-up; a band is then drawn upside down
    const bool bottomUp = height > 1 && raster.ScanLine(1) < raster.ScanLine(0);

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // a PDF page keeps the mosaic's pixels exactly instead of as JPEG
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    for (int y0 = 0; y0 < height; y0 += bandRows) {
        const int y1 = std::min(height, y0 + bandRows);
        // band edges land where the whole stretch puts them, so the bands
        // tile the rectangle without gaps or overlaps
        const int64_t top = target.Top + int64_t(y0) * targetHeight / height;
        // Example: a height of 100 drawn into 250 device rows with bandRows 30. The band for rows
        // 30..60 covers top+75..top+150, and the next band starts at 150, so the edges meet
        // exactly.
        const int64_t bottom = target.Top + int64_t(y1) * targetHeight / height;
        // When the raster has more rows than the target, a band can map to zero device rows; such
        // a band is skipped rather than drawn with no height.
        if (bottom == top)
            continue;
        // In bottom-up storage, row y1 - 1 has the lowest address, so the wrapped image runs from
        // y1 - 1 back to y0. The flip below turns it the right way up.
        const uint8_t* first = raster.ScanLine(bottomUp ? y1 - 1 : y0);
        // The QImage wraps the raster's own memory without copying it. BGR888 matches the stored
        // byte order.
        const QImage band(first, width, y1 - y0, qsizetype(rowBytes), QImage::Format_BGR888);
        painter.save();
        if (bottomUp) {
            // Translating to the band's bottom and scaling y by -1 puts the wrapped image's first
            // row at the band's bottom edge.
            painter.translate(qreal(target.Left), qreal(bottom));
            painter.scale(1, -1);
        } else {
            painter.translate(qreal(target.Left), qreal(top));
        }
        // The height drawn is bottom - top from the whole stretch, not the band's row count, so
        // each band absorbs its own rounding.
        painter.drawImage(QRectF(0, 0, qreal(targetWidth), qreal(bottom - top)), band);
        painter.restore();
    }
    painter.restore();
}

void drawRasterPiece(QPainter& painter, const TDIB& raster, const TRect& source, const TRect& target, int bandRows)
{
    // Only the source rectangle is drawn, stretched into target. Each band's slice of the source
    // rows is copied into one QImage that is reused for every band.
    const int width = source.Right - source.Left;
    const int height = source.Bottom - source.Top;
    const int64_t targetWidth = int64_t(target.Right) - target.Left;
    const int64_t targetHeight = int64_t(target.Bottom) - target.Top;
    // Nothing is drawn for a raster that is not 24 bits, an empty source or target, or a source
    // reaching outside the raster. printPoster converts the mosaic before calling this.
    if (raster.IsEmpty() || raster.BitCount() != 24 || width <= 0 || height <= 0 || targetWidth <= 0 ||
        targetHeight <= 0 || source.Left < 0 || source.Top < 0 || source.Right > raster.Width() ||
        source.Bottom > raster.Height())
        return;
    // A row of the piece has no padding, exactly as it is copied into the band.
    const int64_t rowBytes = int64_t(width) * 3;
    if (bandRows <= 0)
        bandRows = int(std::clamp<int64_t>(kBandBytes / rowBytes, 1, height));

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    // The band is allocated once, at most bandRows high. The last, shorter band draws only its top
    // rows, through the source rectangle passed to drawImage.
    QImage band(width, std::min(bandRows, height), QImage::Format_BGR888);
    for (int y0 = 0; y0 < height; y0 += bandRows) {
        const int y1 = std::min(height, y0 + bandRows);
        // edges where the whole stretch puts them, as drawRasterBands does
        const int64_t top = target.Top + int64_t(y0) * targetHeight / height;
        const int64_t bottom = target.Top + int64_t(y1) * targetHeight / height;
        if (bottom == top)
            continue;
        for (int y = y0; y < y1; ++y)
            std::memcpy(band.scanLine(y - y0), raster.ScanLine(source.Top + y) + size_t(source.Left) * 3, size_t(rowBytes));
        const QRect rows(0, 0, width, y1 - y0);
        painter.drawImage(QRectF(qreal(target.Left), qreal(top), qreal(targetWidth), qreal(bottom - top)), band,
                          QRectF(rows));
    }
    painter.restore();
}

std::vector<int> qualityResolutions(const QPrinter& printer)
{
    std::vector<int> result;
    // Only a native printer is asked for its resolutions. PDF output, or a printer that lists
    // none, gets the fixed list below.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        const QPrinterInfo info(printer);
        for (int dpi : info.supportedResolutions())
            if (dpi > 0)
                result.push_back(dpi);
    }
    if (result.empty())
        result = { 150, 300, 600, 1200 };
    // After sorting and removing duplicates, index 0 holds the lowest resolution and the last
    // index the highest.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// ---------------------------------------------------------------------------

TPrintform::TPrintform(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
    , m_session(session)
{
    setObjectName(QStringLiteral("Printform"));
    setWindowTitle(tr("Printer Setup"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto label = [](const QString& text, QWidget* owner) { return new QLabel(text, owner); };

    auto* top = new QHBoxLayout;
    GroupBox1 = new QGroupBox(tr("Margins (inches)"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* margins = new QGridLayout(GroupBox1);
    spTop = new MarginSpinBox(0.01, 1, GroupBox1);
    spTop->setObjectName(QStringLiteral("spTop"));
    spTop->setValue(0.5);
    spleft = new MarginSpinBox(1, 10, GroupBox1);
    spleft->setObjectName(QStringLiteral("spleft"));
    spleft->setValue(0.5);
    margins->addWidget(label(tr("Top"), GroupBox1), 0, 0);
    margins->addWidget(spTop, 0, 1);
    margins->addWidget(label(tr("Left"), GroupBox1), 1, 0);
    margins->addWidget(spleft, 1, 1);
    top->addWidget(GroupBox1, 1);

    GroupBox2 = new QGroupBox(tr("Orientation"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* orientation = new QVBoxLayout(GroupBox2);
    rbp = new QRadioButton(tr("Portait"), GroupBox2);
    rbp->setObjectName(QStringLiteral("rbp"));
    rbp->setChecked(true);
    rbl = new QRadioButton(tr("Landscape"), GroupBox2);
    rbl->setObjectName(QStringLiteral("rbl"));
    orientation->addWidget(rbp);
    orientation->addWidget(rbl);
    top->addWidget(GroupBox2, 1);
    column->addLayout(top);

    GroupBox3 = new QGroupBox(tr("Image Size and Quality"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* quality = new QGridLayout(GroupBox3);
    cbPQ = new QComboBox(GroupBox3);
    cbPQ->setObjectName(QStringLiteral("cbPQ"));
    cbPQ->addItems({ tr("Best "), tr("Normal"), tr("Fast Normal"), tr("Fast DRAFT") });
    // shows "Normal" with no item chosen: the printer keeps its own quality
    cbPQ->setPlaceholderText(tr("Normal"));
    // Index -1 leaves no item chosen, which applyPrinterSettings reads as keeping the printer's
    // own resolution.
    cbPQ->setCurrentIndex(-1);
    Lpres = new QLabel(tr("unknown"), GroupBox3);
    Lpres->setObjectName(QStringLiteral("Lpres"));
    seidpi = new ImageDpiSpinBox(GroupBox3);
    seidpi->setObjectName(QStringLiteral("seidpi"));
    seidpi->setValue(kDefaultImageDpi);
    lpisize = new QLabel(tr("unknown"), GroupBox3);
    lpisize->setObjectName(QStringLiteral("lpisize"));
    lpcsize = new QLabel(tr("unknown"), GroupBox3);
    lpcsize->setObjectName(QStringLiteral("lpcsize"));
    quality->addWidget(label(tr("Printer Quality"), GroupBox3), 0, 0);
    quality->addWidget(cbPQ, 0, 1);
    quality->addWidget(label(tr("Printer Resolution :"), GroupBox3), 1, 0);
    quality->addWidget(Lpres, 1, 1);
    quality->addWidget(label(tr("Image Resolution (dpi)"), GroupBox3), 2, 0);
    quality->addWidget(seidpi, 2, 1);
    quality->addWidget(label(tr("Output picture size (inches)"), GroupBox3), 3, 0);
    quality->addWidget(lpisize, 3, 1);
    quality->addWidget(label(tr("Printed Cell Size (inches)"), GroupBox3), 4, 0);
    quality->addWidget(lpcsize, 4, 1);
    column->addWidget(GroupBox3);

    // a poster across several pages; one page across and down is the
    // print above, untouched
    GroupBox4 = new QGroupBox(tr("Poster"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    auto* poster = new QGridLayout(GroupBox4);
    const auto named = [](QWidget* control, const char* objectName, const QString& text) {
        control->setObjectName(QLatin1String(objectName));
        control->setAccessibleName(text);
    };
    sePagesAcross = new QSpinBox(GroupBox4);
    // Each direction allows 1 to kMaxPosterPages pages. 1 by 1 yields a single piece and the plain
    // one-page print.
    sePagesAcross->setRange(1, kMaxPosterPages);
    named(sePagesAcross, "sePagesAcross", tr("Pages Across"));
    sePagesDown = new QSpinBox(GroupBox4);
    sePagesDown->setRange(1, kMaxPosterPages);
    named(sePagesDown, "sePagesDown", tr("Pages Down"));
    seOverlap = new QDoubleSpinBox(GroupBox4);
    // The C locale makes the overlap show a decimal point, as the margin boxes do.
    seOverlap->setLocale(QLocale::c());
    seOverlap->setDecimals(1);
    seOverlap->setRange(0, kMaxOverlapMm);
    seOverlap->setValue(kDefaultOverlapMm);
    named(seOverlap, "seOverlap", tr("Overlap (mm)"));
    cbCutMarks = new QCheckBox(tr("Cut Marks"), GroupBox4);
    cbCutMarks->setChecked(true);
    named(cbCutMarks, "cbCutMarks", tr("Cut Marks"));
    cbIndexPage = new QCheckBox(tr("Index Page"), GroupBox4);
    cbIndexPage->setChecked(true);
    named(cbIndexPage, "cbIndexPage", tr("Index Page"));
    lppsize = new QLabel(tr("unknown"), GroupBox4);
    named(lppsize, "lppsize", tr("Each Page (inches)"));
    lbPageNumbers = new QLabel(GroupBox4);
    lbPageNumbers->setWordWrap(true);
    named(lbPageNumbers, "lbPageNumbers", tr("Page Numbers"));
    poster->addWidget(new QLabel(tr("Pages Across"), GroupBox4), 0, 0);
    poster->addWidget(sePagesAcross, 0, 1);
    poster->addWidget(new QLabel(tr("Pages Down"), GroupBox4), 0, 2);
    poster->addWidget(sePagesDown, 0, 3);
    poster->addWidget(new QLabel(tr("Overlap (mm)"), GroupBox4), 1, 0);
    poster->addWidget(seOverlap, 1, 1);
    poster->addWidget(cbCutMarks, 1, 2, 1, 2);
    poster->addWidget(cbIndexPage, 2, 2, 1, 2);
    poster->addWidget(new QLabel(tr("Each Page (inches)"), GroupBox4), 3, 0, 1, 2);
    poster->addWidget(lppsize, 3, 2, 1, 2);
    poster->addWidget(lbPageNumbers, 4, 0, 1, 4);
    column->addWidget(GroupBox4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(tr("Print"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(tr("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // This button is never shown. Clicking it calls btrenewClick, like the controls connected
    // below.
    btrenew = new QPushButton(QStringLiteral("btrenew"), this);
    btrenew->setObjectName(QStringLiteral("btrenew"));
    btrenew->hide();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    column->addLayout(buttons);

    // the top margin refreshes on every edit, so a box emptied while typing
    // is reported at once
    connect(spTop, &MarginSpinBox::editTextChanged, this, &TPrintform::btrenewClick);
    connect(spTop, &QDoubleSpinBox::editingFinished, this, &TPrintform::spTopExit);
    connect(spleft, &QDoubleSpinBox::valueChanged, this, &TPrintform::spleftChange);
    connect(spleft, &QDoubleSpinBox::editingFinished, this, &TPrintform::spTopExit);
    connect(rbp, &QRadioButton::clicked, this, &TPrintform::btrenewClick);
    connect(rbl, &QRadioButton::clicked, this, &TPrintform::btrenewClick);
    connect(cbPQ, &QComboBox::currentIndexChanged, this, &TPrintform::btrenewClick);
    // Every change of the resolution, typed or stepped, is stored in the session and refreshes the
    // figures.
    connect(seidpi, &QSpinBox::valueChanged, this, &TPrintform::seidpiExit);
    // When the box is left, the typed value is first brought into range, then stored and
    // refreshed.
    connect(seidpi, &QSpinBox::editingFinished, this, [this] {
        seidpi->limitToRange();
        seidpiExit();
    });
    connect(sePagesAcross, &QSpinBox::valueChanged, this, &TPrintform::btrenewClick);
    connect(sePagesDown, &QSpinBox::valueChanged, this, &TPrintform::btrenewClick);
    connect(seOverlap, &QDoubleSpinBox::valueChanged, this, &TPrintform::btrenewClick);
    // the marks take room the page numbers may need
    connect(cbCutMarks, &QCheckBox::toggled, this, &TPrintform::btrenewClick);
    connect(Button1, &QPushButton::clicked, this, &TPrintform::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TPrintform::Button2Click);
    connect(btrenew, &QPushButton::clicked, this, &TPrintform::btrenewClick);

    // printing reads the whole mosaic, which a render is still drawing
    if (auto* main = qobject_cast<TForm1*>(parent))
        connect(main, &TForm1::renderingChanged, Button1, [this](bool rendering) { Button1->setEnabled(!rendering); });

    // 290 x 293 fits the controls in a small font; a larger desktop font
    // widens the window rather than cutting the labels
    const QSize needed = sizeHint().expandedTo(minimumSizeHint());
    setFixedSize(std::max(290, needed.width()), std::max(293, needed.height()));
}

TPrintform::~TPrintform()
{
    // Closing the window finishes an edit still open in a margin or the
    // resolution box; its signals must not refresh a window whose members
    // are already gone.
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        box->blockSignals(true);
}

QPrinter& TPrintform::printer()
{
    // The printer is made on first use and kept, so settings applied to it carry over between
    // refreshes and prints.
    if (!m_printer) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (!info.isNull()) {
            m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        } else {
            // no printer on this system: the page goes into a PDF file
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            m_printer->setOutputFormat(QPrinter::PdfFormat);
            m_printer->setResolution(kPdfResolution);
            // Zero page margins put the device origin at the paper's corner, so the dialog's own
            // margins are the only margins.
            m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        }
        m_printer->setDocName(QStringLiteral("PhotoMosaic"));
    }
    return *m_printer;
}

// This replaces the stored printer; the next refresh applies the dialog's settings to the new one.
void TPrintform::setPrinter(std::unique_ptr<QPrinter> printer) { m_printer = std::move(printer); }

void TPrintform::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the window shows, the figures are recomputed from the mosaic and the printer as
    // they are then.
    btrenewClick();
}

void TPrintform::btrenewClick()
{
    runGuarded(this, [&] { refreshLayout(); });
}

void TPrintform::applyPrinterSettings(QPrinter& target)
{
    // quality levels best to draft pick the highest to the lowest resolution;
    // with no level chosen the printer keeps its own
    const int level = cbPQ->currentIndex();
    if (level >= 0 && level < cbPQ->count()) {
        const std::vector<int> resolutions = qualityResolutions(target);
        const int last = int(resolutions.size()) - 1;
        // Level 0 (Best) maps to the last, highest resolution and the last level to index 0, with
        // levels spread evenly between. With the fallback list 150..1200: level 1 gives 3 -
        // round(1) = 2, which is 600 dpi; level 2 gives index 1, which is 300 dpi.
        const int index = last - int(std::lround(double(last) * level / (cbPQ->count() - 1)));
        // With a single supported resolution, last is 0 and every level picks it.
        target.setResolution(resolutions[size_t(std::clamp(index, 0, last))]);
    }
    // Orientation is applied on every call; quality only when a level is chosen.
    target.setPageOrientation(rbp->isChecked() ? QPageLayout::Portrait : QPageLayout::Landscape);
}

void TPrintform::refreshLayout()
{
    // The quality and orientation are applied first, because the logical DPI read next depends on
    // them.
    QPrinter& target = printer();
    applyPrinterSettings(target);
    printerDpiX = target.logicalDpiX();
    printerDpiY = target.logicalDpiY();
    imageDpi = parseImageDpi(seidpi->cleanText().toStdString());

    const TDIB& mosaic = m_session.job.mosaicImage;
    mosaicWidth = mosaic.Width();
    mosaicHeight = mosaic.Height();
    const MosaicSettings& s = m_session.job.settings;
    // figures also keeps the output size that drawIndexPage prints in its title.
    figures = computePrintFigures(printerDpiX, printerDpiY, imageDpi, mosaicWidth, mosaicHeight, s.cellWidth,
                                  s.cellHeight);
    Lpres->setText(fromUtf8(figures.resolutionText));
    lpisize->setText(fromUtf8(figures.pictureSizeText));
    lpcsize->setText(fromUtf8(figures.cellSizeText));

    // The pieces are cut in mosaic pixels, with the overlap converted from millimetres at
    // imageDpi.
    pieces = posterPieces(mosaicWidth, mosaicHeight, sePagesAcross->value(), sePagesDown->value(),
                          overlapPixels(seOverlap->value(), imageDpi));
    const bool poster = pieces.size() > 1;
    // Overlap, cut marks and the index page only matter for a poster, so a single piece disables
    // them.
    for (QWidget* control : std::initializer_list<QWidget*>{ seOverlap, cbCutMarks, cbIndexPage })
        control->setEnabled(poster);
    if (!pieces.empty()) {
        // the first piece is the largest: it reaches into both neighbours
        const PrintFigures page = computePrintFigures(printerDpiX, printerDpiY, imageDpi, pieces[0].width(),
                                                      pieces[0].height(), s.cellWidth, s.cellHeight);
        lppsize->setText(fromUtf8(page.pictureSizeText));
    }

    // a margin that is not a number stops here: the figures above are shown
    // already and printRect keeps its last value
    const double topMargin = parseMargin(spTop->cleanText().toStdString());
    const double leftMargin = parseMargin(spleft->cleanText().toStdString());
    // printRect is the one-page placement. The margins are stored alongside it because printPoster
    // and drawIndexPage compute their own positions from them.
    printRect = computePrintRect(topMargin, leftMargin, printerDpiX, printerDpiY, imageDpi, mosaicWidth,
                                 mosaicHeight);
    topMarginInches = topMargin;
    leftMarginInches = leftMargin;

    // said before printing: a page number that finds no room is left out
    QString numbers;
    if (poster) {
        // The check uses the first piece's rectangle, the same size printPoster computes for that
        // page.
        const TRect first = computePrintRect(topMargin, leftMargin, printerDpiX, printerDpiY, imageDpi,
                                             pieces[0].width(), pieces[0].height());
        // A label top above first.Top means the number goes above the picture.
        if (const std::optional<int> top = pageLabelTop(target, first))
            numbers = *top < first.Top ? tr("Page numbers above the picture.") : tr("Page numbers below the picture.");
        else
            numbers = tr("No room for page numbers beside the picture; a larger top margin makes room.");
    }
    lbPageNumbers->setText(numbers);
    lbPageNumbers->setVisible(poster);
}

// A value above kMaxMargin is brought back by limitMargin; any value up to it is left as typed.
void TPrintform::spTopExit()
{
    // both margin boxes come here when they are left
    for (MarginSpinBox* box : { spTop, spleft })
        if (box->value() > kMaxMargin)
            box->setValue(limitMargin(box->value()));
}

void TPrintform::spleftChange()
{
    // This runs on every change of the left box, so a value above kMaxMargin is limited at once.
    if (spleft->value() > kMaxMargin)
        spleft->setValue(limitMargin(spleft->value()));
}

void TPrintform::seidpiExit()
{
    // While typing, a value below kMinImageDpi gets limitImageDpiOnChange. That setValue emits
    // valueChanged, which runs this slot again with the new value.
    if (seidpi->value() < kMinImageDpi)
        seidpi->setValue(limitImageDpiOnChange(seidpi->value()));
    // the resolution is the document's: Save Image writes it into the file too
    m_session.imageDpi = limitImageDpiOnLeave(seidpi->value());
    btrenewClick();
}

void TPrintform::Button1Click()
{
    runGuarded(this, [&] { printPage(); });
}

void TPrintform::Button2Click() { hide(); }

void TPrintform::printPage()
{
    // This returns silently while a render runs, checked here as well as by the disabled Print
    // button.
    if (auto* main = qobject_cast<TForm1*>(parentWidget()); main && main->isRendering())
        return;
    // The figures are recomputed just before printing, so the pieces and rectangles match the
    // controls as they are now.
    refreshLayout();
    QPrinter& target = printer();
    QString fileName;
    if (target.outputFormat() == QPrinter::PdfFormat) {
        // PDF output needs a file name; cancelling the file dialog ends the print with nothing
        // written.
        fileName = getSaveFileName(this, tr(kPdfTitle), tr(kPdfFilter),
                                   QStringLiteral("pdf"));
        if (fileName.isEmpty())
            return;
        target.setOutputFileName(fileName);
    }
    QPainter painter;
    // If the painter cannot start, the thrown error names the PDF file when there is one,
    // otherwise the printer. runGuarded in Button1Click receives it.
    if (!painter.begin(&target)) {
        if (!fileName.isEmpty())
            throw EFCreateError(formatMessage(msg::kCannotCreate, QFile::encodeName(fileName).constData()));
        throw Error(tr("The printer %1 cannot start a print job").arg(target.printerName()).toStdString());
    }
    // More than one piece prints a poster; otherwise the whole mosaic is drawn into printRect on
    // one page.
    if (pieces.size() > 1)
        printPoster(painter, target);
    else
        drawRasterBands(painter, m_session.job.mosaicImage, printRect);
    // end() finishes the job; a failure there is reported as an error.
    if (!painter.end())
        throw Error(tr("The page could not be printed").toStdString());
}

void TPrintform::printPoster(QPainter& painter, QPrinter& target)
{
    TDIB converted;
    // drawRasterPiece draws nothing from a raster that is not 24 bits, so the mosaic is passed
    // through in24Bits first, with converted as its storage.
    const TDIB* raster = &in24Bits(m_session.job.mosaicImage, converted);
    bool first = true;
    // When chosen, the index page comes first, so every piece then begins with newPage.
    if (cbIndexPage->isChecked()) {
        drawIndexPage(painter, target);
        first = false;
    }
    const int count = int(pieces.size());
    for (int k = 0; k < count; ++k) {
        const PosterPiece& piece = pieces[size_t(k)];
        // Every page after the first starts with newPage; a failure aborts the print with an
        // error.
        if (!first && !target.newPage())
            throw Error(tr("The page could not be printed").toStdString());
        first = false;
        // Each piece's rectangle comes from its own size at the same margins, so every page prints
        // at the same scale as a single page would.
        const TRect rect = computePrintRect(topMarginInches, leftMarginInches, printerDpiX, printerDpiY, imageDpi,
                                            piece.width(), piece.height());
        drawRasterPiece(painter, *raster, piece.source, rect);
        if (cbCutMarks->isChecked())
            drawCutMarks(painter, piece, rect);
        // the page's number where it cannot touch the picture or its marks:
        // above them, else below them, else (no margin for it) not at all
        painter.save();
        painter.setFont(pageLabelFont());
        painter.setPen(Qt::black);
        // With no room, no label is drawn, matching the message refreshLayout showed.
        if (const std::optional<int> top = pageLabelTop(target, rect))
            painter.drawText(QPointF(rect.Left, *top + painter.fontMetrics().ascent()),
                             tr("Page %1 of %2: row %3, column %4")
                                 .arg(k + 1)
                                 .arg(count)
                                 .arg(piece.row + 1)
                                 .arg(piece.column + 1));
        painter.restore();
    }
}

QFont TPrintform::pageLabelFont() const
{
    QFont font;
    // The same 8-point font is measured by pageLabelTop and drawn by printPoster, so the room
    // reserved matches the text.
    font.setPointSizeF(8);
    return font;
}

std::optional<int> TPrintform::pageLabelTop(QPrinter& target, const TRect& rect) const
{
    const QFontMetrics metrics(pageLabelFont(), &target);
    // With cut marks on, the label must clear the gap plus the mark length: 7.5 mm at 600 dpi is
    // 177 dots.
    const int marksReach =
        cbCutMarks->isChecked() ? int(std::lround((kCutMarkGapMm + kCutMarkMm) / 25.4 * printerDpiY)) : 0;
    // The label also keeps one cut-mark gap from whatever it clears.
    const int gap = int(std::lround(kCutMarkGapMm / 25.4 * printerDpiY));
    return posterLabelTop(target.height(), rect.Top, rect.Bottom, marksReach, metrics.height(), gap);
}

void TPrintform::drawCutMarks(QPainter& painter, const PosterPiece& piece, const TRect& rect)
{
    // These are device dots per millimetre on each axis.
    const double dotsX = printerDpiX / 25.4, dotsY = printerDpiY / 25.4;
    const qreal gapX = kCutMarkGapMm * dotsX, gapY = kCutMarkGapMm * dotsY;
    const qreal lengthX = kCutMarkMm * dotsX, lengthY = kCutMarkMm * dotsY;
    const qreal width = rect.Right - rect.Left, height = rect.Bottom - rect.Top;
    // where the picture is cut: its own edges, and the lines the next
    // pages' edges are laid on, past which the overlap lies
    std::vector<qreal> xs{ 0, width }, ys{ 0, height };
    // A negative joinX or joinY means no next page on that side. Example: a piece 1000 pixels wide
    // with joinX 900, drawn 3000 dots wide, gets a mark at 2700.
    if (piece.joinX >= 0)
        xs.push_back(width * piece.joinX / piece.width());
    if (piece.joinY >= 0)
        ys.push_back(height * piece.joinY / piece.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The pen is 0.2 mm wide.
    painter.setPen(QPen(Qt::black, 0.2 * dotsX));
    for (qreal x : xs) {
        x += rect.Left;
        // Marks lie outside the picture, beyond the gap, so none is drawn over its pixels.
        painter.drawLine(QPointF(x, rect.Top - gapY - lengthY), QPointF(x, rect.Top - gapY));
        painter.drawLine(QPointF(x, rect.Bottom + gapY), QPointF(x, rect.Bottom + gapY + lengthY));
    }
    for (qreal y : ys) {
        y += rect.Top;
        painter.drawLine(QPointF(rect.Left - gapX - lengthX, y), QPointF(rect.Left - gapX, y));
        painter.drawLine(QPointF(rect.Right + gapX, y), QPointF(rect.Right + gapX + lengthX, y));
    }
    painter.restore();
}

void TPrintform::drawIndexPage(QPainter& painter, QPrinter& target)
{
    const TDIB& mosaic = m_session.job.mosaicImage;
    const int width = mosaic.Width(), height = mosaic.Height();
    // An empty mosaic leaves the page blank; printPoster still counts it as the first page.
    if (width < 1 || height < 1)
        return;
    painter.save();
    QFont font = painter.font();
    font.setPointSizeF(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Inch margins times DPI give device dots.
    const qreal left = leftMarginInches * printerDpiX, top = topMarginInches * printerDpiY;
    const int across = pieces.back().column + 1, down = pieces.back().row + 1;
    const qreal line = painter.fontMetrics().height();
    painter.drawText(QPointF(left, top + painter.fontMetrics().ascent()),
                     tr("Poster of %1 × %2 pages, %3 × %4 inches")
                         .arg(across)
                         .arg(down)
                         .arg(QString::fromStdString(formatTwoDecimals(figures.outputWidth)))
                         .arg(QString::fromStdString(formatTwoDecimals(figures.outputHeight))));

    // the whole mosaic as large as the page allows, from a small sampled
    // picture of it
    const qreal boxWidth = target.width() - 2 * left, boxHeight = target.height() - top - 2 * line - left;
    if (boxWidth <= 0 || boxHeight <= 0) {
        painter.restore();
        return;
    }
    const qreal scale = std::min(boxWidth / width, boxHeight / height);
    const QRectF box(left, top + 2 * line, width * scale, height * scale);
    // sample is the stride between sampled pixels. A 6000 x 4000 mosaic gives 5, so the picture is
    // 1200 x 800; a mosaic whose long side is 1200 or less keeps a stride of 1.
    const double sample = std::max(1.0, double(std::max(width, height)) / kIndexPictureSide);
    const int smallWidth = std::max(1, int(width / sample)), smallHeight = std::max(1, int(height / sample));
    QImage small(smallWidth, smallHeight, QImage::Format_RGB888);
    TDIB converted;
    const TDIB* raster = &in24Bits(mosaic, converted);
    for (int y = 0; y < smallHeight; ++y) {
        // Nearest-pixel sampling, clamped to the last row and column.
        const uint8_t* row = raster->ScanLine(std::min(height - 1, int(y * sample)));
        uchar* out = small.scanLine(y);
        for (int x = 0; x < smallWidth; ++x, out += 3) {
            const uint8_t* p = row + size_t(std::min(width - 1, int(x * sample))) * 3;
            // The stored bytes run blue, green, red, so they are reversed for RGB888.
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(box, small);

    // the page grid along the cut lines, each page's number in its middle
    painter.setPen(QPen(Qt::red, std::max(1.0, printerDpiX / 100.0)));
    // The number's size is a third of a page cell's height in points, kept between 6 and 36.
    font.setPointSizeF(std::clamp(box.height() / down / printerDpiY * 72 / 3, 6.0, 36.0));
    font.setBold(true);
    painter.setFont(font);
    for (const PosterPiece& piece : pieces) {
        // Each cell ends at its join line rather than at the piece's own edge, so the overlaps are
        // not outlined twice and the grid shows where the pages are cut.
        const int right = piece.joinX >= 0 ? piece.source.Left + piece.joinX : piece.source.Right;
        const int bottom = piece.joinY >= 0 ? piece.source.Top + piece.joinY : piece.source.Bottom;
        const QRectF cell(box.left() + piece.source.Left * scale, box.top() + piece.source.Top * scale,
                          (right - piece.source.Left) * scale, (bottom - piece.source.Top) * scale);
        painter.drawRect(cell);
        // The number is the piece's position in pieces, counted from 1, which is the same k + 1
        // printed as "Page" on the poster pages.
        painter.drawText(cell, Qt::AlignCenter, QString::number(&piece - pieces.data() + 1));
    }
    painter.restore();
}

}  // namespace tsx
