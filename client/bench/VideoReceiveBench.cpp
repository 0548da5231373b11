// One client receiving sixteen members' cameras (352 x 288, 15 frames a second, the
// test-pattern camera through the real engine and the reference servers on loopback),
// all sixteen shown in layout 9. Each run is two fresh processes: the servers and the
// sixteen senders (a conference login and a media-control object each) in one, the
// receiving client alone in the other, so that what is measured is that client only:
//   - cpu_pct: CPU time of all the receiving client's threads over the measured wall
//     time, in percent of one core (target under 50);
//   - late_p50_ms / late_p99_ms: lateness of a 5 ms UI-thread timer's ticks against
//     their interval (target p99 under 16);
//   - rss_mb: the client's resident memory with the sixteen windows showing video
//     (target under 200);
//   - live_streams: windows whose frame number moved on over the measured time (16).
// Run it on its own (--benchmark_filter=SixteenReceived): it must be the first in its
// process to use Qt.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "client/panels/Qdlgbase.h"
#include "client/tests/CameraMember.h"
#include "client/tests/ShownFrame.h"
#include "common/LangText.h"
#include "platform/IniFile.h"
#include "testing/servers/conference/ConfServer.h"
#include "testing/servers/media/AVServer.h"

namespace {

// Receive waits until it sees exactly this many other users with video, and the room's capacity in
// RunSenders is this plus one, for the sixteen senders and the viewer.
constexpr int kStreams = 16;
constexpr DWORD kRoom = 101;
constexpr DWORD kAVPassword = 0x5A5A1234;
constexpr const char* kVersion = "1.0.0.1";
// Each probe tick's lateness is its gap since the previous tick minus this interval, floored at
// zero. For example, a tick 21 ms after the last one counts as 16 ms late.
constexpr int kProbeMs = 5;
constexpr int kWarmUpMs = 2000;
// Memory is sampled halfway through this span (at 5 s) and again at its end, and the larger value
// is kept.
constexpr int kMeasureMs = 10000;
// Each repetition forks a fresh pair of processes, so no Qt or server state carries from one run
// to the next.
constexpr int kRuns = 5;

// Passed as raw bytes over a pipe. A zero conf port is the senders' way of saying a camera member
// failed.
struct Ports {
    WORD conf = 0, av = 0;
};

// Copied byte for byte from the receiver's process to the parent through a pipe, so it holds only
// plain fields and a fixed text buffer. A result with ok left at 0 carries its reason in error.
struct RunResult {
    int ok = 0;  // 1 when the run measured
    double cpuPct = 0, lateP50 = 0, lateP99 = 0, rssMb = 0;
    int live = 0;
    char error[96] = {};
};

// mkdtemp fills in the XXXXXX in the string's own buffer. The trailing slash lets callers append
// file names directly, and an empty result means the folder could not be made.
std::string MakeTempDir()
{
    std::string dir = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return std::string();
    return dir + "/";
}

// Loops over partial writes. On an error or a zero-byte write it gives up silently, and the
// reader's ReadAll then fails on the short data.
void WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Returns false if the other end closes before size bytes arrive. This is how OneRun notices a
// child that ended without writing its part.
bool ReadAll(int fd, void* data, std::size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The same names are registered as server users and used as the senders' logins, so both must come
// from here.
std::string Member(int i)
{
    return "cam" + std::to_string(i);
}

// The servers and the senders: writes the ports to portsFd, then sends until stopFd closes.
[[noreturn]] void RunSenders(int portsFd, int stopFd)
{
    // The media server starts first because the conference configuration needs its port and
    // password.
    CAVServer av;
    ST_AV_SERVER_OPTIONS options;
    options.bCheckPassword = true;
    options.dwPassword = kAVPassword;
    av.Start(options);
    ConfServerConfig config;
    config.version = kVersion;
    config.rooms.push_back(ConfServerRoom{kRoom, "Video", kStreams + 1, "", 0});
    config.users["viewer"] = "pw";
    for (int i = 0; i < kStreams; ++i)
        config.users[Member(i)] = "pw";
    config.av.port = av.Port();
    config.av.password = kAVPassword;
    CConfServer conf(config);
    conf.Start(0);
    const Ports ports{conf.Port(), av.Port()};
    std::vector<std::unique_ptr<CCameraMember>> members;
    for (int i = 0; i < kStreams; ++i)
        members.push_back(std::make_unique<CCameraMember>(ports.conf, kVersion, kRoom, ports.av, kAVPassword, Member(i),
                                                          "pw", 352, 288, 15));
    bool all = std::all_of(members.begin(), members.end(), [](const auto& m) { return m->Ok(); });
    // If any member failed to come up, zeros are sent instead of the ports.
    const Ports sent = all ? ports : Ports{};
    WriteAll(portsFd, &sent, sizeof sent);
    char byte = 0;
    // Blocks until the stop pipe reaches end of file. That happens only once every write end is
    // closed: the parent's at the end of OneRun and the receiver child's, since both children
    // close theirs after forking.
    while (::read(stopFd, &byte, 1) > 0) {
    }
    members.clear();
    conf.Stop();
    av.Stop();
    // _exit skips the exit handlers and static destructors this forked child inherited from the
    // benchmark process.
    _exit(0);
}

// Runs done at least once, and between checks processes Qt events for up to 20 ms. The timeout is
// tested only after done has returned false.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// RUSAGE_SELF sums user and system time over all threads of the process. The microsecond parts may
// add up past a million, which the division absorbs.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The second field of statm is resident pages. For example, 40960 pages of 4096 bytes give 160 MB.
// If the file cannot be read, the result is 0.
double RssMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU ticks of each thread of this process by thread id, with its name.
std::map<std::string, std::pair<std::string, long>> ThreadTicks()
{
    std::map<std::string, std::pair<std::string, long>> ticks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        if (FILE* f = std::fopen((entry.path() / "comm").c_str(), "r")) {
            char text[64] = {};
            if (std::fgets(text, sizeof text, f))
                comm = text;
            std::fclose(f);
        }
        std::string stat;
        if (FILE* f = std::fopen((entry.path() / "stat").c_str(), "r")) {
            char text[1024] = {};
            if (std::fgets(text, sizeof text, f))
                stat = text;
            std::fclose(f);
        }
        // The thread name inside the parentheses may itself contain spaces or ')', so the last ')'
        // marks where the fixed fields start.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
        long utime = 0, stime = 0;
        std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime);
        // The comm file ends its name with a newline.
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        ticks[entry.path().filename().string()] = {comm, utime + stime};
    }
    return ticks;
}

