#pragma once
// A PulseAudio server of a test's own: its runtime folder and socket in a fresh temporary
// folder, no system or user configuration, a null sink ("null_out"), a pipe source
// ("pipe_in", fed through FeedSource) and a pipe sink ("pipe_out", collected into
// Played()), all 16-bit mono at 48 kHz. While it runs, PULSE_SERVER and
// PULSE_RUNTIME_PATH point this process's clients at it. Start returns once the
// server says it is ready; Stop ends it (Kill: at once, as a crash would).

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class PrivatePulseServer {
public:
    static constexpr int kRate = 48000;

    PrivatePulseServer();
    ~PrivatePulseServer();

    // false when the pulseaudio program is not installed.
    static bool Available();

    bool Start(std::string& error);
    void Stop();
    void Kill();
    bool Running() const { return m_pid > 0; }

    const std::string& Folder() const { return m_folder; }
    std::string ServerAddress() const { return "unix:" + m_folder + "/run/native"; }

    // Writes the samples into the pipe source at a microphone's pace, 20 ms at a time (on
    // a thread of its own): the pipe source passes on whatever it is given at once, and a
    // capture stream keeps only a few blocks.
    void FeedSource(std::vector<short> samples);
    // What the pipe sink has written so far; WaitPlayed waits for n samples.
    std::vector<short> Played();
    std::size_t PlayedCount();
    // What it has written from sample `at` on (empty when nothing more yet).
    std::vector<short> PlayedFrom(std::size_t at);
    bool WaitPlayed(std::size_t n, int timeoutMs);
    // When played sample `at` came out of the sink's pipe (steady clock, ms): the time of
    // the read that took it, plus its place in what that read took. Negative when it has
    // not come out yet.
    double PlayedAtMs(std::size_t at);

    // Runs a pactl command against this server; returns its exit status, out its output.
    int Pactl(const std::string& arguments, std::string* out = nullptr);

    std::string Log();
    // Waits until the log holds `text` after offset `from`; its offset in the log, or
    // npos when the server ended or 20 s passed first.
    std::size_t WaitLog(const std::string& text, std::size_t from = 0);

    // Stops the server's process where it stands (SIGSTOP), as a server too busy to answer;
    // Resume lets it go on.
    void Pause();
    void Resume();

private:
    void DrainLog(int fd);
    void CollectSink();

    std::string m_folder;
    pid_t m_pid = -1;
    std::thread m_logThread;
    std::thread m_feedThread;
    std::thread m_sinkThread;
    std::atomic<bool> m_sinkStop{false};
    int m_sinkFd = -1;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_log;
    bool m_ready = false;
    bool m_logEnded = false;
    std::vector<short> m_played;
    // First sample and steady-clock time (ms) of each read from the sink's pipe.
    std::vector<std::pair<std::size_t, double>> m_reads;
};
