#include "app/project_io.h"

#include <new>
#include <vector>

#include <QCoreApplication>
#include <QFile>

#include "document/project_file.h"
#include "app/cell_editor.h"
#include "app/main_window.h"
#include "engine/mosaic_job.h"
#include "raster/byte_io.h"
#include "raster/errors.h"
#include "widgets/dxpaintbox.h"
#include "widgets/dialogs.h"
#include "widgets/recent_files.h"
#include "widgets/translation.h"
#include "document/image_list.h"
#include "document/mosaic_size.h"
#include "document/session.h"

namespace tsx {

namespace {

std::string localPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

QString translated(const char* text) { return QCoreApplication::translate("tsx::ProjectFile", text); }

}  // namespace

void saveProjectFromWindow(TForm1& window)
{
    if (window.isRendering())
        return;
    Session& session = window.session();
    const std::vector<uint8_t> image = buildProjectImage(session.job, session.imageList, session.marks);
    const QString fileName = getSaveFileName(&window, translated(kProjectSaveTitle),
                                             translated(kProjectFilter));
    if (fileName.isEmpty())
        return;
    checkSaveTarget(session, localPath(fileName), QT_TRANSLATE_NOOP("Core", "the project"));
    writeProjectImage(localPath(fileName), image);
    addRecentFile(RecentKind::Project, fileName);
}

void loadProjectIntoWindow(TForm1& window)
{
    if (window.isRendering())
        return;
    const QString fileName = getOpenFileName(&window, translated(kProjectOpenTitle),
                                             translated(kProjectFilter));
    if (fileName.isEmpty())
        return;
    loadProjectFile(window, fileName);
}

void loadProjectFile(TForm1& window, const QString& fileName)
{
    if (window.isRendering())
        return;
    ProjectContents contents = readProjectFile(localPath(fileName));
    addRecentFile(RecentKind::Project, fileName);
    const MosaicSettings& s = contents.settings;
    Session& session = window.session();
    if (s.selfMosaic && s.rows > 0 && s.cols > 0 && session.sourceFileName.empty()) {
        showMessage(&window, translated(kNoSourceForSelfMosaic));
        return;
    }

    MosaicJob& job = session.job;
    CellMarks marks = std::move(contents.marks);
    commitProject(std::move(contents), job, session.imageList);
    // the file's marks belong to the job it brings, whether or not it is drawn
    replaceJob(session);
    session.marks = std::move(marks);
    session.state = MosaicState::Placed;
    // the status bar describes the loaded job even when its mosaic finds no room
    const SizeStatusTexts texts = sizeStatusTexts(job.settings);
    window.setStatusText(0, coreText(texts.cells));
    window.setStatusText(1, coreText(texts.cellSize));
    window.setStatusText(2, coreText(texts.mosaicSize));
    window.setStatusText(3, coreText(session.imageList.statusText()));
    // the old pixels are released before the new ones are taken, so the view
    // follows whatever the raster holds, also when there was no room
    auto fitView = [&] { window.setMosaicViewSize(job.mosaicImage.Width(), job.mosaicImage.Height()); };
    try {
        sizeMosaicForProject(job);
    } catch (const std::bad_alloc&) {
        fitView();
        throw EOutOfResources(formatMessage(msg::kCannotBeMade, "DIB"));
    } catch (...) {
        fitView();
        throw;
    }
    fitView();

    window.refreshOverview();
    // a job saved before any mosaic was made has no cell to draw
    if (job.settings.rows > 0 && job.settings.cols > 0)
        window.startRender();
}

}  // namespace tsx
