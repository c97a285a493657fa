/*
 * Exports a mosaic for sharing in two ways. exportCellListFromWindow writes the placed cells as a
 * CSV file on the UI thread. exportWebPageFromWindow asks through WebPageDialog for a folder and a
 * naming choice. It then hands the rendered pixels and the cell records to the window's single
 * WebPageExporter, which writes the image pyramid in row batches and then the photos on a UiTask.
 * Both phases report on one per-mille scale, shown in a non-modal QProgressDialog that exporterOf
 * builds once. Its Stop button is rewired so the dialog stays until the export has really ended.
 */
#include "app/share_exports.h"

#include <algorithm>
#include <atomic>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QString>

#include "app/main_window.h"
#include "document/session.h"
#include "tesserix_version.h"
#include "widgets/dialogs.h"

namespace tsx {
namespace {

std::string localPath(const QString& fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

bool hasPlacement(const Session& session)
{
    // Placed and Rendered both give cell positions, which is all the cell list needs; the web page
    // needs Rendered.
    return session.state == MosaicState::Placed || session.state == MosaicState::Rendered;
}

// The pyramid's share of the progress, in per mille; the photos have the rest.
constexpr int kPyramidShare = 800;
// Rows handed to the pyramid between two looks at the stop flag.
constexpr int kRowsAtATime = 256;

std::string& viewerOverride()
{
    // A function-local static gives one folder for the whole program, built on first use; empty
    // means no override.
    static std::string folder;
    return folder;
}

}  // namespace

void exportCellListFromWindow(TForm1& window)
{
    if (window.isRendering())
        return;
    Session& session = window.session();
    if (!hasPlacement(session)) {
        showMessage(&window, QObject::tr(kNothingToExport));
        return;
    }
    const QString fileName = getSaveFileName(&window, QObject::tr(kCellListTitle), QObject::tr(kCellListFilter),
                                             QStringLiteral("csv"));
    if (fileName.isEmpty())
        return;
    checkSaveTarget(session, localPath(fileName), QT_TRANSLATE_NOOP("Core", "the cell list"));
    saveCellList(localPath(fileName),
        cellRecords(session.job, session.imageList.paths(), session.sourceFileName, session.marks));
}

WebPageDialog::WebPageDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WebPageOptions"));
    setWindowTitle(tr(kWebPageTitle));
    auto* form = new QFormLayout(this);

    folder = new QLineEdit(this);
    folder->setObjectName(QStringLiteral("folder"));
    folder->setAccessibleName(tr("Folder"));
    folder->setMinimumWidth(320);
    browse = new QPushButton(tr("&Browse…"), this);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setAccessibleName(tr("Browse"));
    auto* row = new QHBoxLayout;
    row->addWidget(folder, 1);
    row->addWidget(browse);
    auto* folderLabel = new QLabel(tr("&Folder:"), this);
    folderLabel->setBuddy(folder);
    form->addRow(folderLabel, row);

