/*
 * Builds and drives a four-step wizard window on a QStackedWidget: source image, mosaic size, cell
 * image list, then creation options. Each step writes its choices into the Session and reaches the
 * other windows only through WizardHost. Widgets are created with designed coordinates recorded by
 * design(). layOut then scales every recorded rectangle by factors taken from the system font and
 * the widgets' natural text widths, and fitToStep sizes the window for the current step. The
 * handlers that write the job do nothing while m_rendering is set. Finish either adopts the plan
 * the preview shows, or places the job on a worker with input blocked; it then starts the render.
 */
#include "wizard/wizard_window.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include "engine/mosaic_job.h"
#include "widgets/dxpaintbox.h"
#include "widgets/dialogs.h"
#include "widgets/translation.h"
#include "document/image_list.h"
#include "document/mosaic_size.h"
#include "document/placement_plan.h"
#include "document/session.h"
#include "wizard/placement_preview.h"
#include "wizard/ui_wait.h"
#include "document/wizard_defaults.h"

namespace tsx {

namespace {

const QColor kSilver(192, 192, 192);

// The window was drawn for a font 13 pixels high; a larger system font
// scales every place and size by the same factors.
constexpr int kDesignedFontHeight = 13;
// Client width in designed pixels, before scaling; the options step adds kPreviewRoom to it.
constexpr int kClientWidth = 355;
// Every step is as tall as the options step, which holds the placement
// choices below the others; each step's buttons keep to the bottom edge.
constexpr int kPlacementRoom = 72;
// 354 + 72 = 426 designed pixels, which holds the 425-pixel step panel.
constexpr int kClientHeight = 354 + kPlacementRoom;
constexpr int kPanelWidth = 353;
constexpr int kPanelHeight = 353 + kPlacementRoom;
// 320 + 72 = 392: the y of every step's button row, so the buttons sit at the bottom edge of the
// taller panels.
constexpr int kButtonRow = 320 + kPlacementRoom;
// The options step is wider by its preview of the placement.
constexpr int kPreviewRoom = 400;

// Marked under the class's translation context, so tr() inside TFormnew finds the translations at
// run time; the pointer holds the untranslated text.
const char* const kOpeningCaption = QT_TRANSLATE_NOOP("tsx::TFormnew", "Tesserix  ----  Load Main Image");
const char* const kSourceCaption = QT_TRANSLATE_NOOP("tsx::TFormnew", "Tesserix ---- Loading Main Image");
const char* const kSizeCaption = QT_TRANSLATE_NOOP("tsx::TFormnew", "Tesserix ---- Photo Mosaic Size Setup");
const char* const kImageListCaption = QT_TRANSLATE_NOOP("tsx::TFormnew", "Tesserix ---- Load Images For Cells");
const char* const kOptionsCaption = QT_TRANSLATE_NOOP("tsx::TFormnew", "Tesserix ---- Mosaic Creation Setup ");

const char* const kPictureFilter = QT_TRANSLATE_NOOP(
    "tsx::TFormnew",
    "All Image File|*.dib;*.gif;*.pcx;*.pic;*.tga;*.tif;*.tiff;*.jpg;*.jpeg;*.bmp;|CompuServe images "
    "(*.gif)|*.gif|ZSoft PCX images (*.pcx)|*.pcx|Autodesk images (*.pic)|*.pic|Truevision images "
    "(*.tga)|*.tga|TIFF images (*.tif)|*.tif|TIFF images (*.tiff)|*.tiff|Device Independent Bitmap "
    "(*.dib)|*.dib|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Windows Bitmaps (*.bmp)|*.bmp"
    "|Photo images|*.png;*.webp;*.heic;*.heif;*.avif|PNG images (*.png)|*.png|WebP images (*.webp)|*.webp"
    "|HEIF images (*.heic)|*.heic|HEIF images (*.heif)|*.heif|AVIF images (*.avif)|*.avif");
const char* const kTooFewPictures = QT_TRANSLATE_NOOP("tsx::TFormnew", "You should load more than 10 pictures, or you can only use selfmosaic mode.");
const char* const kCautionCaption = QT_TRANSLATE_NOOP("tsx::TFormnew", "Caution");
// The wizard pushes toward self mosaic mode when the list holds fewer entries than this: 9 entries
// trigger it, 10 do not.
constexpr size_t kFewestPictures = 10;

QString qs(const std::string& text) { return coreText(text); }

// Sets the object name and returns the same pointer with its own type, so create, name and assign
// fit in one expression.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Single and page steps are both 1, so each arrow click or page key moves the value by exactly one
// unit.
QScrollBar* scrollBar(QWidget* parent, const char* name, const SettingRange& range)
{
    auto* bar = named(new QScrollBar(Qt::Horizontal, parent), name);
    bar->setRange(range.minimum, range.maximum);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(range.initial);
    return bar;
}

// With autoDefault off, focusing a button does not make it the default button that Enter presses.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = named(new QPushButton(text, parent), name);
    b->setAutoDefault(false);
    return b;
}

// The spin edit of the repetition limit: any digits and signs may be typed;
// when the text is read (focus out, Finish) a value outside the range takes
// the nearer limit and a text that is no number counts as the minimum.
class RepeatSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Any run of digits and signs is Acceptable, including an empty text or "+-", so typing is
    // never refused. Reading the value settles it later.
    QValidator::State validate(QString& input, int&) const override
    {
        for (const QChar c : input)
            if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-'))
                return QValidator::Invalid;
        return QValidator::Acceptable;
    }
    // Examples: "  250 " against a top of 100 reads 100; "-5" against a bottom of 1 reads 1; "1-2"
    // is no number and reads the minimum. The value is clamped in 64 bits, so a long run of digits
    // cannot overflow int.
    int valueFromText(const QString& text) const override
    {
        bool ok = false;
        const qlonglong typed = text.trimmed().toLongLong(&ok);
        if (!ok)
            return minimum();
        return int(std::clamp<qlonglong>(typed, minimum(), maximum()));
    }
    // Rewrites the text to the value that will be read, e.g. "007" becomes "7" and "1-2" becomes
    // the minimum's text.
    void fixup(QString& input) const override { input = textFromValue(valueFromText(input)); }
};

