// The ImageList step of the creation wizard: folder loads, preview, delete,
// clear and the .iml file. The list box mirrors the session's ImageList line for line.
#include <exception>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QSignalBlocker>

#include "raster/byte_io.h"
#include "widgets/dxpaintbox.h"
#include "tesserix_version.h"
#include "widgets/dialogs.h"
#include "widgets/recent_files.h"
#include "widgets/translation.h"
#include "document/image_list.h"
#include "document/session.h"
#include "document/signature_cache.h"
#include "wizard/wizard_window.h"
#include "wizard/ui_wait.h"

namespace tsx {

namespace {
const char* const kImageListFilter = QT_TRANSLATE_NOOP("tsx::TFormnew", "ImageList File|*.iml");
const char* const kImageListSuffix = "iml";

QString pathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

void TFormnew::writeCountLabels()
{
    const ImageList& list = m_session.imageList;
    setAutoText(lablefcount, coreText(list.countLabel()));
    m_host.setStatusText(3, coreText(list.statusText()));
}

void TFormnew::syncFileList()
{
    const std::vector<std::string>& paths = m_session.imageList.paths();
    bool same = filelist->count() == int(paths.size());
    for (int i = 0; same && i < filelist->count(); ++i)
        same = filelist->item(i)->text() == pathText(paths[size_t(i)]);
    if (same)
        return;
    const QSignalBlocker quiet(filelist);
    filelist->clear();
    for (const std::string& path : paths)
        filelist->addItem(pathText(path));
}

void TFormnew::btloadcell2Click()
{
    runGuarded(this, [&] {
        if (m_rendering)
            return;
        const std::string samplePath
            = findSampleFolder(pathBytes(QCoreApplication::applicationDirPath()), kSampleFolderFromBin);
        const QString prompt = coreText(pathText(sampleFolderPromptFor(samplePath)));
        const QString samples = pathText(samplePath);
        const QString folder
            = getExistingDirectory(this, prompt, QDir(samples).exists() ? samples : QDir::homePath());
        if (folder.isEmpty()) {
            writeCountLabels();
            return;
        }
        loadFolder(folder);
    });
}

void TFormnew::loadFolder(const QString& folder)
{
    const std::string folderPath = pathBytes(folder);
    loadCellPictures([&](ImageList& list, const FolderLoadOptions& options) { list.loadFolder(folderPath, options); });
}

void TFormnew::addCellPictures(const QStringList& paths)
{
    runGuarded(this, [&] {
        if (m_rendering)
            return;
        // in the order given: each folder as Load Cell Images loads one, the
        // pictures between folders as one load of their own
        std::vector<std::string> pictures;
        auto addPictures = [&] {
            if (!pictures.empty())
                loadCellPictures([&](ImageList& list, const FolderLoadOptions& options) {
                    list.loadFiles(pictures, options);
                });
            pictures.clear();
        };
        for (const QString& path : paths) {
            if (QFileInfo(path).isDir()) {
                addPictures();
                loadFolder(path);
            } else {
                pictures.push_back(pathBytes(path));
            }
        }
        addPictures();
    });
}

void TFormnew::loadCellPictures(const std::function<void(ImageList&, const FolderLoadOptions&)>& load)
{
    // Decoding runs on worker threads into a list of our own; the entries
    // join the ImageList here on the UI thread, all of them that were
    // committed, also when the load was cancelled or stopped at a bad file.
    std::vector<uint8_t> loadedSignatures;
    ImageList loaded(loadedSignatures);
    UiTask task;

    QProgressDialog progress(tr("Loading pictures..."), tr("Cancel"), 0, 0, this);
    progress.setObjectName(QStringLiteral("folderProgress"));
    progress.setWindowTitle(tr("Load Cell Images"));
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::ApplicationModal);
    connect(&progress, &QProgressDialog::canceled, &task, &UiTask::requestStop);
    connect(&task, &UiTask::progressed, &progress, [&progress](qint64 done, qint64 total) {
        progress.setMaximum(int(total));
        progress.setValue(int(done));
        progress.setLabelText(tr("Loading pictures %1 / %2").arg(done).arg(total));
    });
    // shown at once: while it is up, no window can start another change of
    // the ImageList (or a render) under the load
    progress.show();

