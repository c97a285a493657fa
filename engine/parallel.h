// The process's one pool of worker threads, made on first use and kept for
// the life of the process, and the two ways the program hands it work: a
// group of tasks to wait for, and a loop whose steps are made side by side
// and committed in order.
//
// A task must never wait for another pool task that may not have started
// yet; waiting for a group or a loop is always safe, since the waiting thread
// runs what has not started itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tsx {

/// Worker threads in the pool: one per core, at least one.
int poolThreads();

/// Tasks run on the pool; wait() returns once every task given has run.
class TaskGroup {
public:
    TaskGroup();
    /// Waits for the tasks; a failure of one of them is not raised here.
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    /// May be called from a task of the group as well.
    void run(std::function<void()> task);
    /// Runs the tasks not yet started on this thread and waits for the
    /// others; raises the first exception a task let out.
    void wait();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

/// make(index, slot) for every index of [0, count), the indices claimed in
/// increasing order by up to `threads` threads (this one and helpers from the
/// pool); commit(index, slot) in index order, each after the commit before
/// it, on the thread that made the index. slot (0 .. threads - 1) tells a
/// thread's own scratch from the others'.
///
/// A commit that returns false ends the loop: no later index is committed,
/// and none is claimed any more. A step that throws ends it the same way once
/// every earlier index is committed; the exception is raised here. Returns
/// once every claimed index is through.
void orderedParallelFor(size_t count, int threads, const std::function<void(size_t, int)>& make,
                          const std::function<bool(size_t, int)>& commit);

}  // namespace tsx
