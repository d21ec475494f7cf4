/*
 * Queues tasks between threads, in order, with quick answers to whether a kind and id already wait
 * and how many of a kind do. Beside the tasks, each queue keeps a count per kind and id and totals
 * per counted kind; whatever adds or removes a task has to update them under the same lock. In
 * front of the UI queue, a thread can hold back its own tasks, then release them together or drop
 * them.
 */
#include "core/task_queue.h"

#include <algorithm>

TaskQueue uiQueue;
TaskQueue urgentQueue;
TaskQueue backgroundQueue;

namespace {
// Per thread, so one thread's hold does not delay what another pushes.
thread_local std::vector<Tarea> heldUiTasks;
thread_local std::vector<size_t> heldMarks; // one a hold: heldUiTasks.size() when it began
} // namespace

namespace {
// Item ids below this take a bit each: 2 MB at most, where a set of a million ids takes 40.
constexpr int32_t smallIds = 1 << 24;
} // namespace

void TaskQueue::IdSet::insert(int32_t id) {
    if (id < 0 || id >= smallIds) {
        others.insert(id);
        return;
    }
    // Grows only as far as the largest small id seen.
    if (static_cast<size_t>(id) >= small.size())
        small.resize(static_cast<size_t>(id) + 1);
    small[static_cast<size_t>(id)] = true;
}

bool TaskQueue::IdSet::erase(int32_t id) {
    if (id < 0 || id >= smallIds)
        return others.erase(id) > 0;
    if (static_cast<size_t>(id) >= small.size() || !small[static_cast<size_t>(id)])
        return false;
    small[static_cast<size_t>(id)] = false;
    return true;
}

void TaskQueue::IdSet::clear() {
    small = {};
    others = {};
}

void TaskQueue::countAdded(int32_t kind, int32_t id) {
    if (kind >= 0 && kind < countedKinds) {
        const auto k = static_cast<size_t>(kind);
        ++kinds_[k].queued;
        ++kinds_[k].added;
        // Erasing the id counts one return for each time it left. With 5 and 6 queued, taking 5
        // notes it; pushing 5 while 6 still waits adds one to again.
        if (againCounted_[k] && leftThisRun_[k].erase(id))
            ++kinds_[k].again;
    }
}

// Call it after lowering the kind's queued total: zero is what tells it that the run has ended.
void TaskQueue::noteLeft(int32_t kind, int32_t id) {
    if (kind < 0 || kind >= countedKinds || !againCounted_[static_cast<size_t>(kind)])
        return;
    const auto k = static_cast<size_t>(kind);
    // None waits: the run is over, and what comes next is new.
    if (kinds_[k].queued == 0)
        leftThisRun_[k].clear();
    else
        leftThisRun_[k].insert(id);
}

void TaskQueue::countQueuedAgain(int32_t kind) {
    std::lock_guard lock(mutex_);
    // Departures are noted only from this call on; ids that left earlier do not count as queued
    // again.
    if (kind >= 0 && kind < countedKinds)
        againCounted_[static_cast<size_t>(kind)] = true;
}

TaskQueue::KindCount TaskQueue::countOf(int32_t kind) const {
    std::lock_guard lock(mutex_);
    return kind >= 0 && kind < countedKinds ? kinds_[static_cast<size_t>(kind)] : KindCount{};
}

void TaskQueue::push(Tarea task) {
    std::lock_guard lock(mutex_);
    ++queued_[key(task.kind, task.id)];
    countAdded(task.kind, task.id);
    tasks_.push_back(std::move(task));
}

void TaskQueue::pushUnique(int32_t kind, int32_t id) {
    std::lock_guard lock(mutex_);
    // The lookup creates a missing entry at zero, which is raised to 1 below, so no zero count
    // stays behind.
    uint32_t& count = queued_[key(kind, id)];
    if (count > 0)
        return;
    ++count;
    countAdded(kind, id);
    tasks_.push_back(Tarea{kind, id, {}});
}

void TaskQueue::pushUniqueBatch(int32_t kind, const std::vector<int32_t>& ids) {
    // Slices keep the lock short: the other threads push and pop meanwhile.
    constexpr size_t slice = 4096;
    // 10,000 ids take the lock three times, for 4096, 4096 and 1808 of them. An id repeated in the
    // list is skipped while its first task still waits.
    for (size_t start = 0; start < ids.size(); start += slice) {
        std::lock_guard lock(mutex_);
        for (size_t i = start; i < std::min(ids.size(), start + slice); ++i) {
            uint32_t& count = queued_[key(kind, ids[i])];
            if (count > 0)
                continue;
            ++count;
            countAdded(kind, ids[i]);
            tasks_.push_back(Tarea{kind, ids[i], {}});
        }
    }
}

// Takes one task out of the counts but not out of tasks_, which is left to the caller; the lock
// must be held.
void TaskQueue::forget(const Tarea& task) {
    if (task.kind >= 0 && task.kind < countedKinds)
        --kinds_[static_cast<size_t>(task.kind)].queued;
    const auto it = queued_.find(key(task.kind, task.id));
    if (it != queued_.end() && --it->second == 0)
        queued_.erase(it);
    noteLeft(task.kind, task.id);
}

