/*
 * Hands jobs from callers to one thread through a locked list; the destructor wakes the loop,
 * which ends once that list is empty.
 */
#include "core/job_thread.h"

JobThread::JobThread() : thread_([this] { loop(); }) {}

JobThread::~JobThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void JobThread::run(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void JobThread::loop() {
    for (;;) {
        std::vector<std::function<void()>> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return; // stopping, nothing left
            // Takes the whole batch, so that jobs run without the lock and may call run()
            // themselves.
            jobs.swap(jobs_);
        }
        for (auto& job : jobs)
            job();
    }
}
