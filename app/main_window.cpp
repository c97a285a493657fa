/*
 * The main window. It builds the toolbar, the menus, the four-panel status bar, the zoomable
 * mosaic view in a scroll area, the cell editor, the match-error overlays and the other windows.
 * startRender runs a RenderThread over the session's job. Queued signals bring progress, bands of
 * pixel rows, messages and the end back to the UI thread, which copies the bands into the
 * session's mosaicImage. Repaints of the view are grouped into one per interval, and repaints of
 * the overview are spaced by the time the last one took. setRenderingUi turns the commands off
 * while a render runs and emits renderingChanged for the cell editor and the wizard. The session's
 * state is set to Source by clearAll and to Rendered only after a render that drew every cell.
 */
#include "app/main_window.h"

#include <algorithm>
#include <limits>
#include <new>

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "document/project_file.h"
#include "app/cell_editor.h"
#include "app/cell_panel.h"
#include "app/overview_window.h"
#include "app/about_window.h"
#include "app/statistics_window.h"
#include "app/match_error_overlay.h"
#include "app/missing_colours_window.h"
#include "app/outside_files.h"
#include "app/window_places.h"
#include "app/icons.h"
#include "app/print_window.h"
#include "app/project_io.h"
#include "app/share_exports.h"
#include "app/render_thread.h"
#include "app/save_image.h"
#include "engine/mosaic_job.h"
#include "engine/render.h"
#include "raster/errors.h"
#include "widgets/dxpaintbox.h"
#include "tesserix_version.h"
#include "widgets/dialogs.h"
#include "widgets/program_settings.h"
#include "widgets/recent_files.h"
#include "widgets/zoom_controller.h"
#include "widgets/translation.h"
#include "document/image_list.h"
#include "document/mosaic_size.h"
#include "document/session.h"
#include "wizard/wizard_window.h"

namespace tsx {

namespace {
// The grey behind and around the mosaic, in Panel2 and the scroll area's viewport.
const QColor kSilver(192, 192, 192);

// Overview repaints during a render are at least this far apart, and at
// least this many times as far as the last one took, so the UI thread stays
// free for the user.
constexpr qint64 kOverviewMinGapMs = 200;
// For example, an overview repaint that took 150 ms makes the next one wait max(200, 300) = 300
// ms.
constexpr qint64 kOverviewCostFactor = 2;
// The delay after which onRenderRepaint repaints the view once for all the bands that came in
// meantime.
constexpr int kRepaintIntervalMs = 40;
// How long the note of a stopped render stays over the status bar's panels.
constexpr int kStoppedNoteMs = 15000;

// A sunken vertical line, 30 pixels high, between groups of toolbar buttons.
QFrame* bevel(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(30);
    return line;
}
}  // namespace

TForm1::TForm1(Session& session, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Tesserix %1").arg(QLatin1String(kVersion)));
    setWindowIcon(programIcon(QStringLiteral("tesserix")));
    setMinimumSize(256, 256);
    // m_clock measures the spacing of overview repaints during renders.
    m_clock.start();

    // Makes the blank raster that clearAll later puts into the job.
    FormCreate();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolbar();
    column->addWidget(Panel1);

    Panel2 = new QFrame(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    QPalette silver = Panel2->palette();
    silver.setColor(QPalette::Window, kSilver);
    Panel2->setPalette(silver);
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(Panel2);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // With resizing off, the view keeps the size setMosaicViewSize gives it, and the scroll area
    // scrolls over it.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->viewport()->setAutoFillBackground(true);
    ScrollBox1->viewport()->setPalette(silver);
    ddmainimg = new TDXPaintBox;
    ddmainimg->setObjectName(QStringLiteral("ddmainimg"));
    ddmainimg->resize(597, 338);
    ddmainimg->setZoomable(true);
    // The view is given the address of the session's raster, so bands written into mosaicImage
    // reach the screen through rasterRowsChanged and update.
    ddmainimg->showRaster(&m_session.job.mosaicImage);
    ScrollBox1->setWidget(ddmainimg);
    panel2Layout->addWidget(ScrollBox1);
    column->addWidget(Panel2, 1);
    setCentralWidget(central);

    buildMenu();
    buildStatusBar();
    cellEditor = new CellEditor(*this, m_session);
    // The Edit menu goes in before the View menu, found by the object name that buildMenu sets;
    // buildMenu must therefore run first.
    cellEditor->addMenu(menuBar(), menuBar()->findChild<QMenu*>(QStringLiteral("View1"))->menuAction());
    connect(this, &TForm1::renderingChanged, cellEditor, &CellEditor::renderingChanged);
    connect(this, &TForm1::renderEnded, cellEditor, &CellEditor::renderEnded);
    // the shading follows the edited records
    connect(cellEditor, &CellEditor::cellsChanged, this, [this] { refreshMatchError(); });

    // Runs after buildStatusBar because the smallest first size reads the status bar's size hint.
    placeAtStart();

    Formnew = new TFormnew(m_session, *this, this);
    connect(this, &TForm1::renderingChanged, Formnew, &TFormnew::onRenderingChanged);
    Form3 = new TForm3(m_session, *this);
    Form4 = new TForm4(this);
    Printform = new TPrintform(m_session, this);
    Form7 = new TForm7(m_session, this);

    MissingColoursWindow = new TMissingColours(m_session, this);

    // refreshMatchError returns at once until m_mainOverlay exists, so calls made before this
    // point shade nothing.
    m_mainOverlay = new MatchErrorOverlay(ddmainimg);
    m_overviewOverlay = new MatchErrorOverlay(Form3->ddoverview);
    m_matchErrorLegend = new MatchErrorLegend(ScrollBox1);

    // last, so a drag that pans reaches no other filter of the view
    buildZoom();
    // the docks as they were; the cell dock waits for a selection
    restoreState(ProgramSettings().value(QLatin1String(kMainStateKey)).toByteArray());
    // Hidden after restoreState, which could otherwise bring the dock back before any cell is
    // selected.
    cellEditor->panel->hide();
}

void TForm1::placeAtStart()
{
    // A saved place wins; otherwise the window takes a first place fitted to the primary screen.
    if (restoreWindowPlace(*this, QLatin1String(kMainPlaceKey)))
        return;
    // not less than the toolbar and the status bar's texts take
    const QSize least
        = QSize(std::max(601, statusBar()->sizeHint().width()), 421).expandedTo(minimumSizeHint());
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(least);
        return;
    }
    const QRect place = firstMainPlace(screen->availableGeometry(), least);
    resize(place.size());
    move(place.topLeft());
}

QRect TForm1::overviewPlace(const QSize& size, const QSize& least) const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen known, the overview is centred on this window's frame.
    if (!screen)
        return QRect(frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2), size);
    return besidePlace(frameGeometry(), size, least, screen->availableGeometry());
}

