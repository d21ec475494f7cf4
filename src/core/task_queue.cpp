#include "core/task_queue.h"

#include <algorithm>

TaskQueue uiQueue;
TaskQueue urgentQueue;
TaskQueue backgroundQueue;

void TaskQueue::push(Tarea task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

void TaskQueue::pushUnique(int32_t kind, int32_t id) {
    std::lock_guard lock(mutex_);
    const bool queued = std::any_of(tasks_.begin(), tasks_.end(),
                                    [&](const Tarea& t) { return t.kind == kind && t.id == id; });
    if (!queued)
        tasks_.push_back(Tarea{kind, id, {}});
}

Tarea TaskQueue::front() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty() ? Tarea{} : tasks_.front();
}

void TaskQueue::popFront() {
    std::lock_guard lock(mutex_);
    if (!tasks_.empty())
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
}

void pushTask(TaskQueue& queue, int32_t kind, int32_t id) {
    queue.push(Tarea{kind, id, {}});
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
