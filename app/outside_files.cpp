/*
 * Sends files that arrive from outside the program's dialogs to the loaders those dialogs use.
 * outsideFileKind sorts a name by its extension. openFromOutside hands the file either to project
 * loading or to a newly opened wizard. acceptFileDrops installs one FileDropFilter on each of
 * three widgets, and each filter has its own rule for which dropped files it takes and what it
 * does with them. Both paths first ask the main window's isRendering, so no file is taken while a
 * render runs.
 */
#include "app/outside_files.h"

#include <functional>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "app/main_window.h"
#include "app/project_io.h"
#include "widgets/dialogs.h"
#include "wizard/wizard_window.h"

namespace tsx {

namespace {

// The local files of a drag; empty when any of it is not a local file, so a
// drag that mixes in a web address is refused whole.
QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    // A null payload or one without URLs gives an empty list, which acceptable() treats as a
    // refusal.
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

// Watches one widget for drags of local files. accepts() says whether the
// files may be dropped now; it is asked again at the drop, as a render may
// have started while the drag hovered.
class FileDropFilter : public QObject {
public:
    using Accepts = std::function<bool(const QStringList&)>;
    using Drop = std::function<void(const QStringList&)>;

    // The filter is parented to its target, so it lives as long as the widget it watches; the
    // constructor also turns on drops for that widget.
    FileDropFilter(QWidget* target, TForm1& window, Accepts accepts, Drop drop)
        : QObject(target)
        , m_window(window)
        , m_accepts(std::move(accepts))
        , m_drop(std::move(drop))
    {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            // Returning true keeps the widget's own drag handling out.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (acceptable(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = localFiles(drop->mimeData());
            // A refused drop still returns true, so the target widget never receives it.
            if (!acceptable(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            m_drop(files);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    bool acceptable(const QMimeData* data) const
    {
        const QStringList files = localFiles(data);
        // The checks run in this order: empty list, then rendering, then the per-target rule. The
        // rule therefore only ever sees a non-empty list of local files.
        return !files.isEmpty() && !m_window.isRendering() && m_accepts(files);
    }

    TForm1& m_window;
    Accepts m_accepts;
    Drop m_drop;
};

bool isFolder(const QString& path) { return QFileInfo(path).isDir(); }

// A folder is never a picture. A folder named "Summer" has no suffix, so outsideFileKind alone
// would call it Picture.
bool isPictureFile(const QString& path) { return !isFolder(path) && outsideFileKind(path) == OutsideFileKind::Picture; }

}  // namespace

OutsideFileKind outsideFileKind(const QString& fileName)
{
    // suffix() takes the text after the last dot and lowers it, so "A.TSX" and "a.tsx" are both
    // projects. A name with no dot has an empty suffix and falls through to Picture.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("tsx"))
        return OutsideFileKind::Project;
    if (suffix == QLatin1String("iml"))
        return OutsideFileKind::ImageList;
    return OutsideFileKind::Picture;
}

void openFromOutside(TForm1& window, const QString& fileName)
{
    // While a render runs, the name is dropped and not queued.
    if (window.isRendering())
        return;
    switch (outsideFileKind(fileName)) {
    case OutsideFileKind::Project:
        runGuarded(&window, [&] { loadProjectFile(window, fileName); });
        break;
    case OutsideFileKind::ImageList:
        // btnewClick opens the wizard first, so the Formnew call that follows acts on the wizard
        // it opened.
        window.btnewClick();
        window.Formnew->openImageListFile(fileName);
        break;
    case OutsideFileKind::Picture:
        window.btnewClick();
        window.Formnew->openSourcePicture(fileName);
        break;
    }
}

void acceptFileDrops(TForm1& window)
{
    new FileDropFilter(
        &window, window,
        [](const QStringList& files) {
            // The main window takes exactly one file that is not a folder and has a project
            // suffix.
            return files.size() == 1 && !isFolder(files[0]) && outsideFileKind(files[0]) == OutsideFileKind::Project;
        },
        [&window](const QStringList& files) { runGuarded(&window, [&] { loadProjectFile(window, files[0]); }); });

    // The wizard is read once here, so both filters below are attached to the wizard that exists
    // at this call.
    TFormnew* wizard = window.Formnew;
    new FileDropFilter(
        wizard->plload, window,
        [](const QStringList& files) { return files.size() == 1 && isPictureFile(files[0]); },
        [wizard](const QStringList& files) { wizard->openSourcePicture(files[0]); });

    new FileDropFilter(
        wizard->pliml, window,
        [](const QStringList& files) {
            // The third step takes any number of folders and pictures. A single project or
            // ImageList file in the drag refuses the whole drop. An empty list never gets here,
            // because acceptable() stops it first.
            for (const QString& file : files)
                if (!isFolder(file) && !isPictureFile(file))
                    return false;
            return true;
        },
        [wizard](const QStringList& files) { wizard->addCellPictures(files); });
}

}  // namespace tsx
