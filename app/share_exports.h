// The main window's exports for sharing a mosaic: the list of its cells and
// the zoomable web page.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QtGlobal>
#include <QObject>

#include "document/cell_list.h"
#include "document/web_page.h"
#include "raster/dib.h"
#include "widgets/ui_task.h"

class QComboBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;

namespace tsx {

class TForm1;

inline constexpr const char* kCellListTitle = QT_TRANSLATE_NOOP("QObject", "Export Cell List");
inline constexpr const char* kCellListFilter = QT_TRANSLATE_NOOP("QObject", "Comma-Separated Values|*.csv");
inline constexpr const char* kNothingToExport = QT_TRANSLATE_NOOP("QObject", "There is no placed mosaic to export yet.");
inline constexpr const char* kWebPageTitle = QT_TRANSLATE_NOOP("QObject", "Export Web Page");
inline constexpr const char* kNoFinishedMosaic = QT_TRANSLATE_NOOP("QObject", "There is no finished mosaic to export yet.");

/// Asks for a file and writes the list of the placed mosaic's cells to it.
void exportCellListFromWindow(TForm1& window);

/// The choices of a web page: the folder it goes into and what it tells of
/// each picture (the file name unless chosen otherwise).
class WebPageDialog : public QDialog {
    Q_OBJECT
public:
    explicit WebPageDialog(QWidget* parent);
    QString folderName() const;
    WebNames names() const;

    QLineEdit* folder = nullptr;
    QPushButton* browse = nullptr;
    QComboBox* pictureNames = nullptr;
    QPushButton* ok = nullptr;
};

/// One web page export at a time, on a thread of its own. Dropping the
/// exporter stops the export, which then removes what it had written.
///
/// The exporter shares the mosaic's pixels with the window and lets go of
/// them on the UI thread once its thread has ended, as the image saver does.
class WebPageExporter : public QObject {
    Q_OBJECT
public:
    enum class End { Written, Stopped, Failed };
    Q_ENUM(End)

    explicit WebPageExporter(QObject* parent);
    bool busy() const { return m_task.busy(); }
    /// Writes the page of mosaic and cells into folder; options.stop and
    /// options.photoProgress are the exporter's own.
    void start(TDIB mosaic, std::vector<CellRecord> cells, std::string folder, WebPageOptions options);
    /// Asks the export to stop; it ends Stopped unless the page was already in place.
    void stop() { m_task.requestStop(); }
    void waitUntilWritten() { m_task.wait(); }

signals:
    /// Per mille of the work: the pyramid, then the photos.
    void progressed(int permille);
    /// Written only when the page is in place; a stopped or failed export
    /// left nothing of its own behind.
    void ended(tsx::WebPageExporter::End end, const QString& error);

private:
    UiTask m_task;
    bool m_committed = false;
};

/// Where the page's viewer is taken from: beside the program, else where an
/// installation keeps it. A program that stands elsewhere (a test) names it.
std::string webViewerFolder();
void setWebViewerFolder(std::string folder);

/// Export Web Page: asks for the folder and the names, then writes the page
/// in the background with a progress window whose Stop ends it.
void exportWebPageFromWindow(TForm1& window);

}  // namespace tsx
