// A dialog service that records every box and answers from queues, for the
// window tests and the window benchmarks that drive the program without a user.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "widgets/dialogs.h"

namespace tsx {

/// A DialogService that records every box and answers from queues: for tests
/// and for driving the windows without a user.
class ScriptedDialogs : public DialogService {
public:
    struct Message {
        QString text, caption;
        bool okCancel = false;
    };
    ScriptedDialogs() { setDialogService(this); }
    ~ScriptedDialogs() override { setDialogService(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void message(QWidget*, const QString& text, const QString& caption) override;
    bool okCancel(QWidget*, const QString& text, const QString& caption) override;
    QString fileName(QWidget*, const FileRequest& request) override;
    /// Records the dialog's object name; onDialog may set its controls and
    /// answers (none: accepted as it stands).
    bool runDialog(QDialog& dialog) override;

    std::vector<Message> messages;
    std::vector<QString> dialogs;
    std::function<bool(QDialog&)> onDialog;
    std::vector<FileRequest> fileRequests;
    std::deque<bool> okCancelAnswers;  // empty: OK
    std::deque<QString> fileAnswers;   // empty: cancel
    // Runs when a message is shown, after it was recorded.
    std::function<void(const Message&)> onMessage;
};

}  // namespace tsx