// With QV_BENCH_THREADS set, where the measured CPU went, by thread name.
void PrintThreadShare(const std::map<std::string, std::pair<std::string, long>>& before, double wallSeconds)
{
    // Threads that started after the first snapshot count from zero, and threads that have since
    // ended drop out. Threads are grouped by name with their count. Ticks are converted through
    // the clock rate, so 250 ticks at 100 Hz over 10 s show as 25%.
    if (std::getenv("QV_BENCH_THREADS") == nullptr)
        return;
    std::map<std::string, std::pair<long, int>> byName;
    for (const auto& [tid, now] : ThreadTicks()) {
        const auto it = before.find(tid);
        auto& slot = byName[now.first];
        slot.first += now.second - (it != before.end() ? it->second.second : 0);
        ++slot.second;
    }
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& [name, share] : byName)
        if (share.first > 0)
            std::fprintf(stderr, "  %-20s x%-3d %5.1f%%\n", name.c_str(), share.second,
                         100.0 * static_cast<double>(share.first) / hz / wallSeconds);
}

RunResult Fail(const char* why)
{
    RunResult result;
    std::snprintf(result.error, sizeof result.error, "%s", why);
    return result;
}

// The receiving client: logs in, shows the sixteen cameras in layout 9 and measures.
RunResult Receive(const Ports& ports)
{
    // Kept static because QApplication holds on to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "client_bench";
    static char* argv[] = {name, nullptr};
    // Offscreen is used only when there is no display, and with overwrite 0 an existing
    // QT_QPA_PLATFORM setting wins.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string dir = MakeTempDir();
    if (dir.empty())
        return Fail("no temporary folder");
    InitSkinPathsAt(dir);
    g_strProgramIni = dir + "Quvelan.ini";
    // Every client message is answered OK without being shown, so no dialog can block the run.
    SetClientMessagePresenter([](const std::string&, const std::string&, int) { return IDOK; });
    qv::IniFile::WriteString("appinfo", "Version", kVersion, g_strProgramIni);
    qv::IniFile::WriteInt("appinfo", "port", ports.conf, g_strProgramIni);
    qv::IniFile::WriteInt("appinfo", "showsound", 0, g_strProgramIni);

    auto frame = std::make_unique<QMainFrame>();
    char error[256] = {};
    ST_CONF_LIST_ITEM* rooms = nullptr;
    int count = 0;
    WORD left = 0;
    // The room list must come back with result 1. Its array is freed straight away, since only the
    // login matters.
    if (frame->ConnectServer("127.0.0.1", error) != 0 || frame->GetConfList("viewer", "pw", &rooms, &count) != 1)
        return Fail("no room list");
    delete[] rooms;
    if (frame->LoginConf(kRoom, "viewer", "pw", &left, 0) != 0)
        return Fail("login failed");
    frame->Create();
    frame->resize(1280, 800);
    frame->SetLayout(9);
    std::vector<WORD> senders;
    // Rebuilds the sender list on each poll. It skips the viewer's own ID and keeps users whose
    // low bHasVideo bit is set, succeeding once exactly sixteen are found.
    if (!WaitFor(
            [&] {
                senders.clear();
                ST_USER_INFO* users = nullptr;
                const int count = frame->GetUserArray(&users);
                for (int i = 0; i < count; ++i)
                    if (users[i].wUserID != frame->GetMyUserID() && (users[i].bHasVideo & 1))
                        senders.push_back(users[i].wUserID);
                delete[] users;
                return static_cast<int>(senders.size()) == kStreams;
            },
            30000))
        return Fail("the senders were not seen");
    for (WORD id : senders)
        frame->RecvVideo(id, true);
    if (!WaitFor(
            [&] {
                for (WORD id : senders) {
                    Qdlgbase* window = frame->FindVideoWindow(id);
                    if (!window || !window->HasPicture())
                        return false;
                }
                return true;
            },
            60000))
        return Fail("not every camera reached its window");

    // Warm up, then measure with a probe timer running on the UI thread.
    {
        // A nested loop keeps video flowing during the warm-up. A blocking sleep would stall the
        // UI thread.
        QEventLoop loop;
        QTimer::singleShot(kWarmUpMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A negative frame number means the window shows nothing yet, and such a window is not counted
    // as live below.
    std::vector<int> before;
    for (WORD id : senders)
        before.push_back(ShownFrameNumber(*frame->FindVideoWindow(id)));
    std::vector<double> late;
    auto last = std::chrono::steady_clock::now();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        late.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - last).count() - kProbeMs));
        last = now;
    });
    const auto threads0 = ThreadTicks();
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    // Resetting last to the measurement start makes the first tick's gap begin where the CPU and
    // wall snapshots were taken.
    last = wall0;
    probe.start(kProbeMs);
    double rss = 0;
    {
        QEventLoop loop;
        // Without a context object, this single shot runs on this thread inside the loop below.
        QTimer::singleShot(kMeasureMs / 2, [&] { rss = RssMb(); });
        QTimer::singleShot(kMeasureMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    probe.stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    PrintThreadShare(threads0, wall);
    RunResult result;
    result.ok = 1;
    // Several busy threads can push this past 100, since the scale is one core.
    result.cpuPct = 100.0 * cpu / wall;
    result.rssMb = std::max(rss, RssMb());
    std::sort(late.begin(), late.end());
    // Takes the sorted sample at index floor(q × n), clamped to the last one. For example, about
    // 2000 ticks in 10 s give p99 at index 1980. With no ticks it returns 0.
    auto at = [&](double q) {
        return late.empty() ? 0.0 : late[std::min(late.size() - 1, static_cast<std::size_t>(q * late.size()))];
    };
    result.lateP50 = at(0.50);
    result.lateP99 = at(0.99);
    for (std::size_t i = 0; i < senders.size(); ++i) {
        const int now = ShownFrameNumber(*frame->FindVideoWindow(senders[i]));
        if (now >= 0 && before[i] >= 0 && now != before[i])
            ++result.live;
    }
    // The window is destroyed before its temporary folder is removed. The error_code form keeps a
    // failed removal from throwing.
    frame.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}

// One run: the senders' process, then the receiver's; the receiver's result.
RunResult OneRun()
{
    int portsPipe[2], stopPipe[2], resultPipe[2];
    if (pipe(portsPipe) != 0 || pipe(stopPipe) != 0 || pipe(resultPipe) != 0)
        return Fail("no pipes");
    const pid_t senders = fork();
    // Each child closes the pipe ends it does not use. Above all, it closes the stop pipe's write
    // end, or the senders would never see end of file.
    if (senders == 0) {
        ::close(portsPipe[0]);
        ::close(stopPipe[1]);
        ::close(resultPipe[0]);
        ::close(resultPipe[1]);
        RunSenders(portsPipe[1], stopPipe[0]);
    }
    ::close(portsPipe[1]);
    ::close(stopPipe[0]);
    Ports ports;
    RunResult result;
    // Short-circuiting on a failed fork avoids reading from a pipe nobody writes.
    if (senders < 0 || !ReadAll(portsPipe[0], &ports, sizeof ports) || ports.conf == 0) {
        result = Fail("the senders did not start");
    } else {
        const pid_t receiver = fork();
        // The receiver is forked from the parent, which never creates a QApplication, so each
        // run's client starts Qt fresh.
        if (receiver == 0) {
            ::close(resultPipe[0]);
            ::close(stopPipe[1]);
            const RunResult measured = Receive(ports);
            WriteAll(resultPipe[1], &measured, sizeof measured);
            _exit(0);
        }
        ::close(resultPipe[1]);
        // The parent has closed its copy of the write end, so a receiver that crashes makes
        // ReadAll fail instead of hang.
        if (receiver < 0 || !ReadAll(resultPipe[0], &result, sizeof result))
            result = Fail("the receiver ended without a result");
        if (receiver > 0)
            waitpid(receiver, nullptr, 0);
    }
    ::close(portsPipe[0]);
    ::close(resultPipe[0]);
    ::close(stopPipe[1]);
    if (senders > 0)
        waitpid(senders, nullptr, 0);
    return result;
}

void BM_SixteenReceivedStreams(benchmark::State& state)
{
    // The parent must stay free of Qt, since each receiver child creates its own QApplication.
    if (QCoreApplication::instance() != nullptr) {
        state.SkipWithError("Qt already runs in this process: run this benchmark on its own");
        return;
    }
    for (auto _ : state) {
        const RunResult result = OneRun();
        if (!result.ok) {
            state.SkipWithError(result.error);
            return;
        }
        state.counters["cpu_pct"] = result.cpuPct;
        state.counters["late_p50_ms"] = result.lateP50;
        state.counters["late_p99_ms"] = result.lateP99;
        state.counters["rss_mb"] = result.rssMb;
        state.counters["live_streams"] = result.live;
    }
}

// One iteration per repetition, timed by wall clock. The reported time therefore includes process
// start, login and warm-up, while the counters hold the measurement itself.
BENCHMARK(BM_SixteenReceivedStreams)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
