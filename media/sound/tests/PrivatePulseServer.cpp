/*
 * Runs a private pulseaudio process for tests and records what passes through it. Start writes a
 * startup script into the object's temporary folder, points this process's client variables at
 * that folder, spawns the server with its stderr on a pipe, and waits until a log thread sees the
 * startup message. A sink thread then reads the pipe sink's fifo into m_played with a timestamp
 * per read, and FeedSource writes samples into the pipe source's fifo at a 20 ms pace. The log,
 * readiness flags, played samples and reads are guarded by m_lock, and every change notifies
 * m_changed, which all the waits use.
 */
#include "media/sound/tests/PrivatePulseServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

// Passed to posix_spawn so the server inherits the variables Start sets with setenv just before.
extern char** environ;

namespace {

// Gives the first executable pulseaudio among these fixed folders, or an empty string when there
// is none.
std::string FindPulseaudio()
{
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/pulseaudio";
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

}  // namespace

PrivatePulseServer::PrivatePulseServer()
{
    // mkdtemp fills in the XXXXXX in place; on failure m_folder stays empty and Start reports
    // that.
    std::string pattern = (std::filesystem::temp_directory_path() / "qvpulseXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
        m_folder = pattern;
}

PrivatePulseServer::~PrivatePulseServer()
{
    // Stop comes first so that neither the server nor any thread still uses the folder's fifos and
    // socket when it is removed.
    Stop();
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder);
}

bool PrivatePulseServer::Available()
{
    return !FindPulseaudio().empty();
}

bool PrivatePulseServer::Start(std::string& error)
{
    // Ends any earlier server and joins its threads, since assigning to a std::thread that is
    // still joinable would terminate the program.
    Stop();
    // Feeding a pipe whose server has died must fail the write, not end the test.
    signal(SIGPIPE, SIG_IGN);
    const std::string program = FindPulseaudio();
    if (program.empty() || m_folder.empty()) {
        error = "no pulseaudio program or no temporary folder";
        return false;
    }
    const std::string run = m_folder + "/run";
    std::filesystem::create_directories(run);
    std::filesystem::create_directories(m_folder + "/state");
    // A server that was killed leaves its pipes behind; the modules make their own.
    std::filesystem::remove(m_folder + "/sink.fifo");
    std::filesystem::remove(m_folder + "/source.fifo");
    const std::string script = m_folder + "/server.pa";
    {
        std::ofstream pa(script);
        const std::string format = " format=s16le rate=48000 channels=1";
        // With .fail, a command that fails makes the script fail, so the log ends without the
        // ready message and Start reports the log.
        pa << ".fail\n"
           << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << run << "/native\n"
           << "load-module module-null-sink sink_name=null_out" << format << "\n"
           << "load-module module-pipe-sink sink_name=pipe_out use_system_clock_for_timing=yes file=" << m_folder
           << "/sink.fifo" << format << "\n"
           << "load-module module-pipe-source source_name=pipe_in file=" << m_folder << "/source.fifo" << format << "\n"
           << "set-default-sink null_out\n";
    }
    // These are process-wide, so they affect every client this process creates afterwards, not
    // only those made through this object.
    setenv("PULSE_SERVER", ServerAddress().c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", run.c_str(), 1);
    setenv("PULSE_STATE_PATH", (m_folder + "/state").c_str(), 1);
    setenv("PULSE_CONFIG_PATH", (m_folder + "/state").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (m_folder + "/client.conf").c_str(), 1);
    // autospawn = no keeps clients from starting a server of their own when this one is gone.
    std::ofstream(m_folder + "/client.conf") << "autospawn = no\n";

    int logPipe[2];
    // Close-on-exec keeps the read end out of the child; the dup2 onto descriptor 2 gives the
    // child a copy without that flag.
    if (pipe2(logPipe, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, logPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {program,
                                     "-n",
                                     "-F",
                                     script,
                                     "--daemonize=no",
                                     "--use-pid-file=no",
                                     "--system=no",
                                     "--exit-idle-time=-1",
                                     "--realtime=no",
                                     "--high-priority=no",
                                     "--disable-shm=yes",
                                     "--log-target=stderr",
                                     "--log-level=info",
                                     "--log-meta=no",
                                     "--log-time=no"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // argv points into the strings in args, which stay alive until after this call.
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or DrainLog would never see end of file when the
    // server exits.
    close(logPipe[1]);
    if (rc != 0) {
        close(logPipe[0]);
        m_pid = -1;
        error = std::string("cannot start pulseaudio: ") + std::strerror(rc);
        return false;
    }
    {
        // Reset before the log thread starts, so a readiness flag left over from an earlier run
        // cannot satisfy the wait below.
        std::lock_guard<std::mutex> lock(m_lock);
        m_ready = false;
        m_logEnded = false;
        m_log.clear();
        m_played.clear();
        m_reads.clear();
    }
    m_logThread = std::thread(&PrivatePulseServer::DrainLog, this, logPipe[0]);
    // Ready is what the server itself says once its startup script has run.
    std::unique_lock<std::mutex> lock(m_lock);
    // Wakes when the server reports readiness or its stderr closes; it gives up after 30 s.
    m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_ready || m_logEnded; });
    if (!m_ready) {
        error = "pulseaudio did not start:\n" + m_log;
        lock.unlock();
        // The log thread is still running; Kill reaps the process and its Stop joins that thread.
        Kill();
        return false;
    }
    lock.unlock();
    // The sink's pipe: opened without waiting (the server holds it open for writing).
    m_sinkFd = open((m_folder + "/sink.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_sinkStop = false;
    m_sinkThread = std::thread(&PrivatePulseServer::CollectSink, this);
    return true;
}

void PrivatePulseServer::DrainLog(int fd)
{
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(m_lock);
        m_log.append(chunk, static_cast<std::size_t>(n));
        // The whole log is searched each time, so the message is found even when it was split
        // across two reads.
        if (!m_ready && m_log.find("Daemon startup complete") != std::string::npos)
            m_ready = true;
        m_changed.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(m_lock);
    m_logEnded = true;
    m_changed.notify_all();
}

void PrivatePulseServer::CollectSink()
{
    std::vector<char> bytes;
    char chunk[8192];
    while (!m_sinkStop && m_sinkFd >= 0) {
        pollfd p{m_sinkFd, POLLIN, 0};
        // The 50 ms timeout bounds how long Stop waits for m_sinkStop to be noticed.
        if (poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = read(m_sinkFd, chunk, sizeof chunk);
        // Zero means no writer holds the fifo any more.
        if (n == 0)
            break;  // the server has gone
        if (n < 0)
            continue;
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        bytes.insert(bytes.end(), chunk, chunk + n);
        std::lock_guard<std::mutex> lock(m_lock);
        // Only whole 16-bit samples move to m_played; e.g. 8193 buffered bytes give 4096 samples
        // and one byte kept for the next read.
        const std::size_t whole = bytes.size() / 2;
        const std::size_t at = m_played.size();
        // A read that completes no sample adds no entry, so first-sample indices in m_reads
        // strictly increase, starting at 0.
        if (whole > 0)
            m_reads.emplace_back(at, now);
        m_played.resize(at + whole);
        std::memcpy(m_played.data() + at, bytes.data(), whole * 2);
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole * 2));
        m_changed.notify_all();
    }
}

void PrivatePulseServer::FeedSource(std::vector<short> samples)
{
    // Joining the earlier feed makes successive feeds play in order.
    if (m_feedThread.joinable())
        m_feedThread.join();
    const std::string fifo = m_folder + "/source.fifo";
    m_feedThread = std::thread([fifo, samples = std::move(samples)] {
        // The server holds the pipe open for reading, so this open does not wait.
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        // 48000 / 50 = 960 samples, 1920 bytes, per 20 ms chunk; the last chunk may be shorter.
        constexpr std::size_t kChunk = kRate / 50;
        auto next = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < samples.size(); at += kChunk) {
            const char* p = reinterpret_cast<const char*>(samples.data() + at);
            std::size_t left = std::min(kChunk, samples.size() - at) * 2;
            while (left > 0) {
                // Writes can be partial; with SIGPIPE ignored, a reader that has gone makes write
                // fail, which ends the feed.
                const ssize_t n = write(fd, p, left);
                if (n <= 0)
                    break;
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            if (left > 0)
                break;
            // Absolute deadlines keep time spent writing from adding up as drift.
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
        close(fd);
    });
}

std::vector<short> PrivatePulseServer::Played()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_played;
}

std::size_t PrivatePulseServer::PlayedCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_played.size();
}

double PrivatePulseServer::PlayedAtMs(std::size_t at)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (at >= m_played.size() || m_reads.empty())
        return -1.0;
    // The first read starting after `at`, stepped back, is the read that took it; m_reads begins
    // at sample 0, so the step back stays in range. Example: reads (0, 1000.0) and (960, 1025.0),
    // at = 1000 gives 1025 + 40 * 1000 / 48000 ≈ 1025.83 ms.
    auto read = std::upper_bound(m_reads.begin(), m_reads.end(), at,
                                 [](std::size_t sample, const auto& r) { return sample < r.first; });
    --read;
    return read->second + static_cast<double>(at - read->first) * 1000.0 / kRate;
}

std::vector<short> PrivatePulseServer::PlayedFrom(std::size_t at)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (at >= m_played.size())
        return {};
    return std::vector<short>(m_played.begin() + static_cast<std::ptrdiff_t>(at), m_played.end());
}

bool PrivatePulseServer::WaitPlayed(std::size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // False when the timeout passes before n samples have arrived.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_played.size() >= n; });
}

int PrivatePulseServer::Pactl(const std::string& arguments, std::string* out)
{
    // Runs through the shell, with pactl's errors merged into the text it returns.
    const std::string command = "pactl --server='" + ServerAddress() + "' " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char chunk[512];
    std::string text;
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        text += chunk;
    const int status = pclose(pipe);
    if (out)
        *out = text;
    // -1 also when the command ended by a signal rather than an exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PrivatePulseServer::Log()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

std::size_t PrivatePulseServer::WaitLog(const std::string& text, std::size_t from)
{
    std::unique_lock<std::mutex> lock(m_lock);
    std::size_t at = std::string::npos;
    // The search is repeated on every change to the log; a server whose log has ended stops the
    // wait at once.
    m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
        at = m_log.find(text, from);
        return at != std::string::npos || m_logEnded;
    });
    return at;
}

void PrivatePulseServer::Pause()
{
    // Nothing is signalled when no server process is running.
    if (m_pid > 0)
        kill(m_pid, SIGSTOP);
}

void PrivatePulseServer::Resume()
{
    if (m_pid > 0)
        kill(m_pid, SIGCONT);
}

void PrivatePulseServer::Kill()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // Reaping here also keeps Stop from signalling a process that no longer exists.
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    Stop();
}

void PrivatePulseServer::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGCONT);  // a paused server must be able to end
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // Set only after the server has ended, so the sink thread has stopped reading what it
    // produced.
    m_sinkStop = true;
    if (m_sinkThread.joinable())
        m_sinkThread.join();
    if (m_sinkFd >= 0) {
        close(m_sinkFd);
        m_sinkFd = -1;
    }
    if (m_feedThread.joinable())
        m_feedThread.join();
    // Joined last: the log thread ends once the server's stderr closes, which the process ending
    // above brings about.
    if (m_logThread.joinable())
        m_logThread.join();
}
