#include "widgets/ui_task.h"

#include <utility>

#include <QMetaObject>
#include <QPointer>

#include "widgets/dialogs.h"

namespace tsx {

void UiTask::Control::progress(qint64 done, qint64 total)
{
    Item item;
    item.kind = Item::Kind::Progress;
    item.done = done;
    item.total = total;
    m_task.push(std::move(item));
}

void UiTask::Control::post(std::function<void()> onUiThread)
{
    Item item;
    item.kind = Item::Kind::Call;
    item.call = std::move(onUiThread);
    m_task.push(std::move(item));
}

UiTask::UiTask(QObject* parent)
    : QObject(parent)
{
}

UiTask::~UiTask()
{
    m_stop = true;
    join();
    // What is still queued goes with the members, here on the UI thread, and
    // the queued call into this object goes with the object.
}

bool UiTask::start(Work work)
{
    if (m_busy)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_lastDone = -1;
        m_lastTotal = -1;
    }
    m_stop = false;
    m_error = nullptr;
    m_work = std::move(work);
    try {
        m_thread = std::thread([this] {
            Item end;
            end.kind = Item::Kind::End;
            try {
                m_work(m_control);
                end.end = m_stop.load() ? End::Stopped : End::Finished;
            } catch (...) {
                end.end = End::Failed;
                end.error = std::current_exception();
            }
            push(std::move(end));
        });
    } catch (...) {
        m_work = nullptr;
        throw;
    }
    m_busy = true;
    return true;
}

void UiTask::wait()
{
    join();
}

void UiTask::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void UiTask::push(Item item)
{
    {
        std::lock_guard lock(m_mutex);
        if (item.kind == Item::Kind::Progress) {
            if (item.done == m_lastDone && item.total == m_lastTotal)
                return;
            m_lastDone = item.done;
            m_lastTotal = item.total;
            if (!m_items.empty() && m_items.back().kind == Item::Kind::Progress) {
                m_items.back() = std::move(item);
                return;
            }
        }
        m_items.push_back(std::move(item));
        if (std::exchange(m_wakePosted, true))
            return;
    }
    // By name: the call is then built inside Qt, and this thread shares no
    // memory of ours with the UI thread except through the mutex above.
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void UiTask::deliver()
{
    // One item at a time, so that a handler which runs an event loop of its
    // own (a message box) neither stalls what follows nor reorders it.
    const QPointer<UiTask> alive(this);
    for (;;) {
        Item item;
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty()) {
                m_wakePosted = false;
                return;
            }
            item = std::move(m_items.front());
            m_items.pop_front();
            if (m_items.empty())
                m_wakePosted = false;
        }
        switch (item.kind) {
        case Item::Kind::Progress:
            emit progressed(item.done, item.total);
            break;
        case Item::Kind::Call:
            item.call();
            break;
        case Item::Kind::End:
            join();
            m_work = nullptr;
            m_error = item.error;
            m_busy = false;
            emit ended(item.end, item.error ? errorText(item.error) : QString());
            break;
        }
        if (!alive)
            return;
    }
}

}  // namespace tsx