Tarea TaskQueue::front() const {
    std::lock_guard lock(mutex_);
    // A copy, or a default task of kind 0 when empty. front and popFront lock separately, so they
    // speak of the same task only if no other thread changes the front in between.
    return tasks_.empty() ? Tarea{} : tasks_.front();
}

void TaskQueue::popFront() {
    std::lock_guard lock(mutex_);
    if (tasks_.empty())
        return;
    forget(tasks_.front());
    tasks_.pop_front();
}

bool TaskQueue::empty() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

size_t TaskQueue::size() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::vector<Tarea> TaskQueue::snapshot() const {
    std::lock_guard lock(mutex_);
    return {tasks_.begin(), tasks_.end()};
}

void TaskQueue::clear() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
    queued_.clear();
    // Only the waiting totals go to zero; added and again keep counting across a clear.
    for (KindCount& kind : kinds_)
        kind.queued = 0;
    for (IdSet& left : leftThisRun_)
        left.clear();
}

std::vector<Tarea> TaskQueue::takeFrontWhile(const std::function<bool(const Tarea&)>& take) {
    std::vector<Tarea> taken;
    std::lock_guard lock(mutex_);
    // The predicate runs with the queue locked, and the first task it refuses stays at the front.
    while (!tasks_.empty() && take(tasks_.front())) {
        forget(tasks_.front());
        taken.push_back(std::move(tasks_.front()));
        tasks_.pop_front();
    }
    return taken;
}

std::vector<Tarea> TaskQueue::copyFrontWhile(const std::function<bool(const Tarea&)>& take) const {
    std::vector<Tarea> copied;
    std::lock_guard lock(mutex_);
    for (const Tarea& task : tasks_) {
        if (!take(task))
            break;
        copied.push_back(task);
    }
    return copied;
}

size_t TaskQueue::removeAll(int32_t kind, int32_t id) {
    std::lock_guard lock(mutex_);
    const auto found = queued_.find(key(kind, id));
    if (found == queued_.end())
        return 0;
    // The count says how many matches to look for, so the search stops after the last one, and a
    // pair not queued costs no scan at all.
    const size_t removed = found->second;
    queued_.erase(found);
    if (kind >= 0 && kind < countedKinds)
        kinds_[static_cast<size_t>(kind)].queued -= removed;
    noteLeft(kind, id);
    // Usually found near the front (the picture just downloaded): erasing there shifts only
    // what lies before it, not the whole queue behind.
    const auto matches = [&](const Tarea& task) { return task.kind == kind && task.id == id; };
    auto at = tasks_.begin();
    for (size_t left = removed; left > 0; --left) {
        at = std::find_if(at, tasks_.end(), matches);
        if (at == tasks_.end())
            break;
        // erase returns the position after the removed task, so the next search does not start
        // over.
        at = tasks_.erase(at);
    }
    return removed;
}

size_t TaskQueue::removeWhere(const std::function<bool(const Tarea&)>& remove) {
    std::lock_guard lock(mutex_);
    std::deque<Tarea> kept;
    for (Tarea& task : tasks_) {
        if (remove(task))
            forget(task);
        else
            kept.push_back(std::move(task));
    }
    // Tasks moved to kept still occupy their places in tasks_, so its size is the original one
    // until the assignment below.
    const size_t removed = tasks_.size() - kept.size();
    tasks_ = std::move(kept);
    return removed;
}

void pushTask(TaskQueue& queue, int32_t kind, int32_t id) {
    pushTask(queue, Tarea{kind, id, {}});
}

void pushTask(TaskQueue& queue, Tarea task) {
    // Only pushes to uiQueue through pushTask are held; pushTaskUnique and direct pushes go
    // straight in.
    if (&queue == &uiQueue && !heldMarks.empty()) {
        heldUiTasks.push_back(std::move(task));
        return;
    }
    queue.push(std::move(task));
}

void holdUiTasks() {
    heldMarks.push_back(heldUiTasks.size());
}

void releaseUiTasks() {
    if (heldMarks.empty())
        return;
    heldMarks.pop_back();
    // Ending an inner hold leaves its tasks to the outer one, which may still drop them; only the
    // outermost release sends them on, in the order pushed.
    if (!heldMarks.empty())
        return;
    for (auto& task : heldUiTasks)
        uiQueue.push(std::move(task));
    heldUiTasks.clear();
}

void dropHeldUiTasks() {
    if (heldMarks.empty())
        return;
    // Cuts back to where the innermost hold began. With two tasks held outside and one inside, the
    // mark is 2: the inner task goes, and the first two wait for the outer hold.
    heldUiTasks.resize(heldMarks.back());
    releaseUiTasks();
}

void pushTaskUnique(TaskQueue& queue, int32_t kind, int32_t id) {
    queue.pushUnique(kind, id);
}

Tarea frontTask(const TaskQueue& queue) {
    return queue.front();
}

void popFront(TaskQueue& queue) {
    queue.popFront();
}
