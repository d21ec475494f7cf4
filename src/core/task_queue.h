#pragma once

#include "core/tarea.h"

#include <deque>
#include <mutex>
#include <vector>

// A FIFO of tasks shared by the two threads. Each operation holds the lock only for itself,
// never while a task runs.
class TaskQueue {
  public:
    void push(Tarea task);
    void pushUnique(int32_t kind, int32_t id);
    Tarea front() const;
    void popFront();
    bool empty() const;
    size_t size() const;
    std::vector<Tarea> snapshot() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::deque<Tarea> tasks_;
};

extern TaskQueue uiQueue;
extern TaskQueue urgentQueue;
extern TaskQueue backgroundQueue;

void pushTask(TaskQueue& queue, int32_t kind, int32_t id);
void pushTaskUnique(TaskQueue& queue, int32_t kind, int32_t id);
Tarea frontTask(const TaskQueue& queue);
void popFront(TaskQueue& queue);