// The decimal separator of the user's number format.
char decimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // The result is a single char, so a locale whose point is longer than one character, or not
    // ASCII, falls back to '.'.
    return point.size() == 1 && point.at(0).unicode() < 128 ? char(point.at(0).unicode()) : '.';
}

}  // namespace

// The window flags give a fixed-size, always-on-top window showing only a title and a close
// button.
TFormnew::TFormnew(Session& session, WizardHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_session(session)
    , m_host(host)
{
    setObjectName(QStringLiteral("Formnew"));
    setWindowTitle(tr(kOpeningCaption));

    steps = named(new QStackedWidget(this), "steps");
    plload = named(new QWidget, "plload");
    plsize = named(new QWidget, "plsize");
    pliml = named(new QWidget, "pliml");
    plmosaic = named(new QWidget, "plmosaic");
    // The stack's index order is the step order: source, size, image list, options.
    for (QWidget* panel : { plload, plsize, pliml, plmosaic })
        steps->addWidget(panel);
    buildSourceStep();
    buildSizeStep();
    buildImageListStep();
    buildOptionsStep();
    // buildPreview needs plmosaic and adds its own design entry, and layOut places only the
    // widgets recorded by then, so these calls must come in this order.
    buildPreview();
    steps->setCurrentWidget(plload);
    layOut();
    move(192, 127);
}

TFormnew::~TFormnew() = default;

std::string TFormnew::sourceFileName() const { return m_session.sourceFileName; }

void TFormnew::setSourceFileName(std::string fileName) { m_session.sourceFileName = std::move(fileName); }

void TFormnew::design(QWidget* widget, int x, int y, int width, int height)
{
    // A negative width or height tells layOut to use the widget's size hint in that direction.
    m_designed.push_back({ widget, QRect(x, y, width, height) });
}

void TFormnew::buildSourceStep()
{
    Panel1 = named(new QFrame(plload), "Panel1");
    Panel1->setAutoFillBackground(true);
    QPalette silver = Panel1->palette();
    silver.setColor(QPalette::Window, kSilver);
    Panel1->setPalette(silver);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    design(Panel1, 8, 8, 257, 185);
    ddprev1 = named(new TDXPaintBox(Panel1), "ddprev1");
    ddprev1->setAutoStretch(true);
    ddprev1->setCenter(true);
    design(ddprev1, 4, 4, 249, 177);

    Label16 = named(new QLabel(tr("Source Image"), plload), "Label16");
    Label16->setCursor(Qt::PointingHandCursor);
    // Lets the label act as a link: eventFilter turns a mouse release on it into Load.
    Label16->installEventFilter(this);
    design(Label16, 272, 16);
    Label1 = named(new QLabel(tr("Orginal Size:"), plload), "Label1");
    design(Label1, 272, 40);
    lbsw = named(new QLabel(tr("Width: 0"), plload), "lbsw");
    design(lbsw, 272, 64);
    lbsh = named(new QLabel(tr("Height: 0"), plload), "lbsh");
    design(lbsh, 272, 88);

    GroupBox1 = named(new QGroupBox(tr("RGB Adjust"), plload), "GroupBox1");
    design(GroupBox1, 8, 192, 257, 121);
    // QT_TR_NOOP only marks the letters; tr() in the loop translates them. The parallel arrays are
    // indexed by i, in R, G, B order.
    const char* letters[3] = { QT_TR_NOOP("R"), QT_TR_NOOP("G"), QT_TR_NOOP("B") };
    const char* letterNames[3] = { "Label2", "Label3", "Label4" };
    const char* barNames[3] = { "sbra", "sbga", "sbba" };
    const char* valueNames[3] = { "lbra", "lbga", "lbba" };
    QLabel** letterLabels[3] = { &Label2, &Label3, &Label4 };
    QScrollBar** bars[3] = { &sbra, &sbga, &sbba };
    QLabel** values[3] = { &lbra, &lbga, &lbba };
    for (int i = 0; i < 3; ++i) {
        *letterLabels[i] = named(new QLabel(tr(letters[i]), GroupBox1), letterNames[i]);
        design(*letterLabels[i], 8, 26 + 24 * i);
        *bars[i] = scrollBar(GroupBox1, barNames[i], kWizardDefaults.sourceAdjust);
        design(*bars[i], 24, 24 + 24 * i, 201, 17);
        *values[i] = named(new QLabel(QStringLiteral("0"), GroupBox1), valueNames[i]);
        design(*values[i], 232, 28 + 24 * i);
        // Any bar's change runs sbraChange, which reads all three bars together.
        connect(*bars[i], &QScrollBar::valueChanged, this, &TFormnew::sbraChange);
    }
    cbmono = named(new QCheckBox(tr("Monochrome Mode "), GroupBox1), "cbmono");
    design(cbmono, 8, 96, 121, 17);
    // a change made by Reset adjusts the preview just as a click does
    connect(cbmono, &QCheckBox::toggled, this, &TFormnew::sbraChange);

    btloadsource = button(plload, "btloadsource", tr("Load"));
    design(btloadsource, 8, kButtonRow, 75, 25);
    btreset = button(plload, "btreset", tr("Reset"));
    design(btreset, 96, kButtonRow, 75, 25);
    btapply1 = button(plload, "btapply1", tr("Apply"));
    design(btapply1, 184, kButtonRow, 75, 25);
    btnext1 = button(plload, "btnext1", tr("Next Step"));
    // Stays disabled until loadSource has a source at least 1 x 1.
    btnext1->setEnabled(false);
    design(btnext1, 272, kButtonRow, 75, 25);
    connect(btloadsource, &QPushButton::clicked, this, &TFormnew::btloadsourceClick);
    connect(btreset, &QPushButton::clicked, this, &TFormnew::btresetClick);
    connect(btapply1, &QPushButton::clicked, this, &TFormnew::btapply1Click);
    connect(btnext1, &QPushButton::clicked, this, &TFormnew::btnext1Click);
}

void TFormnew::buildSizeStep()
{
    GroupBox2 = named(new QGroupBox(tr("Cells Count"), plsize), "GroupBox2");
    design(GroupBox2, 8, 8, 329, 97);
    lbvcc = named(new QLabel(tr("Vertical  Cells Count : 32"), GroupBox2), "lbvcc");
    design(lbvcc, 8, 16);
    sbvcc = scrollBar(GroupBox2, "sbvcc", kWizardDefaults.rows);
    design(sbvcc, 8, 32, 305, 17);
    lbhcc = named(new QLabel(tr("Horizontal Cells Count : 32"), GroupBox2), "lbhcc");
    design(lbhcc, 8, 56);
    sbhcc = scrollBar(GroupBox2, "sbhcc", kWizardDefaults.cols);
    design(sbhcc, 8, 72, 305, 17);

    GroupBox3 = named(new QGroupBox(tr("Cell Size"), plsize), "GroupBox3");
    design(GroupBox3, 8, 112, 329, 105);
    lbcw = named(new QLabel(tr("Width: 48"), GroupBox3), "lbcw");
    design(lbcw, 8, 24);
    sbcw = scrollBar(GroupBox3, "sbcw", kWizardDefaults.cellWidth);
    design(sbcw, 8, 40, 305, 17);
    lbch = named(new QLabel(tr("Height: 48"), GroupBox3), "lbch");
    design(lbch, 8, 64);
    sbch = scrollBar(GroupBox3, "sbch", kWizardDefaults.cellHeight);
    design(sbch, 8, 80, 305, 17);
    for (QScrollBar* bar : { sbvcc, sbhcc, sbcw, sbch })
        connect(bar, &QScrollBar::valueChanged, this, &TFormnew::sbvccChange);

    lbratio1 = named(new QLabel(tr("Aspect ratio of source image  : unknown"), plsize), "lbratio1");
    design(lbratio1, 8, 224);
    lbratio2 = named(new QLabel(tr("Aspect ratio of  Photomosaic image 100/100"), plsize), "lbratio2");
    design(lbratio2, 8, 248);
    lbmsize = named(new QLabel(tr("Mosaic size will be : 1024 x 1024"), plsize), "lbmsize");
    design(lbmsize, 8, 272);
    lbdisk = named(new QLabel(tr("Disk Space Taken : 6.7 MB"), plsize), "lbdisk");
    design(lbdisk, 8, 296);

    btapply2 = button(plsize, "btapply2", tr("Apply"));
    design(btapply2, 8, kButtonRow, 75, 25);
    btreset2 = button(plsize, "btreset2", tr("Reset"));
    design(btreset2, 96, kButtonRow, 75, 25);
    btback1 = button(plsize, "btback1", tr("Back Step"));
    design(btback1, 184, kButtonRow, 75, 25);
    btnext3 = button(plsize, "btnext3", tr("Next"));
    design(btnext3, 272, kButtonRow, 73, 25);
    connect(btapply2, &QPushButton::clicked, this, &TFormnew::btapply2Click);
    connect(btreset2, &QPushButton::clicked, this, &TFormnew::btreset2Click);
    connect(btback1, &QPushButton::clicked, this, &TFormnew::btback1Click);
    connect(btnext3, &QPushButton::clicked, this, &TFormnew::btnext3Click);
}

void TFormnew::buildImageListStep()
{
    lablefcount = named(new QLabel(tr("File Count In Image List : 0"), pliml), "lablefcount");
    design(lablefcount, 8, 8);
    Label8 = named(new QLabel(tr("Overview"), pliml), "Label8");
    design(Label8, 224, 8);
    filelist = named(new QListWidget(pliml), "filelist");
    filelist->setSelectionMode(QAbstractItemView::SingleSelection);
    filelist->setUniformItemSizes(true);
    filelist->installEventFilter(this);
    // Stretched down by kPlacementRoom to fill the taller panel.
    design(filelist, 8, 24, 209, 289 + kPlacementRoom);
    connect(filelist, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item, for example after it is cleared; that
        // change is ignored.
        if (row >= 0)
            filelistClick();
    });

    Panel2 = named(new QFrame(pliml), "Panel2");
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    design(Panel2, 224, 24, 121, 161);
    ddprev2 = named(new TDXPaintBox(Panel2), "ddprev2");
    ddprev2->setAutoStretch(true);
    ddprev2->setCenter(true);
    design(ddprev2, 1, 1, 119, 159);

    btloadcell2 = button(pliml, "btloadcell2", tr("Load Cell Images"));
    design(btloadcell2, 224, 192, 121, 25);
    Button3 = button(pliml, "Button3", tr("Load From ImageList"));
    design(Button3, 224, 224, 121, 25);
    Button4 = button(pliml, "Button4", tr("Save ImageList"));
    design(Button4, 224, 256, 121, 25);
    cbsubfolders = named(new QCheckBox(tr("Include subfolders"), pliml), "cbsubfolders");
    cbsubfolders->setAccessibleName(tr("Include subfolders"));
    // its natural width: the designed window has no width to lend it
    design(cbsubfolders, 224, 290, -1, 17);
    btclear = button(pliml, "btclear", tr("Clear"));
    design(btclear, 96, kButtonRow, 75, 25);
    btback2 = button(pliml, "btback2", tr("Back Step"));
    design(btback2, 184, kButtonRow, 75, 25);
    btnext2 = button(pliml, "btnext2", tr("Next Step"));
    design(btnext2, 272, kButtonRow, 75, 25);
    connect(btloadcell2, &QPushButton::clicked, this, &TFormnew::btloadcell2Click);
    connect(Button3, &QPushButton::clicked, this, &TFormnew::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFormnew::Button4Click);
    connect(btclear, &QPushButton::clicked, this, &TFormnew::btclearClick);
    connect(btback2, &QPushButton::clicked, this, &TFormnew::btback2Click);
    connect(btnext2, &QPushButton::clicked, this, &TFormnew::btnext2Click);
}

