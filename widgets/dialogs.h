// Message boxes and file dialogs of the windows. Every modal box goes
// through the current DialogService, so tests install one that answers
// without showing anything and no test can hang on a modal box.
#pragma once

#include <deque>
#include <exception>
#include <functional>

#include <QString>
#include <QStringList>
#include <QDialog>
#include <QWidget>

namespace tsx {

/// What a file dialog asks for; filters are in Qt's form, "Name (*.a *.b)".
struct FileRequest {
    enum class Kind { Open, Save, Directory };
    Kind kind = Kind::Open;
    QString title;            // or the prompt of a folder browser
    QStringList filters;
    QString defaultSuffix;    // without the dot; empty for none
    QString directory;        // where the dialog starts
    bool confirmOverwrite = false;
    bool picturePreview = false;  // an open dialog that previews the picture under the cursor
    // A save dialog whose default suffix becomes the first extension of the
    // filter the user picks, so the filter chooses the kind of file.
    bool suffixFollowsFilter = false;
    // Dialogs of one kind start in the folder where the last of them ended;
    // the kind is the extensions of the first filter unless named here.
    QString folderKind;
};

/// The modal boxes of the program; the default shows real Qt dialogs.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual void message(QWidget* parent, const QString& text, const QString& caption);
    /// True for OK, false for Cancel.
    virtual bool okCancel(QWidget* parent, const QString& text, const QString& caption);
    /// The chosen path, or an empty string when the user cancels.
    virtual QString fileName(QWidget* parent, const FileRequest& request);
    /// Runs a dialog of the program's own modally; true when it was accepted.
    virtual bool runDialog(QDialog& dialog);
};

/// Installs the service every window uses; null restores the real dialogs.
void setDialogService(DialogService* service);
DialogService& dialogService();

/// Runs a file dialog through the current service, starting in the folder
/// used last for its kind (kept between runs) unless the request names a
/// file, and remembers the folder of the answer.
QString askFileName(QWidget* parent, FileRequest request);
/// The settings key of the folder used last by dialogs like this one.
QString lastFolderKey(const FileRequest& request);

/// Converts a filter of the form "A|*.x;*.y|B|*.z" into Qt's name filters.
QStringList toQtFilters(const QString& pipeFilter);

// The caption of the program's own error report.
inline const char* kErrorCaption = "Tesserix";

void showMessage(QWidget* parent, const QString& text, const QString& caption = QString::fromUtf8(kErrorCaption));
bool askOkCancel(QWidget* parent, const QString& text, const QString& caption);
QString getSaveFileName(QWidget* parent, const QString& title, const QString& pipeFilter,
                        const QString& defaultSuffix = {}, const QString& directory = {});
QString getOpenFileName(QWidget* parent, const QString& title, const QString& pipeFilter,
                        const QString& directory = {});
QString getExistingDirectory(QWidget* parent, const QString& prompt, const QString& directory = {});
/// An open dialog with a preview of the picture under the cursor.
QString getOpenPictureFileName(QWidget* parent, const QString& title, const QString& pipeFilter,
                               const QString& directory = {});

/// The text a user is shown for an error: what() of a std::exception,
/// "Out of memory" or "Unknown error".
QString errorText(std::exception_ptr error);
/// Shows the text of the error that ended an event handler.
void reportError(QWidget* owner, std::exception_ptr error) noexcept;

/// Runs one event handler body; an error ends the handler, its message text
/// is shown in a box and the event loop goes on.
template <class Body>
void runGuarded(QWidget* owner, Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
        reportError(owner, std::current_exception());
    }
}

}  // namespace tsx
