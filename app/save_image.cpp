/*
 * Saves the mosaic to a file chosen by the user. saveImageFromWindow asks for the name, refuses an
 * extension it cannot write, asks for JPEG or TIFF options, and checks the target and the free
 * space. A mosaic under kBackgroundSaveBytes (16 MiB) is written at once on the UI thread. A
 * larger one goes to the window's single ImageSaver, which runs writeImageFile on a UiTask and
 * relays its progress and end as signals. saverOf creates that saver on first use and wires it to
 * the progress bar and the two save controls, which stay disabled while a save runs.
 */
#include "app/save_image.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QProgressBar>
#include <QSpinBox>
#include <QPushButton>
#include <QToolButton>

#include "document/print_layout.h"
#include "raster/output_checks.h"
#include "app/main_window.h"
#include "app/print_window.h"
#include "engine/mosaic_job.h"
#include "widgets/dialogs.h"
#include "widgets/translation.h"
#include "document/session.h"

namespace tsx {

SaveImageOptionsDialog::SaveImageOptionsDialog(QWidget* parent, ImageFileKind kind, int dpiValue)
    : QDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("SaveImageOptions"));
    auto* form = new QFormLayout(this);
    // Only the widgets of the chosen kind are created; the others stay null, and options() relies
    // on that to know which fields to fill.
    if (kind == ImageFileKind::Jpeg) {
        setWindowTitle(tr("JPEG Options"));
        quality = new QSpinBox(this);
        quality->setObjectName(QStringLiteral("quality"));
        quality->setAccessibleName(tr("Quality"));
        quality->setRange(1, 100);
        // Starts at the ImageWriteOptions default, so the dialog and a write without it agree.
        quality->setValue(ImageWriteOptions{}.jpegQuality);
        form->addRow(tr("&Quality:"), quality);
        subsampled = new QCheckBox(tr("&Smaller File, Colour at Half Resolution"), this);
        subsampled->setObjectName(QStringLiteral("subsampled"));
        subsampled->setAccessibleName(tr("Colour at Half Resolution"));
        form->addRow(subsampled);
    } else {
        setWindowTitle(tr("TIFF Options"));
        dpi = new QSpinBox(this);
        dpi->setObjectName(QStringLiteral("dpi"));
        dpi->setAccessibleName(tr("Resolution"));
        dpi->setRange(kMinImageDpi, kMaxImageDpi);
        dpi->setSuffix(tr(" dpi"));
        dpi->setValue(dpiValue);
        form->addRow(tr("&Resolution:"), dpi);
        compression = new QComboBox(this);
        compression->setObjectName(QStringLiteral("compression"));
        compression->setAccessibleName(tr("Compression"));
        // The item order must match the kinds table in options().
        compression->addItems({ tr("None"), tr("Deflate"), tr("LZW") });
        form->addRow(tr("&Compression:"), compression);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

ImageWriteOptions SaveImageOptionsDialog::options() const
{
    // Fields of the kind not shown keep the ImageWriteOptions defaults.
    ImageWriteOptions o;
    o.kind = m_kind;
    if (quality)
        o.jpegQuality = quality->value();
    if (subsampled)
        o.jpegSubsampled = subsampled->isChecked();
    if (dpi)
        o.dpi = dpi->value();
    if (compression) {
        static constexpr TiffCompression kinds[] = { TiffCompression::None, TiffCompression::Deflate,
                                                     TiffCompression::Lzw };
        // The clamp keeps the table index in 0..2 whatever currentIndex returns; with no current
        // item it is -1, which gives None.
        o.tiffCompression = kinds[std::clamp(compression->currentIndex(), 0, 2)];
    }
    return o;
}

ImageSaver::ImageSaver(QObject* parent) : QObject(parent)
{
    // Only the first argument of progressed is taken; start reports it out of 100, so it is
    // already a percentage.
    connect(&m_task, &UiTask::progressed, this, [this](qint64 percent) { emit progressed(int(percent)); });
    connect(&m_task, &UiTask::ended, this, [this](UiTask::End end, const QString& error) {
        // a stop comes only from dropping the saver, which hears nothing more
        emit ended(end == UiTask::End::Finished, error);
    });
}

void ImageSaver::start(TDIB mosaic, std::string fileName, ImageWriteOptions options)
{
    // The task owns the mosaic, the name and the options, so the caller may change its own values
    // once start returns.
    m_task.start(
        [mosaic = std::move(mosaic), fileName = std::move(fileName), options](UiTask::Control& control) {
            writeImageFile(mosaic, fileName, options, [&control](int percent) {
                control.progress(percent, 100);
                // The callback's result tells writeImageFile whether to go on: false once a stop
                // is requested, which is how dropping the saver ends the write.
                return !control.stopRequested();
            });
        });
}

namespace {

ImageSaver& saverOf(TForm1& window)
{
    // One saver per window: later calls find the first one by type among direct children, so
    // busy() covers every save from this window.
    if (auto* saver = window.findChild<ImageSaver*>(QString(), Qt::FindDirectChildrenOnly))
        return *saver;
    // The saver itself receives what its thread tells, so nothing told is
    // left waiting for a window that has gone: the thread ends before the saver.
    auto* saver = new ImageSaver(&window);
    // The connections use the saver as their context, so they go away together with the saver.
    QObject::connect(saver, &ImageSaver::progressed, saver, [&window](int percent) { window.pb2->setValue(percent); });
    QObject::connect(saver, &ImageSaver::ended, saver, [&window](bool ok, const QString& error) {
        window.pb2->setValue(0);
        // Saving is off during a render, so the controls come back only if no render started
        // meanwhile.
        window.btsaveimg->setEnabled(!window.isRendering());
        window.SaveImage1->setEnabled(!window.isRendering());
        // A failed save with no error text shows nothing.
        if (!ok && !error.isEmpty())
            showMessage(&window, error);
    });
    return *saver;
}

}  // namespace

void saveImageFromWindow(TForm1& window)
{
    // Calling saverOf here already creates the saver on the first save.
    if (window.isRendering() || saverOf(window).busy())
        return;
    FileRequest request;
    request.kind = FileRequest::Kind::Save;
    request.title = QCoreApplication::translate("tsx::SaveImage", kSaveImageTitle);
    request.filters = toQtFilters(QCoreApplication::translate("tsx::SaveImage", kSaveImageFilter));
    request.defaultSuffix = QStringLiteral("bmp");
    request.suffixFollowsFilter = true;
    const QString chosen = askFileName(&window, request);
    if (chosen.isEmpty())
        return;
    const std::string fileName = QFile::encodeName(chosen).toStdString();

    // a name without an extension is written as a bitmap, as it always was;
    // one that promises a kind we do not write is refused before anything
    const std::string kindProblem = imageKindProblem(fileName);
    if (!kindProblem.empty()) {
        showMessage(&window, coreText(kindProblem));
        return;
    }
    checkSaveTarget(window.session(), fileName, QT_TRANSLATE_NOOP("Core", "the mosaic"));
    ImageWriteOptions options;
    options.kind = imageFileKindFor(fileName).value_or(ImageFileKind::Bmp);
    if (options.kind == ImageFileKind::Jpeg || options.kind == ImageFileKind::Tiff) {
        const int dpi = window.session().imageDpi;
        SaveImageOptionsDialog dialog(&window, options.kind, dpi);
        // Cancelling the options dialog cancels the whole save.
        if (!dialogService().runDialog(dialog))
            return;
        options = dialog.options();
    }

    // shares the pixels: a later change to the window's raster copies them
    // first (see ImageSaver)
    TDIB mosaic = window.session().job.mosaicImage;
    // The free-space check runs only when a file size can be estimated for these options.
    if (const std::optional<uint64_t> bytes = imageFileBytes(options, mosaic.Width(), mosaic.Height()))
        checkFreeSpace(fileName, *bytes);
    // A small mosaic is written here without a progress bar, blocking the window until the file is
    // done; the limit check below applies only to the background save.
    if (mosaic.Size() < kBackgroundSaveBytes) {
        writeImageFile(mosaic, fileName, options);
        return;
    }
    // Checked before the controls are disabled, so a refused save leaves the window as it was.
    const std::string problem = imageLimitProblem(options.kind, mosaic.Width(), mosaic.Height(), fileName);
    if (!problem.empty()) {
        showMessage(&window, coreText(problem));
        return;
    }
    // Both save controls stay off until the ended handler in saverOf turns them back on.
    window.btsaveimg->setEnabled(false);
    window.SaveImage1->setEnabled(false);
    window.pb2->setValue(0);
    saverOf(window).start(std::move(mosaic), fileName, options);
}

}  // namespace tsx