void TFormnew::buildOptionsStep()
{
    auto check = [](QWidget* parent, const char* name, const QString& text, bool checked) {
        // Every options check box is made and set through this helper.
        auto* box = named(new QCheckBox(text, parent), name);
        box->setChecked(checked);
        return box;
    };
    cbselfmode = check(plmosaic, "cbselfmode", tr("Self Mosaic Mode  (use the source image itself as the cell image)"),
                       false);
    design(cbselfmode, 8, 8, 337, 17);
    cbmonocell = check(plmosaic, "cbmonocell", tr("Monochrome Mode  (Cell image will be conversed to single color) "),
                       false);
    design(cbmonocell, 8, 32, 329, 17);

    GroupBox6 = named(new QGroupBox(tr("Mirror"), plmosaic), "GroupBox6");
    design(GroupBox6, 8, 56, 337, 41);
    cbvf = check(GroupBox6, "cbvf", tr("Allow vertical flip"), false);
    design(cbvf, 8, 16, 153, 17);
    cbhf = check(GroupBox6, "cbhf", tr("Allow horizontal flip"), false);
    design(cbhf, 168, 16, 145, 17);

    GroupBox4 = named(new QGroupBox(tr("Advance Mode"), plmosaic), "GroupBox4");
    design(GroupBox4, 8, 104, 337, 153);
    cbuseall = check(GroupBox4, "cbuseall", tr("Insure all loaded images will be used at least once."), false);
    design(cbuseall, 8, 16, 321, 17);
    cbrepeat = check(GroupBox4, "cbrepeat", tr("Cell image repetition will not be higher than"), false);
    // drawn 265 wide, but the spin edit covers it from 236 on
    design(cbrepeat, 8, 40, 225, 17);
    sprepeat = named(new RepeatSpinBox(GroupBox4), "sprepeat");
    // The range is set before the value, so the initial value is not clamped into QSpinBox's
    // default range.
    sprepeat->setRange(kWizardDefaults.maxRepeat.minimum, kWizardDefaults.maxRepeat.maximum);
    sprepeat->setValue(kWizardDefaults.maxRepeat.initial);
    // wide enough for the six digits a limit of best overall placement may take
    design(sprepeat, 236, 36, 65, 22);
    cbnoclose = check(GroupBox4, "cbnoclose", tr("Never put a image close to itself."), kWizardDefaults.noClose);
    design(cbnoclose, 8, 64, 201, 17);
    Label6 = named(new QLabel(tr("If cell image's orginal aspect ratio is different from cell size :"),
                              GroupBox4),
                   "Label6");
    design(Label6, 8, 88);
    rbcut = named(new QRadioButton(tr("Cut the edge"), GroupBox4), "rbcut");
    design(rbcut, 24, 104, 97, 17);
    rbstretch = named(new QRadioButton(tr("Stretch the image"), GroupBox4), "rbstretch");
    rbstretch->setChecked(kWizardDefaults.stretchCells);
    rbcut->setChecked(!kWizardDefaults.stretchCells);
    design(rbstretch, 168, 104, 113, 17);
    cbceoff = check(GroupBox4, "cbceoff", tr("Turn off Color Enhancement "), false);
    design(cbceoff, 8, 128, 161, 17);
    cbdetail = check(GroupBox4, "cbdetail", tr("Match detail"), false);
    cbdetail->setAccessibleName(tr("Match Detail"));
    cbdetail->setToolTip(tr("Compare a grid of colours in every cell, not one mean colour"));
    design(cbdetail, 184, 128, 89, 17);
    cbdetailgrid = named(new QComboBox(GroupBox4), "cbdetailgrid");
    cbdetailgrid->setAccessibleName(tr("Detail Grid"));
    for (int n = kDetailGridMin; n <= kDetailGridMax; ++n)
        cbdetailgrid->addItem(tr("%1 \u00d7 %1").arg(n), n);
    cbdetailgrid->setCurrentIndex(kDetailGridDefault - kDetailGridMin);
    // Only enabled while Match detail is checked, through the connection below.
    cbdetailgrid->setEnabled(false);
    design(cbdetailgrid, 276, 124, 53, 22);
    connect(cbdetail, &QCheckBox::toggled, cbdetailgrid, &QWidget::setEnabled);

    gbplacement = named(new QGroupBox(tr("Placement"), plmosaic), "gbplacement");
    design(gbplacement, 8, 264, 337, 65);
    rbreading = named(new QRadioButton(tr("Reading order"), gbplacement), "rbreading");
    rbreading->setAccessibleName(tr("Reading Order Placement"));
    rbreading->setToolTip(tr("Choose the cells one at a time, row by row from the top"));
    rbreading->setChecked(true);
    design(rbreading, 8, 16, 121, 17);
    rbbest = named(new QRadioButton(tr("Best overall"), gbplacement), "rbbest");
    rbbest->setAccessibleName(tr("Best Overall Placement"));
    rbbest->setToolTip(tr("Choose all cells together, for the least total colour difference"));
    design(rbbest, 168, 16, 121, 17);
    cbcopies = named(new QCheckBox(tr("Keep copies at least"), gbplacement), "cbcopies");
    cbcopies->setAccessibleName(tr("Keep Copies Apart"));
    design(cbcopies, 8, 40, 121, 17);
    spcopies = named(new QSpinBox(gbplacement), "spcopies");
    spcopies->setAccessibleName(tr("Copy Distance in Cells"));
    spcopies->setRange(kWizardDefaults.copyDistance.minimum, kWizardDefaults.copyDistance.maximum);
    spcopies->setValue(kWizardDefaults.copyDistance.initial);
    spcopies->setEnabled(false);
    design(spcopies, 132, 36, 49, 22);
    lbcopies = named(new QLabel(tr("cells apart"), gbplacement), "lbcopies");
    design(lbcopies, 188, 40);
    connect(cbcopies, &QCheckBox::toggled, spcopies, &QWidget::setEnabled);
    // Switching between reading order and best overall changes how high the repetition limit may
    // go.
    connect(rbbest, &QRadioButton::toggled, this, [this] { updateRepeatRange(); });

    LBrandom = named(new QLabel(tr("Randomize Level: 5"), plmosaic), "LBrandom");
    QFont bold = LBrandom->font();
    bold.setBold(true);
    LBrandom->setFont(bold);
    // The randomize label and slider sit kPlacementRoom lower than their designed place, below the
    // placement group.
    design(LBrandom, 8, 272 + kPlacementRoom);
    tbrandom = named(new QSlider(Qt::Horizontal, plmosaic), "tbrandom");
    tbrandom->setRange(kWizardDefaults.randomLevel.minimum, kWizardDefaults.randomLevel.maximum);
    tbrandom->setValue(kWizardDefaults.randomLevel.initial);
    tbrandom->setPageStep(1);
    tbrandom->setTickPosition(QSlider::TicksBelow);
    tbrandom->setTickInterval(1);
    design(tbrandom, 6, 288 + kPlacementRoom, 339, 25);
    connect(tbrandom, &QSlider::valueChanged, this, &TFormnew::tbrandomChange);

    btback3 = button(plmosaic, "btback3", tr("Back"));
    design(btback3, 184, kButtonRow, 75, 25);
    btfinish = button(plmosaic, "btfinish", tr("Finish"));
    design(btfinish, 270, kButtonRow, 75, 25);
    connect(btback3, &QPushButton::clicked, this, &TFormnew::btback3Click);
    connect(btfinish, &QPushButton::clicked, this, &TFormnew::btfinishClick);
}