void TForm1::buildZoom()
{
    zoomController = new ZoomController(ScrollBox1, ddmainimg, this);
    connect(ZoomIn1, &QAction::triggered, zoomController, &ZoomController::zoomIn);
    connect(ZoomOut1, &QAction::triggered, zoomController, &ZoomController::zoomOut);
    connect(FitToWindow1, &QAction::triggered, zoomController, &ZoomController::fitToWindow);
    connect(ActualSize1, &QAction::triggered, zoomController, &ZoomController::actualSize);
    // The toolbar buttons trigger the menu actions, so a click and a shortcut reach the same
    // controller slot.
    for (auto [button, action] : { std::pair { sbzoomin, ZoomIn1 }, std::pair { sbzoomout, ZoomOut1 },
             std::pair { sbzoomfit, FitToWindow1 }, std::pair { sbzoomactual, ActualSize1 } })
        connect(button, &QToolButton::clicked, action, &QAction::trigger);

    zoomLabel = new QLabel(statusBar());
    zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    zoomLabel->setAccessibleName(tr("Zoom"));
    zoomLabel->setToolTip(tr("Zoom of the mosaic view; at 100%, each mosaic pixel covers one screen pixel"));
    zoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "8888.8%" plus a margin, so the status bar does not shift as the zoom text
    // changes length.
    zoomLabel->setMinimumWidth(zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("8888.8%")) + 8);
    statusBar()->addPermanentWidget(zoomLabel);
    connect(zoomController, &ZoomController::zoomChanged, this, &TForm1::showZoom);
    connect(zoomController, &ZoomController::viewMoved, Form3, &TForm3::viewMoved);
    showZoom(zoomController->zoom());
}

void TForm1::showZoom(double zoom)
{
    const double percent = zoom * 100;
    // whole percents, with a decimal where the view is far reduced
    const QString number
        = percent >= 10 ? QString::number(std::lround(percent)) : QString::number(percent, 'f', 1);
    zoomLabel->setText(tr("%1%").arg(number));
    // The small relative tolerance lets a zoom that reached the limit with rounding error count as
    // at the limit, so that action is turned off.
    ZoomIn1->setEnabled(zoom < zoomController->maximumZoom() * (1 - 1e-9));
    ZoomOut1->setEnabled(zoom > zoomController->minimumZoom() * (1 + 1e-9));
    sbzoomin->setEnabled(ZoomIn1->isEnabled());
    sbzoomout->setEnabled(ZoomOut1->isEnabled());
}

void TForm1::setMosaicViewSize(int width, int height)
{
    // Negative sizes are clamped to zero.
    ddmainimg->setViewSize(QSize(std::max(width, 0), std::max(height, 0)));
    ddmainimg->rasterChanged();
    ddmainimg->update();
    // a new mosaic starts at actual size from its top-left corner
    if (zoomController)
        zoomController->resetView();
}

TForm1::~TForm1()
{
    // the view goes before the editor that watches it
    if (cellEditor)
        ddmainimg->removeEventFilter(cellEditor);
    // The thread is asked to stop and waited for, so it no longer runs once the window's members
    // are destroyed.
    if (m_render) {
        // the job it reads outlives us, but nobody will look at the rest
        m_render->requestStop();
        m_render->wait();
    }
}

