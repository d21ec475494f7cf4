/*
 * Runs one program at a time as a child process through fork and exec, and holds its pid until the
 * child is reaped. running(), kill() and stop() reap through waitFor(), which records the ending
 * and resets pid_ to -1. A new start() belongs after such an end, because it overwrites pid_ and a
 * child still running would be lost from view.
 */
#include "counter_day/counter_process.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

CounterProcess::CounterProcess(std::string program, std::vector<std::string> args,
                               std::string workingDir, std::vector<std::string> environment)
    : program_(std::move(program)), args_(std::move(args)), workingDir_(std::move(workingDir)),
      environment_(std::move(environment)) {}

CounterProcess::~CounterProcess() {
    if (pid_ > 0)
        kill();
}

bool CounterProcess::start(const std::string& outputPath) {
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        return false;
    std::vector<char*> argv{program_.data()};
    for (auto& a : args_)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        if (::chdir(workingDir_.c_str()) != 0)
            ::_exit(127);
        // putenv keeps the pointer and not a copy, so the strings must stay in environment_ until
        // the exec.
        for (auto& e : environment_)
            ::putenv(e.data());
        ::execv(program_.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out);
    // True says only that the fork worked: a failed chdir or exec shows later, as the ending "exit
    // 127".
    return pid_ > 0;
}

bool CounterProcess::running() {
    if (pid_ <= 0)
        return false;
    return !waitFor(0);
}

bool CounterProcess::waitFor(int milliseconds) {
    for (int waited = 0;; waited += 20) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            ending_ = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                          : "exit " + std::to_string(WEXITSTATUS(status));
            // Once reaped, the pid may be given to another process; -1 keeps later signals from
            // reaching it.
            pid_ = -1;
            return true;
        }
        if (waited >= milliseconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CounterProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    waitFor(60000);
}

bool CounterProcess::stop(int waitSeconds) {
    if (pid_ <= 0)
        return false;
    ::kill(pid_, SIGTERM);
    // The program writes what it holds and ends by the signal again, as a program should.
    if (waitFor(waitSeconds * 1000))
        return ending_ == "exit 0" || ending_ == "signal 15";
    kill();
    // Set after kill(), whose wait has just written "signal 9" here.
    ending_ = "did not end within " + std::to_string(waitSeconds) + " s of SIGTERM";
    return false;
}

long CounterProcess::residentKb() const {
    if (pid_ <= 0)
        return 0;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}