void TFormnew::layOut()
{
    // Text controls with a drawn width show how much room their text had in
    // the designed font; the tightest of them sets the horizontal factor.
    m_scaleY = std::max(1.0, double(fontMetrics().height()) / kDesignedFontHeight);
    m_scaleX = 1;
    for (const Designed& d : m_designed) {
        // Entries with a negative designed width size themselves, so they cannot set the factor.
        // For example, a box drawn 121 wide whose text needs 145 gives 1.198.
        if (d.rect.width() > 0 && (qobject_cast<QCheckBox*>(d.widget) || qobject_cast<QRadioButton*>(d.widget)))
            m_scaleX = std::max(m_scaleX, double(d.widget->sizeHint().width()) / d.rect.width());
    }
    // Heights keep pace with the width factor, but this rule lifts them to at most 1.5. Example:
    // m_scaleY 1.0 and m_scaleX 1.8 give 1.5.
    m_scaleY = std::max(m_scaleY, std::min(m_scaleX, 1.5));
    auto sx = [this](int v) { return int(std::lround(v * m_scaleX)); };
    auto sy = [this](int v) { return int(std::lround(v * m_scaleY)); };

    for (const Designed& d : m_designed) {
        QWidget* w = d.widget;
        const QSize hint = w->sizeHint();
        const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)
            || qobject_cast<QPushButton*>(w);
        int width = d.rect.width() < 0 ? hint.width() : sx(d.rect.width());
        int height = d.rect.height() < 0 ? hint.height() : sy(d.rect.height());
        // Text widgets never get narrower than their text. Their height may grow toward the hint,
        // up to the scaled designed height plus 4. Example: designed 17 at scale 1 with a hint of
        // 19 gives max(17, min(19, 21)) = 19.
        if (text) {
            width = std::max(width, hint.width());
            height = std::max(height, std::min(hint.height(), sy(d.rect.height() < 0 ? 13 : d.rect.height()) + 4));
        }
        // x and y are scaled separately and relative to the parent, which is itself placed by its
        // own recorded rectangle.
        w->setGeometry(sx(d.rect.x()), sy(d.rect.y()), width, height);
    }
    fitToStep();
}