void TForm1::FormCreate()
{
    // The job's pictures, rasters and buffers are the session's, made empty
    // with it and kept for the whole run; only the blank raster is the
    // window's own.
    m_blankRaster = blankRaster();
}

void TForm1::buildToolbar()
{
    // Made without a parent; adding it to the central column in the constructor parents it.
    Panel1 = new QFrame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Raised);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(2);

    // flat gives an auto-raised button that shows its frame only under the mouse.
    auto button = [&](QToolButton*& target, const char* name, const char* icon, const QString& tip, bool flat) {
        target = new QToolButton(Panel1);
        target->setObjectName(QLatin1String(name));
        target->setIcon(programIcon(QLatin1String(icon)));
        target->setIconSize(QSize(20, 20));
        target->setFixedSize(26, 26);
        target->setToolTip(tip);
        target->setAutoRaise(flat);
        row->addWidget(target);
    };
    button(btnew, "btnew", "new", tr("Create New Photomosaic"), true);
    button(sbsavem, "sbsavem", "save_project", tr("Save current project"), true);
    button(sbload, "sbload", "load_project", tr("Load project"), true);
    row->addSpacing(4);
    row->addWidget(bevel(Panel1));
    row->addSpacing(4);
    button(sbcls, "sbcls", "clear", tr("Clear all"), true);
    button(btsaveimg, "btsaveimg", "save_image", tr("Save photomosaic image"), true);
    button(SpeedButton2, "SpeedButton2", "print", tr("Print Image"), true);
    row->addSpacing(4);
    row->addWidget(bevel(Panel1));
    row->addSpacing(4);
    button(SpeedButton5, "SpeedButton5", "stats", tr("Stats"), false);
    SpeedButton5->setFixedSize(25, 25);
    button(btoverview, "btoverview", "overview", tr("Overview"), true);
    // Starts checked. Its toggled signal drives Overview1's check mark, and applyOverviewToggle
    // reads it to show or hide Form3.
    btoverview->setCheckable(true);
    btoverview->setChecked(true);
    row->addSpacing(4);
    row->addWidget(bevel(Panel1));
    row->addSpacing(4);
    auto zoomButton = [&](QToolButton*& target, const char* name, const char* icon, const QString& text,
                          const QString& keys) {
        button(target, name, icon, QString(), true);
        target->setToolTip(tr("%1 (%2)").arg(text, keys));
        target->setAccessibleName(text);
    };
    zoomButton(sbzoomin, "sbzoomin", "zoom_in", tr("Zoom In"),
        QKeySequence(QKeySequence::ZoomIn).toString(QKeySequence::NativeText));
    zoomButton(sbzoomout, "sbzoomout", "zoom_out", tr("Zoom Out"),
        QKeySequence(QKeySequence::ZoomOut).toString(QKeySequence::NativeText));
    zoomButton(sbzoomfit, "sbzoomfit", "zoom_fit", tr("Fit to Window"),
        QKeySequence(Qt::CTRL | Qt::Key_0).toString(QKeySequence::NativeText));
    zoomButton(sbzoomactual, "sbzoomactual", "zoom_actual", tr("Actual Size"),
        QKeySequence(Qt::CTRL | Qt::Key_1).toString(QKeySequence::NativeText));
    row->addSpacing(4);
    row->addWidget(bevel(Panel1));
    row->addSpacing(4);
    button(sbabout, "sbabout", "about", tr("About"), false);
    row->addSpacing(4);
    row->addWidget(bevel(Panel1));
    row->addSpacing(4);
    // Turned on only by setRenderingUi while a RenderThread exists.
    button(sbstop, "sbstop", "stop", QString(), true);
    sbstop->setToolTip(tr("Stop Rendering (Esc)"));
    sbstop->setAccessibleName(tr("Stop Rendering"));
    sbstop->setEnabled(false);
    row->addStretch(1);

    auto* progress = new QVBoxLayout;
    progress->setSpacing(1);
    Label1 = new QLabel(tr("Progress :"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    pb2 = new QProgressBar(Panel1);
    pb2->setObjectName(QStringLiteral("pb2"));
    // Set in percent by onRenderProgress.
    pb2->setRange(0, 100);
    pb2->setValue(0);
    pb2->setTextVisible(false);
    pb2->setFixedSize(257, 13);
    progress->addStretch(1);
    progress->addWidget(Label1);
    progress->addWidget(pb2);
    progress->addStretch(1);
    row->addLayout(progress);

    connect(btnew, &QToolButton::clicked, this, &TForm1::btnewClick);
    connect(sbsavem, &QToolButton::clicked, this, &TForm1::sbsavemClick);
    connect(sbload, &QToolButton::clicked, this, &TForm1::sbloadClick);
    connect(sbcls, &QToolButton::clicked, this, &TForm1::sbclsClick);
    connect(btsaveimg, &QToolButton::clicked, this, &TForm1::btsaveimgClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
    connect(btoverview, &QToolButton::clicked, this, &TForm1::btoverviewClick);
    connect(sbabout, &QToolButton::clicked, this, &TForm1::sbaboutClick);
}

void TForm1::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Adds a menu action with an object name and connects it to a handler of this window.
    auto item = [&](QMenu* menu, QAction*& target, const char* name, const QString& text, void (TForm1::*handler)()) {
        target = menu->addAction(text);
        target->setObjectName(QLatin1String(name));
        connect(target, &QAction::triggered, this, handler);
    };
    QMenu* file = bar->addMenu(tr("File"));
    file->setObjectName(QStringLiteral("File1"));
    item(file, CreateNew1, "CreateNew1", tr("Create &New Mosaic"), &TForm1::btnewClick);
    item(file, LoadMosaic1, "LoadMosaic1", tr("&Load Mosaic File"), &TForm1::sbloadClick);
    item(file, SaveMosaic1, "SaveMosaic1", tr("&Save Mosaic File"), &TForm1::sbsavemClick);
    OpenRecent1 = file->addMenu(tr("Open &Recent"));
    OpenRecent1->setObjectName(QStringLiteral("OpenRecent1"));
    OpenRecent1->menuAction()->setObjectName(QStringLiteral("OpenRecentMenu1"));
    ClearRecent1 = new QAction(tr("&Clear Menu"), this);
    ClearRecent1->setObjectName(QStringLiteral("ClearRecent1"));
    // The menu is rebuilt after clearing, so it is left with only the disabled Clear entry.
    connect(ClearRecent1, &QAction::triggered, this, [this] {
        clearRecentFiles();
        fillRecentMenu();
    });
    // Refilled each time it opens, so files that have disappeared since the last time are dropped.
    connect(OpenRecent1, &QMenu::aboutToShow, this, &TForm1::fillRecentMenu);
    fillRecentMenu();
    file->addSeparator();
    item(file, SaveImage1, "SaveImage1", tr("S&ave Image to..."), &TForm1::btsaveimgClick);
    ExportCellList1 = file->addAction(tr("Export Cell &List…"));
    ExportCellList1->setObjectName(QStringLiteral("ExportCellList1"));
    ExportCellList1->setStatusTip(tr("Save each cell's place, picture, distance, flips and lock as a spreadsheet"));
    // Both exports run through runGuarded; setRenderingUi turns them off during a render.
    connect(ExportCellList1, &QAction::triggered, this,
            [this] { runGuarded(this, [&] { exportCellListFromWindow(*this); }); });
    ExportWebPage1 = file->addAction(tr("Export &Web Page…"));
    ExportWebPage1->setObjectName(QStringLiteral("ExportWebPage1"));
    ExportWebPage1->setStatusTip(tr("Write a zoomable page of the mosaic that names each cell's picture"));
    connect(ExportWebPage1, &QAction::triggered, this,
            [this] { runGuarded(this, [&] { exportWebPageFromWindow(*this); }); });
    item(file, ClearAll1, "ClearAll1", tr("&Clear All"), &TForm1::sbclsClick);
    file->addSeparator();
    item(file, Exit1, "Exit1", tr("&Exit"), &TForm1::Exit1Click);

    QMenu* view = bar->addMenu(tr("View"));
    view->setObjectName(QStringLiteral("View1"));
    item(view, Overview1, "Overview1", tr("Overview"), &TForm1::Overview1Click);
    // the check mark only mirrors the toggle button
    Overview1->setCheckable(true);
    Overview1->setChecked(btoverview->isChecked());
    connect(btoverview, &QToolButton::toggled, Overview1, &QAction::setChecked);
    MatchError1 = view->addAction(tr("Match Error"));
    MatchError1->setObjectName(QStringLiteral("MatchError1"));
    MatchError1->setCheckable(true);
    MatchError1->setStatusTip(tr("Shade every cell by how far its picture is from its colour"));
    // Each toggle recomputes the map and shows or hides the overlays and the legend.
    connect(MatchError1, &QAction::toggled, this, [this] { refreshMatchError(); });
    view->addSeparator();
    auto zoomAction = [&](QAction*& target, const char* name, const QString& text, const char* icon,
                          const QList<QKeySequence>& keys, const QString& tip) {
        target = view->addAction(programIcon(QLatin1String(icon)), text);
        target->setObjectName(QLatin1String(name));
        target->setShortcuts(keys);
        target->setStatusTip(tip);
    };
    // Zoom In also answers Ctrl+=, for keyboards where the platform's Zoom In key needs Shift.
    zoomAction(ZoomIn1, "ZoomIn1", tr("Zoom &In"), "zoom_in",
        { QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal) },
        tr("Show the mosaic larger"));
    zoomAction(ZoomOut1, "ZoomOut1", tr("Zoom &Out"), "zoom_out", { QKeySequence(QKeySequence::ZoomOut) },
        tr("Show the mosaic smaller"));
    zoomAction(FitToWindow1, "FitToWindow1", tr("&Fit to Window"), "zoom_fit",
        { QKeySequence(Qt::CTRL | Qt::Key_0) },
        tr("Show the whole mosaic in the window, following its size"));
    zoomAction(ActualSize1, "ActualSize1", tr("&Actual Size"), "zoom_actual",
        { QKeySequence(Qt::CTRL | Qt::Key_1) }, tr("Show one mosaic pixel on each screen pixel"));

    QMenu* tools = bar->addMenu(tr("Tools"));
    tools->setObjectName(QStringLiteral("Tools1"));
    item(tools, Print1, "Print1", tr("&Print"), &TForm1::SpeedButton2Click);
    item(tools, Stats1, "Stats1", tr("&Stats"), &TForm1::SpeedButton5Click);
    MissingColours1 = tools->addAction(tr("Missing Colours..."));
    MissingColours1->setObjectName(QStringLiteral("MissingColours1"));
    connect(MissingColours1, &QAction::triggered, this, [this] {
        runGuarded(this, [&] {
            if (isRendering())
                return;  // the placement is read while it is drawn
            MissingColoursWindow->refresh();
            openWindow(MissingColoursWindow);
        });
    });

    tools->addSeparator();
    StopRendering1 = tools->addAction(programIcon(QStringLiteral("stop")), tr("S&top Rendering"));
    StopRendering1->setObjectName(QStringLiteral("StopRendering1"));
    StopRendering1->setShortcut(QKeySequence(Qt::Key_Escape));
    StopRendering1->setStatusTip(tr("Stop the render, keeping the cells drawn so far"));
    StopRendering1->setEnabled(false);
    // on the window as well as in the menu, so Esc works whatever has the focus
    addAction(StopRendering1);
    connect(StopRendering1, &QAction::triggered, this, &TForm1::stopRendering);
    // The toolbar's stop button triggers the same action, so it is bound by the same enabled
    // state.
    connect(sbstop, &QToolButton::clicked, StopRendering1, &QAction::trigger);

    About1 = bar->addAction(tr("About"));
    About1->setObjectName(QStringLiteral("About1"));
    connect(About1, &QAction::triggered, this, &TForm1::sbaboutClick);
}

