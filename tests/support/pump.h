#pragma once

#include "core/task_queue.h"
#include "gui/main_window.h"
#include "support/qt_app.h"

// Runs a task the way the window runs every task: queued, then through its pump, until the
// queue is empty and no reload is being read.
inline bool runThroughPump(MainWindow& window, Tarea task) {
    uiQueue.push(std::move(task));
    window.startPump(1);
    return processEventsUntil([&] { return uiQueue.empty() && !window.reloadInFlight(); });
}
