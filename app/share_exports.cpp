#include "app/share_exports.h"

#include <QFile>
#include <QString>

#include "app/main_window.h"
#include "document/cell_list.h"
#include "document/session.h"
#include "widgets/dialogs.h"

namespace tsx {
namespace {

std::string localPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

bool hasPlacement(const Session& session)
{
    return session.state == MosaicState::Placed || session.state == MosaicState::Rendered;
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

}  // namespace tsx
