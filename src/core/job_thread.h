#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One long-lived thread that runs the jobs it is given, one after the other. A thread per job
// would open its database connection and compile its statements anew every time.
class JobThread {
  public:
    JobThread();
    ~JobThread(); // finishes the jobs given, then ends
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void run(std::function<void()> job);

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_; // last: started once the rest is in place
};
