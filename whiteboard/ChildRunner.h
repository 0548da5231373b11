#pragma once
// Runs one helper program of the document import (office converter, PDF tools) as a child
// in a process group of its own, with a deadline and a stop switch: at the deadline or on
// Stop the whole group is killed, so helpers the child started go too. The child's
// standard output can be collected (bounded); its error output is dropped.
//
// Run is called on one thread (the converter's worker); Stop and Reset from any thread.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class CChildRunner {
public:
    enum class End { Exited, TimedOut, Stopped, NotStarted };
    struct Outcome {
        End end = End::NotStarted;
        int exitCode = -1;  // for Exited
    };
    using Deadline = std::chrono::steady_clock::time_point;
    static constexpr std::size_t kMaxOutput = 64 * 1024;

    CChildRunner();
    ~CChildRunner();
    CChildRunner(const CChildRunner&) = delete;
    CChildRunner& operator=(const CChildRunner&) = delete;

    // output: when given, the child's standard output (at most kMaxOutput bytes kept).
    Outcome Run(const std::string& program, const std::vector<std::string>& args, Deadline deadline,
                std::string* output = nullptr);
    // Ends a running child at once and every later Run until Reset.
    void Stop();
    void Reset();
    bool Stopped() const;

private:
    int m_stopFd = -1;  // eventfd, readable while stopped
};