void TFormnew::fitToStep()
{
    // At scale 1 the panel is 353 wide on the first three steps and 753 on the options step, where
    // the window is 755. setFixedSize also keeps the user from resizing.
    const int room = steps->currentWidget() == plmosaic ? kPreviewRoom : 0;
    steps->setGeometry(0, 0, int(std::lround((kPanelWidth + room) * m_scaleX)), int(std::lround(kPanelHeight * m_scaleY)));
    setFixedSize(int(std::lround((kClientWidth + room) * m_scaleX)), int(std::lround(kClientHeight * m_scaleY)));
}

void TFormnew::buildPreview()
{
    plpreview = named(new PlacementPreview(m_session.keptCells, plmosaic), "plpreview");
    // Placed right of the designed panel, inset 4 pixels: 392 x 417 designed pixels before
    // scaling.
    design(plpreview, kPanelWidth, 4, kPreviewRoom - 8, kPanelHeight - 8);
    connectPreview();
    // Each step change refits the window. Leaving the options step resets the preview, so no plan
    // runs or stays for options not on screen.
    connect(steps, &QStackedWidget::currentChanged, this, [this] {
        fitToStep();
        if (steps->currentWidget() != plmosaic)
            plpreview->reset();
    });
}

// layOut sets geometry only once, so adjustSize lets the label grow to its new text.
void TFormnew::setAutoText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

