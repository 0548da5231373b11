// The UI thread's responsiveness while the client logs in, sits in an idle room and polls
// a busy room (eight other members chatting, asking to speak and changing their devices
// many times a second), each over several runs:
//   - timer lateness: a 5 ms UI-thread timer's ticks late against their interval, p50,
//     p99 and max (targets: p99 under 16 ms, max under 50 ms);
//   - blocked share: the part of the wall time the UI thread spent off the CPU outside
//     the event loop's own idle wait, i.e. blocked in system calls while handling events
//     (from /proc/thread-self/schedstat; target under 5%).
// The longest gap between two ticks is kept as before (reference 100 ms).

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/app/ConfClientSteps.h"
#include "client/app/LoginStepRunner.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "common/LangText.h"
#include "common/Md5.h"
#include "platform/IniFile.h"
#include "testing/servers/conference/ConfServer.h"
#include "testing/servers/media/AVServer.h"

namespace {

constexpr double kReferenceMs = 100.0;
constexpr int kProbeMs = 5;
constexpr int kNoisyMembers = 8;
constexpr int kRoomSeconds = 3;
constexpr int kLoginsPerRun = 20;  // enough probe ticks for a p99
constexpr int kRuns = 3;
constexpr const char* kVersion = "1.0.0.1";

using Clock = std::chrono::steady_clock;

// The UI thread's time split into waits in the event loop and everything else, with the
// scheduler's view of each part (/proc/thread-self/schedstat: time on a CPU, time waiting
// for one). A wait starts when the event dispatcher is about to block and ends when it
// delivers the next event or wakes; the rest is work, and work off the CPU without
// waiting for a CPU is time blocked in system calls.
class WaitAccounting {
public:
    void Open() { m_fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC); }
    void BeginWait()
    {
        if (!m_waiting)
            Mark(true);
    }
    void EndWait()
    {
        if (m_waiting)
            Mark(false);
    }
    // Starts new totals.
    void Reset()
    {
        Mark(m_waiting);
        m_wallNs = m_workWallNs = m_workRunNs = m_workQueueNs = m_queueNs = 0;
    }
    // Ends the totals' last segment.
    void Close() { Mark(m_waiting); }
    double WallNs() const { return m_wallNs; }
    double QueueNs() const { return m_queueNs; }
    double BlockedNs() const { return std::max(0.0, m_workWallNs - m_workRunNs - m_workQueueNs); }

private:
    // The time on a CPU from the thread's CPU clock, which counts up to now; schedstat's
    // figure for a running thread lags until the next scheduler tick, which in a few
    // milliseconds of work reads as time blocked. The time waiting for a CPU from
    // schedstat, which only changes while the thread is not running.
    void Read(double& run, double& queue) const
    {
        char text[128] = {};
        double schedRun = 0;
        run = queue = 0;
        if (m_fd >= 0 && ::pread(m_fd, text, sizeof(text) - 1, 0) > 0)
            std::sscanf(text, "%lf %lf", &schedRun, &queue);
        timespec cpu{};
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
            run = static_cast<double>(cpu.tv_sec) * 1e9 + static_cast<double>(cpu.tv_nsec);
        else
            run = schedRun;
    }
    // Ends the current segment (work or wait) and starts the next.
    void Mark(bool waitingNext)
    {
        const Clock::time_point now = Clock::now();
        double run = 0, queue = 0;
        Read(run, queue);
        if (m_started) {
            const double wall = std::chrono::duration<double, std::nano>(now - m_at).count();
            m_wallNs += wall;
            m_queueNs += queue - m_queue;
            if (!m_waiting) {
                m_workWallNs += wall;
                m_workRunNs += run - m_run;
                m_workQueueNs += queue - m_queue;
            }
        }
        m_started = true;
        m_at = now;
        m_run = run;
        m_queue = queue;
        m_waiting = waitingNext;
    }

    int m_fd = -1;
    bool m_started = false;
    bool m_waiting = false;
    Clock::time_point m_at;
    double m_run = 0, m_queue = 0;
    double m_wallNs = 0, m_workWallNs = 0, m_workRunNs = 0, m_workQueueNs = 0, m_queueNs = 0;
};

WaitAccounting g_uiThread;

// Every event the UI thread delivers ends a wait of its event loop.
class BenchApplication : public QApplication {
public:
    BenchApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override
    {
        g_uiThread.EndWait();
        return QApplication::notify(receiver, event);
    }
};

