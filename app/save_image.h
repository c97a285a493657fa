// Saving the mosaic from the main window: the file dialog, whose filter or
// typed extension picks BMP, PNG, JPEG or TIFF, a small options dialog for
// JPEG and TIFF, and the write itself, on a thread of its own for a large
// mosaic so the window stays responsive while the progress bar moves.
#pragma once

#include <string>

#include <QDialog>
#include <QObject>

#include "imageio/row_writer.h"
#include "raster/dib.h"
#include "widgets/ui_task.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace tsx {

class TForm1;

inline constexpr const char* kSaveImageTitle = QT_TRANSLATE_NOOP("tsx::SaveImage", "Save Image");
inline constexpr const char* kSaveImageFilter = QT_TRANSLATE_NOOP(
    "tsx::SaveImage", "24-bit Bitmap|*.bmp;*.dib|PNG Image|*.png|JPEG Image|*.jpg;*.jpeg|TIFF Image|*.tif;*.tiff");
/// Mosaics of at least this many bytes are written in the background.
inline constexpr int64_t kBackgroundSaveBytes = int64_t(16) << 20;

/// The choices of a JPEG or TIFF file; starts at quality 92 with colour at
/// full resolution, and at the given resolution without compression.
class SaveImageOptionsDialog : public QDialog {
    Q_OBJECT
public:
    SaveImageOptionsDialog(QWidget* parent, ImageFileKind kind, int dpi);
    ImageWriteOptions options() const;

    QSpinBox* quality = nullptr;
    QCheckBox* subsampled = nullptr;
    QSpinBox* dpi = nullptr;
    QComboBox* compression = nullptr;

private:
    ImageFileKind m_kind;
};

/// One background save at a time. Dropping it stops the write, which then
/// removes its temporary file.
///
/// The saver shares the mosaic's pixels with the window and lets go of them
/// on the UI thread once the write's thread has ended (the task lets go of
/// its work there): the window's raster, written meanwhile, sees them shared
/// and copies them first, and that look at the sharing never races the
/// save's letting go.
class ImageSaver : public QObject {
    Q_OBJECT
public:
    explicit ImageSaver(QObject* parent);
    bool busy() const { return m_task.busy(); }
    void start(TDIB mosaic, std::string fileName, ImageWriteOptions options);
    /// Lets a running save finish its file (the program is ending).
    void waitUntilWritten() { m_task.wait(); }

signals:
    void progressed(int percent);
    void ended(bool ok, const QString& error);

private:
    UiTask m_task;
};

/// Save Image: asks for the file and the options, then writes the mosaic.
void saveImageFromWindow(TForm1& window);

}  // namespace tsx