void TFormnew::showStep(QWidget* panel, const QString& caption)
{
    steps->setCurrentWidget(panel);
    setWindowTitle(caption);
    // Entering the image list step reloads filelist from the session's ImageList.
    if (panel == pliml)
        syncFileList();
}

bool TFormnew::eventFilter(QObject* watched, QEvent* event)
{
    // isEnabled is false while steps is disabled for a render, so a click then does nothing.
    // Returning true consumes the event.
    if (watched == Label16 && event->type() == QEvent::MouseButtonRelease && Label16->isEnabled()) {
        btloadsourceClick();
        return true;
    }
    // The event is consumed, so the list does not handle Delete itself as well.
    if (watched == filelist && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        runGuarded(this, [&] { deleteSelectedEntry(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormnew::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // a project load may have replaced the ImageList while the wizard was away
    syncFileList();
    setAutoText(lablefcount, qs(m_session.imageList.countLabel()));
}

void TFormnew::onRenderingChanged(bool rendering)
{
    // The render reads the job, the ImageList and the rasters the steps
    // write; nothing of the wizard may act until it has ended.
    m_rendering = rendering;
    steps->setEnabled(!rendering);
    // The preview is reset both when a render starts and when it ends. At the end, the list and
    // its count are read again and a fresh preview is scheduled.
    plpreview->reset();
    if (!rendering) {
        syncFileList();
        setAutoText(lablefcount, qs(m_session.imageList.countLabel()));
        schedulePreview();
    }
}

// ---- Opening and the moves between steps ----

void TFormnew::startWizard()
{
    // The wizard always reopens at step one. btresetClick then zeroes the colour adjustments and
    // applies the source, unless a render is running.
    steps->setCurrentWidget(plload);
    setWindowTitle(tr(kOpeningCaption));
    show();
    raise();
    activateWindow();
    btresetClick();
}

void TFormnew::resetSourcePreview()
{
    ddprev1->DIB().AssignFrom(m_session.job.sourcePicture.Graphic());
    ddprev1->update();
    // Next stays disabled until a load finds a usable source again.
    btnext1->setEnabled(false);
}

void TFormnew::btnext1Click()
{
    runGuarded(this, [&] {
        // applySource runs before the switch, so the mosaic view shows the adjusted source.
        // applySize after it makes the size step's current values the job's.
        applySource();
        showStep(plsize, tr(kSizeCaption));
        applySize();
    });
}

void TFormnew::btback1Click()
{
    runGuarded(this, [&] {
        showStep(plload, tr(kSourceCaption));
        applySource();
    });
}

void TFormnew::btnext3Click()
{
    runGuarded(this, [&] {
        // applySize returns false while rendering, when the mosaic is too big, or when setSize
        // does not apply; the user then stays on the size step.
        if (applySize())
            showStep(pliml, tr(kImageListCaption));
    });
}

void TFormnew::btback2Click()
{
    runGuarded(this, [&] { showStep(plsize, tr(kSizeCaption)); });
}

void TFormnew::btnext2Click()
{
    runGuarded(this, [&] {
        showStep(plmosaic, tr(kOptionsCaption));
        updateRepeatRange();  // the size may have changed since the last visit
        // each visit plans with a seed of its own, as each Finish did
        Random clock;
        clock.seedFromClock();
        // The clock-seeded state becomes m_previewSeed for this visit.
        m_previewSeed = clock.state();
        schedulePreview();
        // With too few pictures, self mode is switched on and a warning shown, after the preview
        // has been scheduled.
        if (m_session.imageList.count() < kFewestPictures) {
            cbselfmode->setChecked(true);
            showMessage(this, tr(kTooFewPictures), tr(kCautionCaption));
        }
    });
}

void TFormnew::btback3Click()
{
    runGuarded(this, [&] { showStep(pliml, tr(kImageListCaption)); });
}

// ---- Step 1: source image ----

void TFormnew::btloadsourceClick() { loadSource(std::nullopt); }

void TFormnew::openSourcePicture(const QString& fileName) { loadSource(fileName); }

void TFormnew::loadSource(const std::optional<QString>& given)
{
    runGuarded(this, [&] {
        if (m_rendering)
            return;
        MosaicJob& job = m_session.job;
        // a file given from outside is taken as the dialog's answer
        const QString fileName = given ? *given
                                       : getOpenPictureFileName(this, tr("Open"),
                                                                tr(kPictureFilter), m_lastPicturePath);
        // An empty name, such as a cancelled dialog, skips setSource; the previews and labels
        // below are still refreshed from the current source.
        if (!fileName.isEmpty()) {
            m_lastPicturePath = fileName;
            // encodeName gives the file name in the local file system encoding as a std::string
            // path.
            const std::string path = QFile::encodeName(fileName).toStdString();
            setSource(m_session, path);
        }
        ddprev1->DIB().AssignFrom(job.sourcePicture.Graphic());
        const int width = job.sourcePicture.Width();
        const int height = job.sourcePicture.Height();
        // The mosaic view is given the unadjusted source and resized to it. The step's preview
        // gets the current adjustments applied.
        job.mosaicImage.AssignFrom(job.sourcePicture.Graphic());
        m_session.state = MosaicState::Source;  // the view shows the source now
        m_host.resizeMosaicView(width, height);
        adjustColours(ddprev1->DIB(), sbra->value(), sbga->value(), sbba->value(), cbmono->isChecked());
        ddprev1->update();
        m_host.repaintMosaicView();
        setAutoText(lbsh, tr("Height: %1").arg(height));
        setAutoText(lbsw, tr("Width: %1").arg(width));
        if (height >= 1 && width >= 1) {
            btnext1->setEnabled(true);
            // Computed in 64 bits so large pictures cannot overflow. Example: width 3000 and
            // height 4000 show 400000 / 3000 = 133.
            setAutoText(lbratio1, tr("Aspect ratio of source image :%1/100").arg(qint64(height) * 100 / width));
            m_host.refreshOverview();
        } else {
            btnext1->setEnabled(false);
            setAutoText(lbratio1, tr("Aspect ratio of source image : unknown"));
        }
    });
}

void TFormnew::sbraChange()
{
    // Checked before runGuarded: during a render, moving a bar changes nothing in the job.
    if (m_rendering)
        return;
    runGuarded(this, [&] {
        MosaicJob& job = m_session.job;
        // from the source every time, so adjustments never pile up
        ddprev1->DIB().AssignFrom(job.sourcePicture.Graphic());
        MosaicSettings& s = job.settings;
        s.sourceRedAdjust = sbra->value();
        s.sourceGreenAdjust = sbga->value();
        s.sourceBlueAdjust = sbba->value();
        s.sourceMono = cbmono->isChecked();
        // The adjustments are written to the settings at once, so leaving the step keeps them even
        // without Apply.
        adjustColours(ddprev1->DIB(), s.sourceRedAdjust, s.sourceGreenAdjust, s.sourceBlueAdjust, s.sourceMono);
        ddprev1->update();
        setAutoText(lbra, QString::number(sbra->value()));
        setAutoText(lbga, QString::number(sbga->value()));
        setAutoText(lbba, QString::number(sbba->value()));
    });
}

// Not guarded itself; its callers run it inside runGuarded. It replaces mosaicImage with a 24-bit
// adjusted copy of the source, which is moved in.
void TFormnew::applySource()
{
    if (m_rendering)
        return;
    MosaicJob& job = m_session.job;
    MosaicSettings& s = job.settings;
    s.sourceRedAdjust = sbra->value();
    s.sourceGreenAdjust = sbga->value();
    s.sourceBlueAdjust = sbba->value();
    s.sourceMono = cbmono->isChecked();
    {
        TDIB adjusted;
        adjusted.AssignFrom(job.sourcePicture.Graphic());
        adjusted.Allocate(adjusted.Width(), adjusted.Height(), 24);
        adjustColours(adjusted, s.sourceRedAdjust, s.sourceGreenAdjust, s.sourceBlueAdjust, s.sourceMono);
        job.mosaicImage = std::move(adjusted);
        m_session.state = MosaicState::Source;
    }
    m_host.repaintMosaicView();
    // The overview is refreshed only when there is an image to draw it from.
    if (!job.mosaicImage.IsEmpty())
        m_host.refreshOverview();
}

void TFormnew::btapply1Click()
{
    runGuarded(this, [&] { applySource(); });
}

void TFormnew::btresetClick()
{
    if (m_rendering)
        return;
    runGuarded(this, [&] {
        // Each bar that actually changes fires sbraChange, and the check box fires it through
        // toggled. applySource then commits the zeroed settings to the job.
        sbra->setValue(0);
        sbga->setValue(0);
        sbba->setValue(0);
        cbmono->setChecked(false);
        MosaicJob& job = m_session.job;
        // An empty source is not copied in; the preview keeps what it holds.
        if (job.sourcePicture.Width() > 0)
            ddprev1->DIB().AssignFrom(job.sourcePicture.Graphic());
        ddprev1->update();
        applySource();
    });
}

// ---- Step 2: mosaic size ----

void TFormnew::sbvccChange()
{
    if (m_rendering)
        return;
    runGuarded(this, [&] {
        MosaicSettings& s = m_session.job.settings;
        // The settings are recomputed from all four bars at once. The labels follow from them,
        // using the locale's decimal separator.
        recomputeSize(s, sbvcc->value(), sbhcc->value(), sbcw->value(), sbch->value());
        const SizeStepLabels labels = sizeStepLabels(s, decimalSeparator());
        setAutoText(lbvcc, qs(labels.verticalCells));
        setAutoText(lbhcc, qs(labels.horizontalCells));
        setAutoText(lbcw, qs(labels.cellWidth));
        setAutoText(lbch, qs(labels.cellHeight));
        setAutoText(lbratio2, qs(labels.mosaicRatio));
        setAutoText(lbmsize, qs(labels.mosaicSize));
        setAutoText(lbdisk, qs(labels.diskSpace));
    });
}

bool TFormnew::applySize()
{
    if (m_rendering)
        return false;
    // Run first so the settings match the bars even when no bar has moved since the last visit.
    sbvccChange();
    MosaicJob& job = m_session.job;
    const MosaicSettings& s = job.settings;
    if (exceedsDiskLimit(s.diskSpaceMB)) {
        showMessage(this, coreText(kTooBigMessage), coreText(kTooBigCaption));
        return false;
    }
    // The view is resized before setSize, and the status panels 0 to 2 are written only once it
    // applied. The call returns true only on that path.
    m_host.resizeMosaicView(s.mosaicWidth, s.mosaicHeight);
    if (setSize(m_session, s.rows, s.cols, s.cellWidth, s.cellHeight, SizeFor::Window) != ApplyOutcome::Applied)
        return false;
    m_host.repaintMosaicView();
    const SizeStatusTexts texts = sizeStatusTexts(s);
    m_host.setStatusText(0, qs(texts.cells));
    m_host.setStatusText(1, qs(texts.cellSize));
    m_host.setStatusText(2, qs(texts.mosaicSize));
    m_host.refreshOverview();
    return true;
}

void TFormnew::btapply2Click()
{
    runGuarded(this, [&] { applySize(); });
}

void TFormnew::btreset2Click()
{
    if (m_rendering)
        return;
    runGuarded(this, [&] {
        // Each setValue that changes a bar fires sbvccChange; applySize then commits the result.
        sbvcc->setValue(48);
        sbhcc->setValue(48);
        sbcw->setValue(32);
        sbch->setValue(32);
        applySize();
    });
}

// ---- Step 4: options and Finish ----

void TFormnew::tbrandomChange()
{
    setAutoText(LBrandom, tr("Randomize Range : %1").arg(tbrandom->value()));
}

void TFormnew::updateRepeatRange()
{
    const SettingRange& range = kWizardDefaults.maxRepeat;
    const MosaicSettings& s = m_session.job.settings;
    // Negative rows or columns count as 0. The product is taken in 64 bits, so large grids cannot
    // overflow.
    const int64_t cells = int64_t(std::max(s.rows, 0)) * std::max(s.cols, 0);
    // With reading order, the top is maxRepeat.maximum. With best overall, it is the cell count,
    // but never below that maximum nor above INT32_MAX. Example: a 48 x 48 grid gives 2304 when
    // 2304 exceeds the maximum.
    const int most = rbbest->isChecked() ? int(std::clamp<int64_t>(cells, range.maximum, INT32_MAX)) : range.maximum;
    // a value past the new end is taken back to it
    sprepeat->setRange(range.minimum, most);
}

void TFormnew::btfinishClick()
{
    runGuarded(this, [&] { finish(); });
}

void TFormnew::finish()
{
    if (m_rendering)
        return;
    ImageList& list = m_session.imageList;
    // OK switches self mode on and goes on; Cancel returns with nothing changed.
    if (list.count() < kFewestPictures && !cbselfmode->isChecked()) {
        if (!askOkCancel(this, tr(kTooFewPictures), tr(kCautionCaption)))
            return;
        cbselfmode->setChecked(true);
    }
    // a value still being typed counts as it stands, clamped
    updateRepeatRange();
    // interpretText commits typed text through valueFromText before chosenOptions reads the
    // values. updateRepeatRange runs first, so the clamp uses the current size's top.
    sprepeat->interpretText();
    spcopies->interpretText();
    const CreationOptions options = chosenOptions();

    // What placement will have to give up is said before it runs; Cancel
    // leaves everything as it was, for the user to change the options.
    const MosaicSettings& s = m_session.job.settings;
    const std::vector<std::string> warnings =
        placementWarnings(options, int64_t(list.count()), s.rows, s.cols);
    if (!warnings.empty()) {
        QStringList lines;
        for (const std::string& warning : warnings)
            lines << qs(warning);
        // The warnings are followed by a blank line and the question, all in one message.
        lines << QString() << tr("Place the cells anyway?");
        if (!askOkCancel(this, lines.join(QLatin1Char('\n')), tr(kCautionCaption)))
            return;
    }

    // the placement the preview shows is taken as it is; without one, the
    // same seed places the same cells
    const uint32_t seed = placementSeed();
    // shownPlan is null unless the newest preview request's plan is on screen. If there is none,
    // or adoptPlan refuses it, the job is placed on a worker with input blocked. An exception from
    // placeJob propagates to runGuarded, before render or hide.
    PlacementPlan* shown = plpreview->shownPlan();
    if (!shown || !adoptPlan(m_session, *shown, options, seed)) {
        Session& session = m_session;
        // options and seed are captured by reference; runWhileUiWaits returns only after placeJob
        // has ended.
        runWhileUiWaits([&session, &options, seed] { placeJob(session, options, seed); }, WaitInput::Blocked);
    }
    // Reset after placement, so no preview plan outlives this Finish.
    plpreview->reset();

    // The render starts before the wizard hides; onRenderingChanged disables the steps meanwhile.
    m_host.startRender();
    hide();
}

}  // namespace tsx
