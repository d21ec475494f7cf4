#pragma once

#include "core/tarea.h"

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A FIFO of tasks shared by the two threads. Each operation holds the lock only for itself,
// never while a task runs.
class TaskQueue {
  public:
    void push(Tarea task);
    void pushUnique(int32_t kind, int32_t id);
    // pushUnique for each id, taking the lock once per slice of ids rather than once per id.
    void pushUniqueBatch(int32_t kind, const std::vector<int32_t>& ids);
    Tarea front() const;
    void popFront();
    bool empty() const;
    size_t size() const;
    std::vector<Tarea> snapshot() const;
    void clear();
    // Takes the leading run of tasks that `take` accepts, in order, under one lock. `take` sees
    // each task once, in queue order, and may keep state between calls.
    std::vector<Tarea> takeFrontWhile(const std::function<bool(const Tarea&)>& take);
    // A copy of the leading run of tasks that `take` accepts, left in the queue.
    std::vector<Tarea> copyFrontWhile(const std::function<bool(const Tarea&)>& take) const;
    // Removes every waiting task of this kind and id; how many there were.
    size_t removeAll(int32_t kind, int32_t id);
    // Removes the waiting tasks that `remove` takes; how many. `remove` sees each task once, in
    // queue order, and may keep state between calls.
    size_t removeWhere(const std::function<bool(const Tarea&)>& remove);

    struct KindCount {
        size_t queued = 0;  // waiting now
        uint64_t added = 0; // ever queued (a unique push that found one waiting adds none)
        // Of those, the ids queued again after they left the queue, while the kind never ran
        // out in between: work done in a run that is to be done again, not new work. Counted
        // only for a kind given to countQueuedAgain.
        uint64_t again = 0;
    };
    // How many tasks of a kind wait, and how many were ever queued: how far a run of them is.
    KindCount countOf(int32_t kind) const;
    // Keeps, while tasks of the kind wait, the ids of those that left, to count `again`.
    void countQueuedAgain(int32_t kind);

  private:
    static uint64_t key(int32_t kind, int32_t id) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32) |
               static_cast<uint32_t>(id);
    }
    void forget(const Tarea& task);
    void countAdded(int32_t kind, int32_t id);
    void noteLeft(int32_t kind, int32_t id);

    // Ids that left the queue: a bit each for the usual small ids, a set for the others.
    struct IdSet {
        std::vector<bool> small;
        std::unordered_set<int32_t> others;
        void insert(int32_t id);
        bool erase(int32_t id);
        void clear();
    };

    // The kinds of core/tarea.h are small numbers; others are not counted.
    static constexpr int32_t countedKinds = 32;

    mutable std::mutex mutex_;
    std::deque<Tarea> tasks_;
    // How many of each (kind, id) are queued: pushUnique answers without walking the queue.
    std::unordered_map<uint64_t, uint32_t> queued_;
    std::array<KindCount, countedKinds> kinds_{};
    std::array<bool, countedKinds> againCounted_{};
    std::array<IdSet, countedKinds> leftThisRun_{};
};

extern TaskQueue uiQueue;
extern TaskQueue urgentQueue;
extern TaskQueue backgroundQueue;

void pushTask(TaskQueue& queue, int32_t kind, int32_t id);
void pushTask(TaskQueue& queue, Tarea task);
void pushTaskUnique(TaskQueue& queue, int32_t kind, int32_t id);
Tarea frontTask(const TaskQueue& queue);

// Between these, the UI tasks this thread queues with pushTask wait, in order, and go to
// uiQueue together at the release: the window must not reload data that a transaction of this
// thread has not committed yet (it reads through a connection of its own). Log lines are not
// held. Calls nest.
void holdUiTasks();
void releaseUiTasks();
// Ends a hold like releaseUiTasks, dropping the tasks queued since it began: what they
// announce was rolled back.
void dropHeldUiTasks();
void popFront(TaskQueue& queue);
