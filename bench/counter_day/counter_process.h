#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The counter program as a child process that the day kills and starts again: its output goes
// to a file, so that nobody has to read a pipe for it.
class CounterProcess {
  public:
    CounterProcess(std::string program, std::vector<std::string> args, std::string workingDir,
                   std::vector<std::string> environment);
    ~CounterProcess();
    CounterProcess(const CounterProcess&) = delete;
    CounterProcess& operator=(const CounterProcess&) = delete;

    bool start(const std::string& outputPath);
    bool running();
    void kill(); // SIGKILL, and waits
    // SIGTERM, then SIGKILL past the time; true when it ended by itself, with status 0.
    bool stop(int waitSeconds);
    pid_t pid() const { return pid_; }
    // Resident memory now, from /proc; 0 when not running.
    long residentKb() const;
    // How the last run ended, as text.
    const std::string& ending() const { return ending_; }

  private:
    bool waitFor(int milliseconds);
    std::string program_;
    std::vector<std::string> args_;
    std::string workingDir_;
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
    std::string ending_;
};
