// Work of a window done on a thread of its own. Whatever the work tells the
// window (how far it got, results on the way, how it ended) reaches the UI
// thread by one road: a queue guarded by a mutex of the standard library,
// which the thread sanitizer sees, and a queued call into the task, which
// lives on the UI thread. Nothing the work tells arrives after the task is gone.
#pragma once

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <QObject>
#include <QString>

namespace tsx {

class UiTask : public QObject {
    Q_OBJECT
public:
    enum class End { Finished, Stopped, Failed };
    Q_ENUM(End)

    /// The face of the task that the work sees; every call is safe from the
    /// work's thread.
    class Control {
    public:
        bool stopRequested() const { return m_task.m_stop.load(); }
        /// For the core's loops that take a stop flag of their own.
        const std::atomic<bool>& stopFlag() const { return m_task.m_stop; }
        /// progressed(done, total) follows on the UI thread. A figure not yet
        /// taken there is replaced by a newer one, so a fast loop cannot flood
        /// the event queue; the same figure twice in a row is told once.
        void progress(qint64 done, qint64 total);
        /// Runs onUiThread on the UI thread, in order with the progress and
        /// before the end; dropped when the task goes first.
        void post(std::function<void()> onUiThread);

    private:
        friend class UiTask;
        explicit Control(UiTask& task) : m_task(task) {}
        UiTask& m_task;
    };
    using Work = std::function<void(Control&)>;

    explicit UiTask(QObject* parent = nullptr);
    /// Asks the work to stop and waits for it; nothing is delivered after.
    ~UiTask() override;
    UiTask(const UiTask&) = delete;
    UiTask& operator=(const UiTask&) = delete;

    /// Starts work on a new thread; refused (false) while busy(). The work
    /// and what it holds are let go on the UI thread once its thread has
    /// ended, so a shared buffer it holds is never released behind the UI
    /// thread's back.
    bool start(Work work);
    /// From start() until ended() has been delivered.
    bool busy() const { return m_busy; }
    /// Any thread. The work sees it through Control; the end is Stopped
    /// unless the work fails.
    void requestStop() { m_stop = true; }
    /// Waits for the work's thread to end, without asking it to stop; what
    /// it told is still delivered by the event loop afterwards.
    void wait();
    /// What the work is handed, also for wiring the core's own progress and
    /// stop flag before start(); it lives as long as the task.
    Control& control() { return m_control; }

    /// What the last run threw, or null; valid from ended() on.
    std::exception_ptr error() const { return m_error; }

signals:
    void progressed(qint64 done, qint64 total);
    /// Last of a run, on the UI thread, once the work's thread has ended;
    /// error is the text a message box shows for what the work threw.
    void ended(tsx::UiTask::End end, const QString& error);

private slots:
    void deliver();

private:
    struct Item {
        enum class Kind { Progress, Call, End };
        Kind kind = Kind::Call;
        qint64 done = 0;
        qint64 total = 0;
        std::function<void()> call;
        End end = End::Finished;
        std::exception_ptr error;
    };
    void push(Item item);
    void join();

    Control m_control{ *this };
    Work m_work;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    bool m_busy = false;
    std::exception_ptr m_error;

    std::mutex m_mutex;  // guards what follows
    std::deque<Item> m_items;
    bool m_wakePosted = false;
    qint64 m_lastDone = -1;
    qint64 m_lastTotal = -1;
};

}  // namespace tsx