QApplication& App()
{
    static int argc = 1;
    static char name[] = "client_bench";
    static char* argv[] = {name, nullptr};
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = [] {
        auto* created = new BenchApplication(argc, argv);
        g_uiThread.Open();
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { g_uiThread.BeginWait(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { g_uiThread.EndWait(); });
        return created;
    }();
    return *app;
}

// Watches the UI thread over one or more windows: the lateness of every tick of a
// kProbeMs timer, and the share of the wall time it was blocked in system calls.
class UiProbe {
public:
    UiProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTick(); });
    }

    void Start()
    {
        m_last = Clock::now();
        g_uiThread.Reset();
        m_measuring = true;
        m_timer.start(kProbeMs);
    }
    void Stop()
    {
        m_timer.stop();
        m_measuring = false;
        g_uiThread.Close();
        m_wallNs += g_uiThread.WallNs();
        m_blockedNs += g_uiThread.BlockedNs();
        m_queueNs += g_uiThread.QueueNs();
    }

    void Report(benchmark::State& state) const
    {
        std::vector<double> late = m_lateMs;
        std::sort(late.begin(), late.end());
        auto at = [&](double q) {
            return late.empty() ? 0.0 : late[std::min(late.size() - 1, static_cast<std::size_t>(q * late.size()))];
        };
        state.counters["late_p50_ms"] = at(0.50);
        state.counters["late_p99_ms"] = at(0.99);
        state.counters["late_max_ms"] = late.empty() ? 0.0 : late.back();
        state.counters["blocked_pct"] = m_wallNs > 0 ? 100.0 * m_blockedNs / m_wallNs : 0.0;
        // Waiting for a CPU (a loaded machine), not blocked: told apart.
        state.counters["runqueue_pct"] = m_wallNs > 0 ? 100.0 * m_queueNs / m_wallNs : 0.0;
        state.counters["max_gap_ms"] = m_maxGapMs;
        state.counters["gap_ratio_to_100ms"] = m_maxGapMs / kReferenceMs;
        state.counters["ticks"] = static_cast<double>(late.size());
    }

private:
    void OnTick()
    {
        const Clock::time_point now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
        m_last = now;
        if (!m_measuring)
            return;
        m_lateMs.push_back(std::max(0.0, gap - kProbeMs));
        m_maxGapMs = std::max(m_maxGapMs, gap);
    }

    QTimer m_timer;
    Clock::time_point m_last;
    bool m_measuring = false;
    double m_wallNs = 0;
    double m_blockedNs = 0;
    double m_queueNs = 0;
    double m_maxGapMs = 0;
    std::vector<double> m_lateMs;
};

