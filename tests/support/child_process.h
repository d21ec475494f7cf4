/*
 * Runs a program through fork and execv and lets a test follow its output, signal it and collect
 * its end. Reading appends to output_, which keeps everything seen so far, and wait() stores the
 * status so that later calls return it without waiting again.
 */
#pragma once

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A real child process with its standard output and error captured through a pipe.
class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workingDir) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            // _exit() leaves without running the exit handlers copied from the test process; 127
            // is the shell's usual status for a command that could not be run.
            if (::chdir(workingDir.c_str()) != 0)
                ::_exit(127);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent's write end is closed, so read() reports the end once no process holds the
        // other one.
        out_ = fds[0];
    }
    ~ChildProcess() {
        // A child nobody waited for is killed and reaped, so it does not outlive the test.
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0)
            ::close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output until the text appears or the output ends.
    bool waitForOutput(const std::string& text) {
        // The search covers all output so far, so text split between two reads is still found.
        while (output_.find(text) == std::string::npos) {
            char buffer[256];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // Waits for the end; gives the exit status, or -signal when killed.
    int wait() {
        if (waited_)
            return status_;
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        waited_ = true;
        // This text is not expected to appear, so the call reads on to the end of the output.
        waitForOutput("\x01never\x01");
        // An exit with 3 gives 3; a death by SIGKILL gives -9.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        return status_;
    }

    void kill() { ::kill(pid_, SIGKILL); }
    void signal(int number) { ::kill(pid_, number); }
    const std::string& output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool waited_ = false;
    int status_ = 0;
    std::string output_;
};
