#pragma once

#include "core/tarea.h"
#include "sync/retry_pause.h"

#include <map>

// Set once the list of quotations was asked to show after the first synchronisation.
extern bool listShown;

// The worker thread's body: fetches the icon once, then polls, processes and runs tasks for
// ever.
[[noreturn]] void workerMain();

// One turn of the worker loop; idleCount is the loop's count of idle seconds since a poll.
void runWorkerCycle(int& idleCount);

// 1 when a task ran (done or not), 0 when both worker queues were empty. lastTaskFailed tells
// whether the task that ran stays for another try.
int runNextWorkerTask();
extern bool lastTaskFailed;
// The pause before the worker queues are tried again after a failed task.
extern RetryPause taskRetry;
// Whether the latest poll reached the service; while not, the worker only polls.
extern bool serviceReachable;
// When the worker last polled (steadySeconds); the poll is due again after the idle wait,
// however busy the worker was meanwhile.
extern double lastPollAt;
// With several transfers in flight, each picture that failed waits out its own pause, by item.
extern std::map<int32_t, RetryPause> pictureRetries;

// True when the task is done and may leave its queue.
bool executeWorkerTask(const Tarea& task);

void downloadSounds();