void TForm1::fillRecentMenu()
{
    // Projects come first, then ImageLists. A separator goes between the two groups only when both
    // have entries, and one more goes before Clear Menu when any entry exists.
    OpenRecent1->clear();
    const QString escapedAmpersand = QStringLiteral("&&");
    bool any = false;
    for (const RecentKind kind : { RecentKind::Project, RecentKind::ImageList }) {
        bool first = true;
        for (const QString& file : recentFiles(kind)) {
            // a file moved or deleted since is not offered
            if (!QFileInfo(file).isFile())
                continue;
            if (first && any)
                OpenRecent1->addSeparator();
            first = false;
            any = true;
            QString name = QFileInfo(file).fileName();
            // Doubled so that a name like "A&B.tsx" shows its ampersand instead of making a
            // mnemonic.
            name.replace(QLatin1Char('&'), escapedAmpersand);
            QAction* entry = OpenRecent1->addAction(name);
            entry->setStatusTip(file);
            entry->setToolTip(file);
            entry->setData(file);
            // kind and file are captured by value because the entry outlives this loop; the entry
            // does nothing while a render or an edit drawing runs.
            connect(entry, &QAction::triggered, this, [this, kind, file] {
                runGuarded(this, [&] {
                    if (isRendering())
                        return;
                    if (kind == RecentKind::Project) {
                        loadProjectFile(*this, file);
                        return;
                    }
                    // into the wizard at hand, or a new one
                    if (!Formnew->isVisible())
                        btnewClick();
                    Formnew->openImageListFile(file);
                });
            });
        }
    }
    if (any)
        OpenRecent1->addSeparator();
    OpenRecent1->addAction(ClearRecent1);
    ClearRecent1->setEnabled(any);
}