// A member on its own thread that chats to the room every 40 ms, toggles its speech
// request every 480 ms and changes its device information every 320 ms, draining what
// the room sends it.
class NoisyMember {
public:
    NoisyMember(WORD port, const std::string& name) : m_thread([this, port, name] { Run(port, name); }) {}
    ~NoisyMember()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run(WORD port, const std::string& name)
    {
        IConfManager* manager = QV_CreateConfManager();
        char serverVersion[20] = {};
        ST_SERVER_ADDR* servers = nullptr;
        ST_CONF_LIST_ITEM* rooms = nullptr;
        int count = 0;
        const std::string digest = Md5Hex("pw");
        if (manager->ConnectServer("127.0.0.1", port, kVersion, serverVersion, &servers) < 0 ||
            manager->GetConfList(name.c_str(), digest.c_str(), &rooms, &count) != 0 ||
            manager->LoginConf(101, name.c_str(), digest.c_str(), 0) != 0) {
            QV_DestroyConfManager(manager);
            return;
        }
        manager->FreeConfList();
        const std::u16string text = u"大家好，这是一条忙碌会议室里的聊天消息";
        std::vector<BYTE> chat(4 + (text.size() + 1) * 2, 0);
        std::memcpy(chat.data() + 4, text.data(), text.size() * 2);
        int round = 0;
        while (!m_stop) {
            manager->TransmitData(0, TD_CHAT_TEXT, chat.data(), static_cast<DWORD>(chat.size()));
            if (++round % 12 == 0)
                manager->RequestSpeek((round / 12) % 2 == 1);
            if (round % 8 == 0)
                manager->UpdateDeviceInfo(1, static_cast<BYTE>((round / 8) % 2), 1, 0, 1, 0);
            // This member's own poll waits up to 50 ms; the room is drained between messages.
            const auto until = Clock::now() + std::chrono::milliseconds(40);
            while (!m_stop && Clock::now() < until)
                if (manager->PollRecv() < 0)
                    m_stop = true;
        }
        manager->CloseConf();
        QV_DestroyConfManager(manager);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The reference servers with room 101, the client's program folder and settings; made once.
class Room {
public:
    Room()
    {
        App();
        m_dir = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
        if (!mkdtemp(m_dir.data()))
            return;
        m_dir += "/";
        InitSkinPathsAt(m_dir);
        g_strProgramIni = m_dir + "Quvelan.ini";
        SetClientMessagePresenter([](const std::string&, const std::string&, int) { return IDOK; });
        m_av.Start(ST_AV_SERVER_OPTIONS());
        ConfServerConfig config;
        config.version = kVersion;
        config.rooms.push_back(ConfServerRoom{101, "Busy", 32, "", 0});
        config.users["me"] = "pw";
        for (int i = 0; i < kNoisyMembers; ++i)
            config.users["noisy" + std::to_string(i)] = "pw";
        config.av.port = m_av.Port();
        m_server = std::make_unique<CConfServer>(config);
        m_server->Start(0);
        qv::IniFile::WriteString("appinfo", "Version", kVersion, g_strProgramIni);
        qv::IniFile::WriteInt("appinfo", "port", m_server->Port(), g_strProgramIni);
        qv::IniFile::WriteInt("appinfo", "showsound", 0, g_strProgramIni);
        m_ok = true;
    }
    ~Room()
    {
        m_server->Stop();
        m_av.Stop();
        SetClientMessagePresenter(ClientMessagePresenter());
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    bool Ok() const { return m_ok; }
    WORD Port() const { return m_server->Port(); }

private:
    std::string m_dir;
    CAVServer m_av;
    std::unique_ptr<CConfServer> m_server;
    bool m_ok = false;
};

Room& TheRoom()
{
    static Room room;
    return room;
}

// The login's step runner; like the program's, it lives across the steps (its worker is
// not started and joined on the UI thread for each).
CLoginStepRunner& Runner()
{
    static CLoginStepRunner runner;
    return runner;
}

// Logs a new main frame in as "me" the way the program does, its steps on the step runner
// while the UI thread runs its event loop, and opens its window; null when a step failed.
std::unique_ptr<QMainFrame> Enter()
{
    auto frame = std::make_unique<QMainFrame>();
    CConfClientSteps steps(*frame);
    int entered = -1;
    {
        QEventLoop loop;
        Runner().Post<int>(
            [&steps] {
                std::string text;
                std::vector<ST_CONF_LIST_ITEM> rooms;
                WORD left = 0;
                if (steps.ConnectServer("127.0.0.1", text) != 0 || steps.GetConfList("me", "pw", rooms, text) != 1)
                    return -1;
                return steps.LoginConf(101, "me", "pw", left, 0);
            },
            [&](int result) {
                entered = result;
                loop.quit();
            });
        loop.exec();
    }
    if (entered != 0)
        return nullptr;
    frame->Create();
    return frame;
}

// Runs the UI thread's event loop as the program does: it sleeps in the loop until an
// event or a timer is due.
void RunEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Logging in: connect, room list, entry and the window's opening, several times a run.
void BM_UiThreadWhileLoggingIn(benchmark::State& state)
{
    if (!TheRoom().Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        UiProbe probe;
        for (int i = 0; i < kLoginsPerRun; ++i) {
            probe.Start();
            std::unique_ptr<QMainFrame> frame = Enter();
            probe.Stop();
            if (frame == nullptr) {
                state.SkipWithError("login failed");
                return;
            }
            frame.reset();
            RunEvents(50);
        }
        probe.Report(state);
    }
}

// Enters the room and, once the window's start-up settled, watches the UI thread for
// kRoomSeconds of polling; false when the login failed.
bool MeasureRoom(benchmark::State& state)
{
    std::unique_ptr<QMainFrame> frame = Enter();
    if (frame == nullptr) {
        state.SkipWithError("login failed");
        return false;
    }
    RunEvents(500);
    UiProbe probe;
    probe.Start();
    RunEvents(kRoomSeconds * 1000);
    probe.Stop();
    probe.Report(state);
    state.counters["members_seen"] = frame->UserManager() ? frame->UserManager()->GetUserCount() : 0;
    return true;
}

// A room where this client is alone.
void BM_UiThreadIdleRoom(benchmark::State& state)
{
    if (!TheRoom().Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state)
        if (!MeasureRoom(state))
            break;
}

// A busy room: eight members chatting, asking to speak and changing devices.
void BM_UiThreadBusyRoom(benchmark::State& state)
{
    if (!TheRoom().Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<std::unique_ptr<NoisyMember>> noisy;
    for (int i = 0; i < kNoisyMembers; ++i)
        noisy.push_back(std::make_unique<NoisyMember>(TheRoom().Port(), "noisy" + std::to_string(i)));
    for (auto _ : state)
        if (!MeasureRoom(state))
            break;
    noisy.clear();
}

}  // namespace

BENCHMARK(BM_UiThreadWhileLoggingIn)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UiThreadIdleRoom)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UiThreadBusyRoom)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
