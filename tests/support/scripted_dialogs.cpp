/*
 * Implements the scripted dialog service: each call is recorded before it is answered, okCancel
 * answers OK once its queue is empty, fileName returns an empty name (a cancel) once its queue is
 * empty, and runDialog accepts whenever onDialog is unset.
 */
#include "tests/support/scripted_dialogs.h"

namespace tsx {

bool ScriptedDialogs::runDialog(QDialog& dialog)
{
    dialogs.push_back(dialog.objectName());
    return onDialog ? onDialog(dialog) : true;
}

void ScriptedDialogs::message(QWidget*, const QString& text, const QString& caption)
{
    messages.push_back({ text, caption, false });
    // onMessage gets the record already stored, so a hook sees it alongside the earlier messages.
    if (onMessage)
        onMessage(messages.back());
}

bool ScriptedDialogs::okCancel(QWidget*, const QString& text, const QString& caption)
{
    messages.push_back({ text, caption, true });
    if (onMessage)
        onMessage(messages.back());
    if (okCancelAnswers.empty())
        return true;
    const bool answer = okCancelAnswers.front();
    okCancelAnswers.pop_front();
    return answer;
}

QString ScriptedDialogs::fileName(QWidget*, const FileRequest& request)
{
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

}  // namespace tsx
