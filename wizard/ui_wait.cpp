/*
 * Runs long work on a UiTask's worker thread while the UI thread spins a local QEventLoop, which
 * quits on the task's ended signal; whatever the work threw is then rethrown on the caller's
 * thread. With WaitInput::Blocked, an InputBlocker lives for the whole wait: it filters user input
 * application-wide and shows the wait cursor. The second overload wraps a plain function in a
 * UiTask of its own.
 */
#include "wizard/ui_wait.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

namespace tsx {

namespace {

// Swallows user input application-wide for as long as it lives. The constructor pairs the filter
// install with the override cursor, and the destructor undoes both, so leaving the scope ends the
// block.
class InputBlocker : public QObject {
public:
    InputBlocker()
    {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InputBlocker() override
    {
        // Qt keeps override cursors on a stack, so this restore undoes only the one pushed by the
        // constructor.
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
    }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    // Returning true keeps the event from reaching any object. Close is in the list, so no window
    // can be closed mid-wait. Every other event type passes through untouched.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Close:
        case QEvent::ContextMenu:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

void runWhileUiWaits(UiTask& task, UiTask::Work work, WaitInput input)
{
    // Held in an optional so the blocker exists only when input is Blocked. It dies on return, or
    // while a rethrown error leaves this function.
    std::optional<InputBlocker> blocker;
    if (input == WaitInput::Blocked)
        blocker.emplace();
    QEventLoop loop;
    // Connected before start, so the loop's quit is bound before the task can end.
    QObject::connect(&task, &UiTask::ended, &loop, &QEventLoop::quit);
    if (!task.start(std::move(work)))
        throw std::logic_error("runWhileUiWaits: the task is running already");
    // the end is told from the event loop only, so it cannot come before the loop turns
    loop.exec();
    if (task.busy()) {
        // the program is quitting, which ends every loop: the work still
        // ends before its handler goes on
        task.wait();
        // The quitting program may never deliver the calls queued to the task, so they are
        // delivered here, before error() is read.
        QCoreApplication::sendPostedEvents(&task, QEvent::MetaCall);
    }
    if (const std::exception_ptr error = task.error())
        std::rethrow_exception(error);
}

void runWhileUiWaits(const std::function<void()>& work, WaitInput input)
{
    UiTask task;
    // The function can be captured by reference because this call returns only after the work has
    // ended. The Control argument is ignored since this work reports nothing.
    runWhileUiWaits(task, [&work](UiTask::Control&) { work(); }, input);
}

}  // namespace tsx
