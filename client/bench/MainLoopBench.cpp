// The UI thread's longest pause while the client logs in and then polls a busy room:
// the longest gap between two ticks of a 2 ms UI-thread timer, from the connect until
// three seconds after the main window opened, while eight other members chat and ask to
// speak many times a second. Reference: 100 ms (the UI thread must never block longer).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/main/ClientMessage.h"
#include "client/main/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "common/LangText.h"
#include "common/Md5.h"
#include "platform/IniFile.h"
#include "testing/servers/conference/ConfServer.h"
#include "testing/servers/media/AVServer.h"

namespace {

constexpr double kReferenceMs = 100.0;
constexpr int kNoisyMembers = 8;
constexpr int kPollSeconds = 3;
constexpr const char* kVersion = "1.0.0.1";

QApplication& App()
{
    static int argc = 1;
    static char name[] = "client_bench";
    static char* argv[] = {name, nullptr};
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A member on its own thread that chats to the room every 40 ms and toggles its speech
// request every 500 ms, draining what the room sends it.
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
            // PollRecv waits up to 50 ms; the room is drained between messages.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
            while (!m_stop && std::chrono::steady_clock::now() < until)
                if (manager->PollRecv() < 0)
                    m_stop = true;
        }
        manager->CloseConf();
        QV_DestroyConfManager(manager);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_LoginAndPollBusyRoom(benchmark::State& state)
{
    QApplication& app = App();
    (void)app;
    std::string dir = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    dir += "/";
    InitSkinPathsAt(dir);
    g_strProgramIni = dir + "Quvelan.ini";
    SetClientMessagePresenter([](const std::string&, const std::string&, int) { return IDOK; });

    CAVServer av;
    av.Start(ST_AV_SERVER_OPTIONS());
    ConfServerConfig config;
    config.version = kVersion;
    config.rooms.push_back(ConfServerRoom{101, "Busy", 32, "", 0});
    config.users["me"] = "pw";
    for (int i = 0; i < kNoisyMembers; ++i)
        config.users["noisy" + std::to_string(i)] = "pw";
    config.av.port = av.Port();
    CConfServer server(config);
    server.Start(0);
    qv::IniFile::WriteString("appinfo", "Version", kVersion, g_strProgramIni);
    qv::IniFile::WriteInt("appinfo", "port", server.Port(), g_strProgramIni);
    qv::IniFile::WriteInt("appinfo", "showsound", 0, g_strProgramIni);

    std::vector<std::unique_ptr<NoisyMember>> noisy;
    for (int i = 0; i < kNoisyMembers; ++i)
        noisy.push_back(std::make_unique<NoisyMember>(server.Port(), "noisy" + std::to_string(i)));

    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        probe.start(2);
        QCoreApplication::processEvents();

        auto frame = std::make_unique<QMainFrame>();
        char error[256] = {};
        ST_CONF_LIST_ITEM* rooms = nullptr;
        int count = 0;
        WORD left = 0;
        if (frame->ConnectServer("127.0.0.1", error) != 0 || frame->GetConfList("me", "pw", &rooms, &count) != 1 ||
            frame->LoginConf(101, "me", "pw", &left, 0) != 0) {
            state.SkipWithError("login failed");
            break;
        }
        delete[] rooms;
        frame->Create();
        QElapsedTimer polling;
        polling.start();
        while (polling.elapsed() < kPollSeconds * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        probe.stop();
        state.counters["max_ui_gap_ms"] = static_cast<double>(longest);
        state.counters["ratio_to_100ms"] = static_cast<double>(longest) / kReferenceMs;
        state.counters["members_seen"] = frame->UserManager() ? frame->UserManager()->GetUserCount() : 0;
        frame.reset();
    }
    noisy.clear();
    server.Stop();
    av.Stop();
    SetClientMessagePresenter(ClientMessagePresenter());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_LoginAndPollBusyRoom)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