void TForm1::buildStatusBar()
{
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("status"));
    status->setSizeGripEnabled(true);
    setStatusBar(status);
    // The fourth panel, the ImageList count, stretches to fill the rest of the bar.
    const QString texts[4] = { tr("Cells 0 x 0"), tr("Cell Size 0 x 0"), tr("PhotoMosaic Size 0 x 0"),
                              tr("Files in ImageList : 0") };
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(texts[i], status);
        panel->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        status->addWidget(panel, i == 3 ? 1 : 0);
        statusPanel[i] = panel;
        fitStatusPanel(i);
    }

}

void TForm1::fitStatusPanel(int panel)
{
    // the panels' widths are the least they take; a longer text widens its
    // panel rather than being cut
    static constexpr int kWidths[4] = { 150, 115, 200, 50 };
    QLabel* label = statusPanel[panel];
    // For example, a text 180 pixels wide in a 1-pixel frame needs 180 + 2 + 8 = 190, which beats
    // the fixed least width of 150.
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->frameWidth() + 8;
    label->setMinimumWidth(std::max(kWidths[panel], textWidth));
}

TDIB& TForm1::mosaicImage() { return m_session.job.mosaicImage; }

void TForm1::sizeMosaic(int width, int height)
{
    try {
        // 24 bits per pixel; a zero or negative side leaves the raster empty instead.
        if (width > 0 && height > 0)
            mosaicImage().Allocate(width, height, 24);
        else
            mosaicImage().MakeEmpty();  // a job without cells
    } catch (const std::bad_alloc&) {
        // A failed allocation becomes the program's EOutOfResources, with a message naming the
        // DIB.
        throw EOutOfResources(formatMessage(msg::kCannotBeMade, "DIB"));
    }
    // The view is sized even for an empty raster, and this also resets the zoom.
    setMosaicViewSize(width, height);
}

