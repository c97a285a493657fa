#include "engine/parallel.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace tsx {

namespace {

// Workers start on the first task and wait for more for the rest of the
// process. Every task is short or ends once its work is claimed, so the
// queue keeps moving.
class Pool {
public:
    static Pool& instance()
    {
        // never destroyed: a worker may still be parked on the queue when the
        // process ends
        static Pool* pool = new Pool;
        return *pool;
    }

    int size() const { return m_size; }

    // Returns false when no worker can take it (none could be started);
    // the caller then does the work itself.
    bool submit(std::function<void()> task)
    {
        std::lock_guard lock(m_mutex);
        if (m_started < m_size && m_idle == 0) {
            try {
                std::thread([this] { work(); }).detach();
                ++m_started;
            } catch (const std::system_error&) {
            }
        }
        if (m_started == 0)
            return false;
        m_queue.push_back(std::move(task));
        m_wake->notify_one();
        return true;
    }

private:
    Pool() : m_size(int(std::max(1u, std::thread::hardware_concurrency())))
    {
        // A child of fork() has none of the workers; it starts its own, and
        // the queued tasks it cannot run are the waiters' to run.
        pthread_atfork([] { instance().m_mutex.lock(); }, [] { instance().m_mutex.unlock(); },
                       [] {
                           Pool& pool = instance();
                           pool.m_started = 0;
                           pool.m_idle = 0;
                           pool.m_queue.clear();
                           // The condition still counts the parent's waiting
                           // workers, which the child does not have: a notify
                           // could wait for them for ever. The child gets a
                           // fresh one and leaves the old one untouched.
                           static_cast<void>(pool.m_wake.release());
                           pool.m_wake = std::make_unique<std::condition_variable>();
                           pool.m_mutex.unlock();
                       });
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake->wait(lock, [this] { return !m_queue.empty(); });
            --m_idle;
            std::function<void()> task = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            task();
            task = nullptr;  // what it holds goes before the next wait
            lock.lock();
        }
    }

    const int m_size;
    std::mutex m_mutex;
    std::unique_ptr<std::condition_variable> m_wake = std::make_unique<std::condition_variable>();
    std::deque<std::function<void()>> m_queue;
    int m_started = 0;
    int m_idle = 0;
};

}  // namespace

int poolThreads() { return Pool::instance().size(); }

// The group's tasks wait here until a worker or the waiter takes them; the
// pool holds only tickets, each good for one task if one is left.
struct TaskGroup::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> pending;
    int running = 0;
    std::exception_ptr failure;

    // Runs one pending task; false when there was none.
    bool runOne(std::unique_lock<std::mutex>& lock)
    {
        if (pending.empty())
            return false;
        std::function<void()> task = std::move(pending.front());
        pending.pop_front();
        ++running;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            task();
        } catch (...) {
            thrown = std::current_exception();
        }
        task = nullptr;
        lock.lock();
        if (thrown && !failure)
            failure = thrown;
        --running;
        changed.notify_all();
        return true;
    }
};

TaskGroup::TaskGroup() : m_state(std::make_shared<State>()) {}

TaskGroup::~TaskGroup()
{
    try {
        wait();
    } catch (...) {
    }
}

void TaskGroup::run(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->pending.push_back(std::move(task));
    }
    Pool::instance().submit([state = m_state] {
        std::unique_lock lock(state->mutex);
        state->runOne(lock);
    });
}

void TaskGroup::wait()
{
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (s.runOne(lock))
            continue;
        if (s.running == 0)
            break;
        s.changed.wait(lock);
    }
    if (s.failure) {
        std::exception_ptr failure = s.failure;
        s.failure = nullptr;
        std::rethrow_exception(failure);
    }
}

namespace {

struct OrderedLoop {
    OrderedLoop(size_t n, const std::function<void(size_t, int)>& makeStep,
                const std::function<bool(size_t, int)>& commitStep)
        : count(n), make(makeStep), commit(commitStep)
    {
    }

    // Claims, makes and commits indices until none is left or the loop has
    // ended. A helper that starts after the loop is over claims nothing, so
    // the steps (the caller's) are never called once the caller returned.
    void work(int slot)
    {
        std::unique_lock lock(mutex);
        while (!ended && next < count) {
            const size_t index = next++;
            ++active;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                make(index, slot);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            turn.wait(lock, [&] { return ended || nextCommit == index; });
            if (!ended) {
                bool goOn = true;
                if (!thrown) {
                    lock.unlock();
                    try {
                        goOn = commit(index, slot);
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                    lock.lock();
                }
                if (thrown) {
                    failure = thrown;
                    goOn = false;
                }
                ended = !goOn;
                nextCommit = index + 1;
            }
            // past the end, what was made is dropped, a failure too
            --active;
            turn.notify_all();
        }
    }

    const size_t count;
    const std::function<void(size_t, int)>& make;
    const std::function<bool(size_t, int)>& commit;
    std::mutex mutex;
    std::condition_variable turn;
    size_t next = 0;
    size_t nextCommit = 0;
    int active = 0;
    bool ended = false;
    std::exception_ptr failure;
};

}  // namespace

void orderedParallelFor(size_t count, int threads, const std::function<void(size_t, int)>& make,
                        const std::function<bool(size_t, int)>& commit)
{
    if (count == 0)
        return;
    auto loop = std::make_shared<OrderedLoop>(count, make, commit);
    const int helpers = int(std::min<size_t>({ size_t(std::max(threads, 1) - 1), count - 1, size_t(poolThreads()) }));
    for (int slot = 1; slot <= helpers; ++slot)
        if (!Pool::instance().submit([loop, slot] { loop->work(slot); }))
            break;
    loop->work(0);
    std::unique_lock lock(loop->mutex);
    loop->turn.wait(lock, [&] { return loop->active == 0; });
    // a helper that has not started yet finds the loop over and leaves
    loop->ended = true;
    if (loop->failure)
        std::rethrow_exception(loop->failure);
}

}  // namespace tsx