    // the cell size is chosen by now: the pictures decoded here are kept at
    // it, within the render's cache memory, so the render need not decode them
    PictureLoader loader(m_session, true, RenderOptions{}.cacheBytes);
    FolderLoadOptions& options = loader.options;
    UiTask::Control& control = task.control();
    options.cancel = &control.stopFlag();
    options.recursive = cbsubfolders->isChecked();
    options.progress = [&control](size_t done, size_t total) { control.progress(qint64(done), qint64(total)); };

    std::exception_ptr failure;
    try {
        runWhileUiWaits(task, [&](UiTask::Control&) { load(loaded, options); }, WaitInput::Allowed);
    } catch (...) {
        failure = std::current_exception();
    }
    progress.close();

    ImageList& list = m_session.imageList;
    for (size_t i = 0; i < loaded.count(); ++i) {
        list.append(loaded.paths()[i], signatureAt(loadedSignatures, i));
        filelist->addItem(pathText(loaded.paths()[i]));
    }
    // written also when a bad file stopped the load, so they never show a
    // count other than the list's
    writeCountLabels();
    if (failure)
        std::rethrow_exception(failure);
}

void TFormnew::filelistClick()
{
    runGuarded(this, [&] {
        const int row = filelist->currentRow();
        if (row < 0)
            return;
        const std::string& path = m_session.imageList.path(row);
        // the step's own scratch picture: the render loads into the job's
        LoadPicture(path, m_previewPicture);
        ddprev2->DIB().AssignFrom(m_previewPicture.Graphic());
        ddprev2->update();
        filelist->setToolTip(pathText(path));
    });
}

void TFormnew::deleteSelectedEntry()
{
    if (m_rendering)
        return;
    const int k = filelist->currentRow();
    if (k < 0 || filelist->count() == 0 || !filelist->item(k)->isSelected())
        return;
    const long long next = m_session.imageList.remove(k);
    {
        const QSignalBlocker quiet(filelist);
        delete filelist->takeItem(k);
        if (next >= 0)
            filelist->setCurrentRow(int(next));
    }
    if (next >= 0)
        filelistClick();
    writeCountLabels();
}

void TFormnew::btclearClick()
{
    runGuarded(this, [&] {
        if (m_rendering)
            return;
        m_session.imageList.clear();
        // their memory goes with the list; a picture loaded again is kept again
        m_session.keptCells.clear();
        {
            const QSignalBlocker quiet(filelist);
            filelist->clear();
        }
        writeCountLabels();
        ddprev2->DIB().MakeEmpty();
        ddprev2->update();
    });
}

void TFormnew::Button4Click()
{
    runGuarded(this, [&] {
        const std::vector<uint8_t> bytes = m_session.imageList.toImlBytes();
        const QString fileName = getSaveFileName(this, tr("Save ImageList"),
                                                 tr(kImageListFilter), QLatin1String(kImageListSuffix));
        if (fileName.isEmpty())
            return;
        checkSaveTarget(m_session, pathBytes(fileName), QT_TRANSLATE_NOOP("Core", "the ImageList"));
        writeWholeFile(pathBytes(fileName), bytes);
        addRecentFile(RecentKind::ImageList, fileName);
    });
}

void TFormnew::Button3Click()
{
    runGuarded(this, [&] {
        if (m_rendering)
            return;
        const QString fileName
            = getOpenFileName(this, tr("Load ImageList"), tr(kImageListFilter));
        if (!fileName.isEmpty()) {
            m_session.imageList.loadIml(pathBytes(fileName));
            syncFileList();
            addRecentFile(RecentKind::ImageList, fileName);
        }
        writeCountLabels();
    });
}

void TFormnew::openImageListFile(const QString& fileName)
{
    runGuarded(this, [&] {
        if (m_rendering)
            return;
        m_session.imageList.loadIml(pathBytes(fileName));
        syncFileList();
        addRecentFile(RecentKind::ImageList, fileName);
        writeCountLabels();
    });
}

}  // namespace tsx