void TForm1::setStatusText(int panel, const QString& text)
{
    // Out-of-range panel numbers are ignored.
    if (panel < 0 || panel >= 4)
        return;
    statusPanel[panel]->setText(text);
    fitStatusPanel(panel);
    // a window too narrow for its status texts grows to show them whole
    int needed = 40;  // spacing, margins and the size grip
    for (const QLabel* label : statusPanel)
        needed += label->minimumWidth();
    if (needed > width())
        resize(needed, height());
}

QString TForm1::statusText(int panel) const
{
    return panel >= 0 && panel < 4 ? statusPanel[panel]->text() : QString();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show clears the job to blank rasters; later shows, such as restoring from
    // minimised, keep the mosaic.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TForm1::FormShow()
{
    runGuarded(this, [&] { clearAll(); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The window places and the dock layout are saved before the other windows are hidden.
    saveWindowPlace(*this, QLatin1String(kMainPlaceKey));
    ProgramSettings().setValue(QLatin1String(kMainStateKey), saveState());
    saveWindowPlace(*Form3, QLatin1String(kOverviewPlaceKey));
    // the render ends while the windows go; the destructor waits for it
    if (m_render)
        m_render->requestStop();
    // closing the main window ends the program, whatever else is open
    for (QWidget* window : std::initializer_list<QWidget*>{ Formnew, Form3, Form4, Printform, Form7 })
        if (window)
            window->hide();
    event->accept();
}

void TForm1::clearAll()
{
    MosaicJob& job = m_session.job;
    // The source picture and the mosaic both become the blank raster.
    job.sourcePicture.Bitmap().Dib() = m_blankRaster;
    job.mosaicImage = m_blankRaster;
    ddmainimg->rasterChanged();
    ddmainimg->update();
    if (zoomController)
        zoomController->resetView();
    // The state is set before mosaicCleared and refreshMatchError so that both see a cleared view;
    // the overlay is then hidden. Each part is checked, so one not yet built is skipped.
    m_session.state = MosaicState::Source;
    if (cellEditor)
        cellEditor->mosaicCleared();
    if (Formnew)
        Formnew->resetSourcePreview();
    if (Form3)
        Form3->redrawFromMosaic();
    refreshMatchError();
}

void TForm1::sbclsClick()
{
    runGuarded(this, [&] { clearAll(); });
}

void TForm1::btnewClick()
{
    runGuarded(this, [&] {
        // The overview is checked and shown first, then the job is cleared, and only then does the
        // wizard start.
        btoverview->setChecked(true);
        Form3->show();
        if (mosaicImage().Size() > 0 && Form3->isVisible())
            Form3->UpdateOverview();
        clearAll();
        Formnew->startWizard();
    });
}

void TForm1::applyOverviewToggle()
{
    Form3->setVisible(btoverview->isChecked());
    if (mosaicImage().Size() > 0 && Form3->isVisible())
        Form3->UpdateOverview();
}

void TForm1::btoverviewClick()
{
    runGuarded(this, [&] { applyOverviewToggle(); });
}

void TForm1::Overview1Click()
{
    runGuarded(this, [&] {
        btoverview->setChecked(!btoverview->isChecked());
        applyOverviewToggle();
    });
}

void TForm1::openWindow(QWidget* window)
{
    // Opening another window hides the overview; unchecking the button also clears Overview1's
    // mark through the toggled signal.
    btoverview->setChecked(false);
    Form3->hide();
    window->show();
    window->raise();
    window->activateWindow();
}

void TForm1::SpeedButton2Click()
{
    runGuarded(this, [&] { openWindow(Printform); });
}

void TForm1::SpeedButton5Click()
{
    runGuarded(this, [&] { openWindow(Form7); });
}

void TForm1::sbaboutClick()
{
    runGuarded(this, [&] { openWindow(Form4); });
}

void TForm1::btsaveimgClick()
{
    runGuarded(this, [&] { saveImageFromWindow(*this); });
}

void TForm1::sbsavemClick()
{
    runGuarded(this, [&] { saveProjectFromWindow(*this); });
}

void TForm1::sbloadClick()
{
    runGuarded(this, [&] { loadProjectIntoWindow(*this); });
}

void TForm1::Exit1Click()
{
    runGuarded(this, [&] { close(); });
}

void TForm1::stopRendering()
{
    // With no RenderThread running, for example while only the cell editor is drawing, there is
    // nothing to stop.
    if (!m_render)
        return;
    m_render->requestStop();
    // Turned off at once so a second Esc does nothing. setRenderingUi(false) runs when the render
    // ends, in onRenderEnded.
    StopRendering1->setEnabled(false);
    sbstop->setEnabled(false);
    statusBar()->showMessage(tr("Stopping…"));
}

void TForm1::setRenderingUi(bool rendering)
{
    // While a render runs the job, the ImageList and mosaicImage must not
    // change, and nothing may read the half-drawn mosaic as a finished one.
    for (QToolButton* b : { btnew, sbload, sbcls, btsaveimg, SpeedButton2, sbsavem })
        b->setEnabled(!rendering);
    for (QAction* a : { CreateNew1, LoadMosaic1, ClearAll1, SaveImage1, ExportCellList1, ExportWebPage1, Print1,
                        SaveMosaic1, MissingColours1 })
        a->setEnabled(!rendering);
    // an edit drawing its cells locks the commands too, but is not a render
    const bool stoppable = rendering && m_render != nullptr;
    StopRendering1->setEnabled(stoppable);
    sbstop->setEnabled(stoppable);
    refreshMatchError();  // a render starts with a new placement
    // Emitted after the actions are set, so the cell editor and the wizard follow a window that is
    // already locked or unlocked.
    emit renderingChanged(rendering);
}

void TForm1::refreshMatchError()
{
    if (!m_mainOverlay)
        return;  // still being built
    const MosaicJob& job = m_session.job;
    const MosaicSettings& s = job.settings;
    // Shading shows only when Match Error is checked, the job is not a self mosaic, and the state
    // is Placed or Rendered.
    bool shown = MatchError1->isChecked() && !s.selfMosaic;
    // nothing to shade over a cleared view or a size preview
    shown = shown && (m_session.state == MosaicState::Placed || m_session.state == MosaicState::Rendered);
    if (shown)
        m_matchErrorMap = matchErrorMap(s, job.placementGrid);
    // A map with no cells counts as none: the overlays get null, and the legend is hidden with a
    // worst of 0.
    const MatchErrorMap* map = shown && !m_matchErrorMap.cells.isNull() ? &m_matchErrorMap : nullptr;
    m_mainOverlay->setMap(map);
    m_overviewOverlay->setMap(map);
    m_matchErrorLegend->setWorst(map ? map->worst : 0);
    m_matchErrorLegend->setVisible(map != nullptr);
}

// A busy cell editor counts as rendering, so startRender and the guarded commands wait for its
// drawing.
bool TForm1::isRendering() const { return m_render != nullptr || (cellEditor && cellEditor->isBusy()); }

void TForm1::resizeMosaicView(int width, int height)
{
    // the wizard sizes the view for a new grid
    cellEditor->jobReplaced();
    setMosaicViewSize(width, height);
}

void TForm1::repaintMosaicView()
{
    // the wizard draws into the whole mosaic
    ddmainimg->rasterChanged();
    ddmainimg->update();
}

void TForm1::refreshOverview()
{
    if (Form3 && Form3->isVisible())
        Form3->UpdateOverview();
}

void TForm1::startRender()
{
    // Neither a second render nor a render during an edit drawing can start.
    if (isRendering())
        return;
    cellEditor->jobReplaced();
    m_render = new RenderThread(prepareRender(m_session), this);
    // Queued connections run these slots on the UI thread, while the thread only emits.
    connect(m_render, &RenderThread::progressed, this, &TForm1::onRenderProgress, Qt::QueuedConnection);
    connect(m_render, &RenderThread::bandsReady, this, &TForm1::onRenderBands, Qt::QueuedConnection);
    connect(m_render, &RenderThread::messageRequested, this, &TForm1::onRenderMessage, Qt::QueuedConnection);
    connect(m_render, &RenderThread::ended, this, &TForm1::onRenderEnded, Qt::QueuedConnection);
    // State kept from the previous render is reset before the first band can arrive.
    m_renderMessages.clear();
    m_bandError.clear();
    m_overviewPending = false;
    m_nextOverviewAt = 0;
    m_finishedRows = 0;
    statusBar()->clearMessage();
    Form3->beginRender();
    // The commands are turned off before the thread starts, so none can change the job under it.
    setRenderingUi(true);
    m_render->start();
}

void TForm1::onRenderProgress(int percent) { pb2->setValue(percent); }

void TForm1::onRenderBands()
{
    // Bands that arrive after onRenderEnded has released the thread are ignored.
    if (!m_render)
        return;
    for (const BandQueue::Band& band : m_render->takeBands()) {
        // After a failed band, the remaining bands are still taken, so the queue empties, but they
        // are not drawn.
        if (!m_bandError.isEmpty())
            continue;
        try {
            putBand(mosaicImage(), band.pixels, band.firstPixelRow, band.pixelRows, band.pixelColumns);
            ddmainimg->rasterRowsChanged(band.firstPixelRow, band.firstPixelRow + band.pixelRows);
        } catch (const std::exception& ex) {
            // a raster not sized for the job cannot show the rest: the
            // render stops, and this is what is told at its end
            m_bandError = coreText(QString::fromUtf8(ex.what()));
            m_render->requestStop();
            continue;
        }
        // the cells of a row that ended early are shown, but the row is not
        // final for the overview
        if (band.pixelColumns == band.pixels.Width())
            onRenderRowsFinished(band.firstPixelRow, band.pixelRows);
    }
    onRenderRepaint();
}

void TForm1::onRenderRepaint()
{
    // bands come once per row of cells, far more often than a screen
    // shows; one repaint per frame interval is enough
    if (m_repaintPending)
        return;
    m_repaintPending = true;
    QTimer::singleShot(kRepaintIntervalMs, this, [this] {
        m_repaintPending = false;
        ddmainimg->update();
    });
}

void TForm1::onRenderRowsFinished(int firstRow, int count)
{
    // For example, a band at row 40 of 20 rows raises m_finishedRows to at least 60; the max keeps
    // it from going back.
    m_finishedRows = std::max(m_finishedRows, firstRow + count);
    if (!Form3->isVisible())
        return;
    // the rows just drawn are reduced now, while they are in the cache;
    // only the repaint waits
    bool changed = false;
    // feedFinishedRows tells whether the overview changed. An exception caught by runGuarded
    // leaves changed false.
    runGuarded(this, [&] { changed = Form3->feedFinishedRows(m_finishedRows); });
    if (!changed || m_overviewPending)
        return;
    m_overviewPending = true;
    // For example, if the next repaint is due at 1200 ms and the clock reads 1050, the wait is 150
    // ms; a time already passed gives 0.
    const qint64 wait = std::max<qint64>(0, m_nextOverviewAt - m_clock.elapsed());
    QTimer::singleShot(int(wait), this, &TForm1::flushOverview);
}

void TForm1::flushOverview()
{
    if (!m_overviewPending)
        return;
    m_overviewPending = false;
    if (!Form3->isVisible())
        return;
    // The repaint is timed so that the next one is put off by max(200 ms, twice its cost).
    const qint64 start = m_clock.elapsed();
    Form3->ddoverview->update();
    const qint64 cost = m_clock.elapsed() - start;
    m_nextOverviewAt = m_clock.elapsed() + std::max(kOverviewMinGapMs, cost * kOverviewCostFactor);
}

void TForm1::onRenderMessage(const QString& text, const QString& caption)
{
    // shown once the render has ended, so no modal box runs while the
    // render thread still reports
    m_renderMessages.emplace_back(text, caption);
}

void TForm1::onRenderEnded(int how, const QString& error)
{
    const auto end = RenderEnd(how);
    // every band came before the end; none is left behind
    onRenderBands();
    const bool ok = end == RenderEnd::Finished && m_bandError.isEmpty();
    // The thread is waited for and handed to deleteLater. m_render is cleared before
    // setRenderingUi so that isRendering is false and the stop controls go off.
    if (m_render) {
        m_render->wait();
        m_render->deleteLater();
        m_render = nullptr;
    }
    // A repaint of the overview may still be waiting for its interval; the
    // render's end is when it is owed at once, whether or not the last feed
    // below finds rows it has not drawn.
    const bool overviewOwed = m_overviewPending;
    m_overviewPending = false;
    ddmainimg->update();
    if (Form3->isVisible())
        runGuarded(this, [&] {
            // Feeding with the largest int hands the overview every row there is.
            if (Form3->feedFinishedRows(std::numeric_limits<int>::max()) || overviewOwed)
                Form3->ddoverview->update();
        });
    // only a render that drew every cell leaves a mosaic to edit
    if (ok)
        m_session.state = MosaicState::Rendered;
    if (end == RenderEnd::Stopped && m_bandError.isEmpty()) {
        // over the job's panels for a while: the narrow window has no room beside them
        const MosaicSettings& s = m_session.job.settings;
        // For example, 230 finished pixel rows with a cell height of 20 and 50 rows read "11 of 50
        // rows of cells drawn"; a cell height of 0 gives 0.
        statusBar()->showMessage(tr("Rendering stopped: %1 of %2 rows of cells drawn")
                                     .arg(s.cellHeight > 0 ? m_finishedRows / s.cellHeight : 0)
                                     .arg(s.rows),
                                 kStoppedNoteMs);
    } else {
        statusBar()->clearMessage();
    }
    // The commands come back before any message box opens.
    setRenderingUi(false);
    // The messages are moved out and the list is cleared, ready for the next render.
    const auto messages = std::move(m_renderMessages);
    m_renderMessages.clear();
    // A band error is told first, then a failed render, and otherwise every message the render
    // queued, in order.
    if (!m_bandError.isEmpty())
        showMessage(this, m_bandError);
    else if (end == RenderEnd::Failed)
        showMessage(this, coreText(error));
    else
        for (const auto& [text, caption] : messages)
            showMessage(this, coreText(text), coreText(caption));
    // The cell editor reads ok to learn whether the mosaic can now be edited.
    emit renderEnded(ok);
}

}  // namespace tsx
