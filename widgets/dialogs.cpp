/*
 * Routes every modal box and file dialog of the program through one replaceable DialogService. The
 * free functions build a FileRequest, and askFileName chooses the starting folder from the
 * settings, asks the current service for a name and then stores the folder of the answer.
 * g_service selects the service, and a null pointer falls back to a function-local default that
 * shows real Qt dialogs. Pipe-style filters are turned into Qt name filters before they reach a
 * dialog, and errorText and reportError turn a caught exception into a message box.
 */
#include "widgets/dialogs.h"

#include <new>

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "widgets/picture_preview.h"
#include "widgets/program_settings.h"
#include "widgets/translation.h"

namespace tsx {

namespace {
// Null means the default service. The pointer is only stored, never deleted, so an installed
// service must outlive every box shown through it.
DialogService* g_service = nullptr;

DialogService& defaultService()
{
    // Constructed on the first call that finds no installed service.
    static DialogService service;
    return service;
}
}  // namespace

void setDialogService(DialogService* service) { g_service = service; }

// g_service is read on every call, so a service installed later takes effect from the next box on.
DialogService& dialogService() { return g_service ? *g_service : defaultService(); }

void DialogService::message(QWidget* parent, const QString& text, const QString& caption)
{
    QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

bool DialogService::okCancel(QWidget* parent, const QString& text, const QString& caption)
{
    // Ok is the default button, so Enter answers true; Cancel, Escape or closing the box answers
    // false.
    return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        == QMessageBox::Ok;
}

namespace {
// A folder browser whose prompt may run over several lines: the prompt
// stands above a file dialog embedded in a dialog of our own.
QString browseFolder(QWidget* parent, const FileRequest& request)
{
    QDialog outer(parent);
    QString prompt = request.title;
    // CRLF is replaced before lone CR, because the other order would turn each CRLF into two line
    // breaks. For example, "Pick\r\nwhere" gives the window the title "Pick", while the label
    // shows both lines.
    prompt.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    outer.setWindowTitle(prompt.section(QLatin1Char('\n'), 0, 0));
    auto* column = new QVBoxLayout(&outer);
    auto* label = new QLabel(prompt, &outer);
    label->setObjectName(QStringLiteral("folderPrompt"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(label);
    // With Qt::Widget and the non-native option, the file dialog becomes an ordinary child laid
    // out under the prompt instead of a window of its own.
    auto* browser = new QFileDialog(&outer, QString(), request.directory);
    browser->setWindowFlags(Qt::Widget);
    browser->setOption(QFileDialog::DontUseNativeDialog);
    browser->setFileMode(QFileDialog::Directory);
    browser->setOption(QFileDialog::ShowDirsOnly);
    column->addWidget(browser);
    // These connections let the embedded dialog's own OK and Cancel buttons end the outer dialog's
    // exec().
    QObject::connect(browser, &QFileDialog::accepted, &outer, &QDialog::accept);
    QObject::connect(browser, &QFileDialog::rejected, &outer, &QDialog::reject);
    // An empty string is what every caller takes as a cancel.
    if (outer.exec() != QDialog::Accepted || browser->selectedFiles().isEmpty())
        return {};
    return browser->selectedFiles().constFirst();
}
}  // namespace

QString DialogService::fileName(QWidget* parent, const FileRequest& request)
{
    // A folder request goes to browseFolder so that a prompt of several lines can be shown.
    if (request.kind == FileRequest::Kind::Directory)
        return browseFolder(parent, request);
    QFileDialog dialog(parent, request.title, request.directory);
    if (request.picturePreview) {
        // The preview is added to the layout of Qt's widget-based dialog, which a native dialog
        // does not have.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        PicturePreview::attachTo(dialog);
    }
    switch (request.kind) {
    case FileRequest::Kind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::Kind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so the false default of confirmOverwrite turns
        // the question off.
        if (!request.confirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case FileRequest::Kind::Directory:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.filters.isEmpty())
        dialog.setNameFilters(request.filters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.suffixFollowsFilter) {
        // Tracing "PNG Image (*.png)": star finds "*.", end passes "png" and the suffix becomes
        // "png". For "All (*.*)" no letters follow, so the suffix is cleared. A filter without
        // "*." keeps the previous suffix.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            // "PNG Image (*.png)" gives "png"
            const qsizetype star = filter.indexOf(QLatin1String("*."));
            if (star < 0)
                return;
            qsizetype end = star + 2;
            // The scan stops at the first character that is not a letter or digit, so "Bitmap
            // (*.bmp *.dib)" gives "bmp".
            while (end < filter.size() && filter[end].isLetterOrNumber())
                ++end;
            dialog.setDefaultSuffix(filter.mid(star + 2, end - star - 2));
        });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString lastFolderKey(const FileRequest& request)
{
    QString kind = request.folderKind;
    // An explicit folderKind wins; otherwise all folder browsers share one key.
    if (kind.isEmpty() && request.kind == FileRequest::Kind::Directory)
        kind = QStringLiteral("folder");
    if (kind.isEmpty() && !request.filters.isEmpty()) {
        // "Project (*.tsx)" gives "tsx", "Bitmap (*.bmp *.dib)" "bmp-dib"
        const QString& filter = request.filters.constFirst();
        // With no "(", lastIndexOf returns -1 and mid(0) takes the whole filter as the masks. "All
        // (*.*)" leaves no letters, so it falls through to "file".
        const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
        QStringList extensions;
        for (const QString& mask :
            filter.mid(open + 1).remove(QLatin1Char(')')).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QString letters;
            // Only lowercased letters and digits are kept, so "*.PNG" and "*.png" share a key.
            for (const QChar c : mask)
                if (c.isLetterOrNumber())
                    letters += c.toLower();
            if (!letters.isEmpty())
                extensions << letters;
        }
        kind = extensions.join(QLatin1Char('-'));
    }
    if (kind.isEmpty())
        kind = QStringLiteral("file");
    return QStringLiteral("lastFolders/") + kind;
}

QString askFileName(QWidget* parent, FileRequest request)
{
    const QString key = lastFolderKey(request);
    // An empty string when nothing has been stored under the key yet.
    const QString last = ProgramSettings().value(key).toString();
    // a file the caller proposes lies where it wants the dialog; a folder is
    // only its first guess
    if (!last.isEmpty() && QFileInfo(last).isDir() && !QFileInfo(request.directory).isFile())
        request.directory = last;
    // Going through the current service means a test's answer is remembered in the settings as
    // well.
    const QString chosen = dialogService().fileName(parent, request);
    if (!chosen.isEmpty()) {
        const QFileInfo info(chosen);
        // A folder browser stores the chosen folder itself; a file dialog stores the folder that
        // contains the file.
        ProgramSettings().setValue(key,
            request.kind == FileRequest::Kind::Directory ? info.absoluteFilePath() : info.absolutePath());
    }
    return chosen;
}

QStringList toQtFilters(const QString& pipeFilter)
{
    QStringList result;
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    // Parts are taken in name|masks pairs, and a trailing unpaired name is dropped.
    // "Images|*.png;*.bmp|All|*.*" gives "Images (*.png *.bmp)" and "All (*.*)". An empty input
    // yields an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        result << QStringLiteral("%1 (%2)").arg(parts[i], masks.join(QLatin1Char(' ')));
    }
    return result;
}

void showMessage(QWidget* parent, const QString& text, const QString& caption)
{
    dialogService().message(parent, text, caption);
}

bool askOkCancel(QWidget* parent, const QString& text, const QString& caption)
{
    return dialogService().okCancel(parent, text, caption);
}

QString getSaveFileName(QWidget* parent, const QString& title, const QString& pipeFilter,
                        const QString& defaultSuffix, const QString& directory)
{
    FileRequest request;
    request.kind = FileRequest::Kind::Save;
    request.title = title;
    request.filters = toQtFilters(pipeFilter);
    request.defaultSuffix = defaultSuffix;
    request.directory = directory;
    return askFileName(parent, request);
}

namespace {
FileRequest openRequest(const QString& title, const QString& pipeFilter, const QString& directory)
{
    FileRequest request;
    request.kind = FileRequest::Kind::Open;
    request.title = title;
    request.filters = toQtFilters(pipeFilter);
    request.directory = directory;
    return request;
}
}  // namespace

QString getOpenFileName(QWidget* parent, const QString& title, const QString& pipeFilter, const QString& directory)
{
    return askFileName(parent, openRequest(title, pipeFilter, directory));
}

QString getOpenPictureFileName(QWidget* parent, const QString& title, const QString& pipeFilter,
                               const QString& directory)
{
    FileRequest request = openRequest(title, pipeFilter, directory);
    request.picturePreview = true;
    return askFileName(parent, request);
}

QString getExistingDirectory(QWidget* parent, const QString& prompt, const QString& directory)
{
    FileRequest request;
    request.kind = FileRequest::Kind::Directory;
    request.title = prompt;
    request.directory = directory;
    return askFileName(parent, request);
}

QString errorText(std::exception_ptr error)
{
    try {
        // Rethrowing lets the handlers sort on the dynamic type. std::bad_alloc derives from
        // std::exception, so it has to be caught first to get its own text.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return QCoreApplication::translate("tsx::Dialogs", "Out of memory");
    } catch (const std::exception& e) {
        return coreText(QString::fromUtf8(e.what()));
    } catch (...) {
        return QCoreApplication::translate("tsx::Dialogs", "Unknown error");
    }
}

void reportError(QWidget* owner, std::exception_ptr error) noexcept
{
    try {
        // Building the text or showing the box may itself throw, and the noexcept promise requires
        // swallowing that.
        showMessage(owner, errorText(error));
    } catch (...) {
        // a box that cannot be shown must not take the event loop down with it
    }
}

// Routed through the service so that a test service can accept or reject the program's own dialogs
// without running exec().
bool DialogService::runDialog(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

}  // namespace tsx