    pictureNames = new QComboBox(this);
    pictureNames->setObjectName(QStringLiteral("pictureNames"));
    pictureNames->setAccessibleName(tr("Picture Names"));
    // in the order of WebNames
    pictureNames->addItems({ tr("None"), tr("File Name"), tr("Full Path") });
    // Relies on WebNames counting from 0 in the order of the items, so File selects File Name.
    pictureNames->setCurrentIndex(int(WebNames::File));
    form->addRow(tr("&Picture Names:"), pictureNames);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok = buttons->button(QDialogButtonBox::Ok);
    ok->setAccessibleName(tr("OK"));
    // OK starts disabled and, through the textChanged connection below, is enabled only while the
    // folder has non-blank text; for example, "  " keeps it off.
    ok->setEnabled(false);
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    connect(folder, &QLineEdit::textChanged, this,
        [this](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(browse, &QPushButton::clicked, this, [this] {
        // The browser starts at the folder typed so far; a cancelled browse leaves the text
        // unchanged.
        const QString chosen = getExistingDirectory(this, tr("Folder of the web page"), folder->text());
        if (!chosen.isEmpty())
            folder->setText(chosen);
    });
}

QString WebPageDialog::folderName() const
{
    // Trimmed to match the check that enables OK; exportWebPageFromWindow still rejects an empty
    // result.
    return folder->text().trimmed();
}

WebNames WebPageDialog::names() const
{
    // The clamp maps -1 (no current item) to None and any index past Path to Path.
    return WebNames(std::clamp(pictureNames->currentIndex(), int(WebNames::None), int(WebNames::Path)));
}

WebPageExporter::WebPageExporter(QObject* parent)
    : QObject(parent)
{
    // done is already per mille, since every progress call of this export passes 1000 as the
    // total, so the total is dropped.
    connect(&m_task, &UiTask::progressed, this, [this](qint64 done, qint64) { emit progressed(int(done)); });
    connect(&m_task, &UiTask::ended, this, [this](UiTask::End end, const QString& error) {
        // a stop asked for after the rename came too late: the page is there
        if (m_committed)
            emit ended(End::Written, {});
        else
            emit ended(end == UiTask::End::Failed ? End::Failed : End::Stopped, error);
    });
}

void WebPageExporter::start(
    TDIB mosaic, std::vector<CellRecord> cells, std::string folder, WebPageOptions options)
{
    // Reset for each export, since one exporter serves every export of the window.
    m_committed = false;
    UiTask::Control& told = m_task.control();
    // The stop flag and the photo progress are the task's own and replace whatever the caller put
    // in options.
    options.stop = &told.stopFlag();
    options.photoProgress = [&told](size_t done, size_t total) {
        // The photos fill the last 200 per mille: with kPyramidShare at 800, 5 of 10 photos give
        // 800 + 5 * 200 / 10 = 900. max(total, 1) avoids dividing by zero when there are no
        // photos.
        told.progress(
            kPyramidShare + qint64(done) * (1000 - kPyramidShare) / qint64(std::max<size_t>(total, 1)), 1000);
    };
    m_task.start([this, mosaic = std::move(mosaic), cells = std::move(cells), folder = std::move(folder),
                     options = std::move(options)](UiTask::Control& control) {
        TDIB converted;
        // converted is the storage in24Bits may fill, so it is declared first and lives as long as
        // raster.
        const TDIB* raster = &in24Bits(mosaic, converted);
        const int width = raster->Width(), height = raster->Height();
        try {
            WebPageWriter writer(folder, width, height, options);
            // Rows go in batches of kRowsAtATime so a stop is seen between batches; for example, a
            // height of 600 gives batches of 256, 256 and 88.
            for (int y = 0; y < height; y += kRowsAtATime) {
                if (control.stopRequested())
                    return; // the writer removes what it made
                const int rows = std::min(kRowsAtATime, height - y);
                // The stride is minus WidthBytes, so the writer steps from ScanLine(y) to the next
                // row by going back in memory, as the rows of a bottom-up DIB lie.
                writer.writeRows(raster->ScanLine(y), -ptrdiff_t(raster->WidthBytes()), rows);
                // The pyramid maps y + rows out of height onto 0..800; for example, 256 of 600
                // rows gives 341. A height of 0 skips the loop, so this never divides by zero.
                control.progress(qint64(y + rows) * kPyramidShare / height, 1000);
            }
            writer.commit(cells);
        } catch (const WebPageStopped&) {
            return;
        }
        // Reached only after commit returned, so m_committed means the page is in place; the ended
        // handler then reports Written even if a stop was asked.
        control.post([this] { m_committed = true; });
    });
}

std::string webViewerFolder()
{
    // A folder set through setWebViewerFolder wins over the search beside the program.
    if (!viewerOverride().empty())
        return viewerOverride();
    return findWebViewer(localPath(QCoreApplication::applicationDirPath()), kWebFolderFromBin);
}

void setWebViewerFolder(std::string folder)
{
    viewerOverride() = std::move(folder);
}

namespace {

WebPageExporter& exporterOf(TForm1& window)
{
    // One exporter per window, found by type among direct children, as with the image saver.
    if (auto* exporter = window.findChild<WebPageExporter*>(QString(), Qt::FindDirectChildrenOnly))
        return *exporter;
    // the exporter hears its own thread, so nothing told waits for a window
    // that has gone
    auto* exporter = new WebPageExporter(&window);
    auto* progress = new QProgressDialog(&window);
    progress->setObjectName(QStringLiteral("WebPageProgress"));
    progress->setWindowTitle(QObject::tr(kWebPageTitle));
    progress->setLabelText(QObject::tr("Writing the web page…"));
    auto* stop = new QPushButton(QObject::tr("&Stop"), progress);
    stop->setObjectName(QStringLiteral("stop"));
    stop->setAccessibleName(QObject::tr("Stop"));
    progress->setCancelButton(stop);
    progress->setAccessibleName(QObject::tr("Web Page Progress"));
    // The range 0..1000 takes the exporter's per-mille progress as it is.
    progress->setRange(0, 1000);
    progress->setMinimumDuration(0);
    // With auto close and reset off, the dialog keeps its value until the ended handler hides it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // not modal: a modal one would run the event loop inside every setValue,
    // and the export reads only its own copies of the pixels and the cells
    progress->setWindowModality(Qt::NonModal);
    progress->reset();
    // Kept hidden until exportWebPageFromWindow shows it for an export.
    progress->hide();
    // the window stays, saying so, until the export has let go of its folder
    // (made by name inside Qt, so taken apart by name)
    QObject::disconnect(progress, SIGNAL(canceled()), progress, SLOT(cancel()));
    // Stop is disabled so it is asked for once, and the dialog stays open until ended arrives.
    QObject::connect(progress, &QProgressDialog::canceled, exporter, [exporter, progress, stop] {
        exporter->stop();
        stop->setEnabled(false);
        progress->setLabelText(QObject::tr("Stopping…"));
    });
    QObject::connect(exporter, &WebPageExporter::progressed, progress, &QProgressDialog::setValue);
    QObject::connect(exporter, &WebPageExporter::ended, progress,
        [&window, progress](WebPageExporter::End end, const QString& error) {
            progress->hide();
            window.ExportWebPage1->setEnabled(!window.isRendering());
            // The folder comes from the dialog's property, set for each export, so the message
            // names this export's folder.
            const QString folder = progress->property("folder").toString();
            if (end == WebPageExporter::End::Written)
                window.statusBar()->showMessage(
                    QObject::tr("The web page was written to %1.").arg(folder), 15000);
            else if (end == WebPageExporter::End::Stopped)
                window.statusBar()->showMessage(
                    QObject::tr("The web page was stopped; nothing of it was kept."), 15000);
            else
                showMessage(&window, error);
        });
    return *exporter;
}

}  // namespace

void exportWebPageFromWindow(TForm1& window)
{
    // On the first call exporterOf creates the exporter and its hidden progress dialog.
    if (window.isRendering() || exporterOf(window).busy())
        return;
    Session& session = window.session();
    // the page shows the pixels: a placement not drawn to its last cell has none to show
    if (session.state != MosaicState::Rendered) {
        showMessage(&window, QObject::tr(kNoFinishedMosaic));
        return;
    }
    WebPageDialog dialog(&window);
    // Cancel, or a folder of blanks only, ends the export here.
    if (!dialogService().runDialog(dialog) || dialog.folderName().isEmpty())
        return;
    const std::string folder = localPath(dialog.folderName());
    WebPageOptions options;
    options.names = dialog.names();
    options.viewerFolder = webViewerFolder();
    checkWebPageTarget(folder, options);

    WebPageExporter& exporter = exporterOf(window);
    // The dialog made by exporterOf is found by its object name. Its label, value and Stop button
    // are reset, since a previous export may have left them at Stopping.
    auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("WebPageProgress"));
    progress->setLabelText(QObject::tr("Writing the web page…"));
    progress->setProperty("folder", dialog.folderName());
    progress->setValue(0);
    progress->findChild<QPushButton*>(QStringLiteral("stop"))->setEnabled(true);
    progress->show();
    // Stays disabled until the ended handler in exporterOf turns it back on.
    window.ExportWebPage1->setEnabled(false);
    // shares the pixels: a later change to the window's raster copies them first
    exporter.start(session.job.mosaicImage,
        cellRecords(session.job, session.imageList.paths(), session.sourceFileName, session.marks), folder,
        std::move(options));
}

}  // namespace tsx
