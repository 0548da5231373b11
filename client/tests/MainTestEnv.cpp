/*
 * Starts the reference audio/video and conference servers on loopback for a test, logs main frames
 * into their one room through the same connect, room-list and login calls the client makes, and
 * waits for results while the UI thread keeps handling its events. ClientDir, Servers and
 * LoginFrame are used in that order: the folder's ini is written first, then the servers start,
 * and LoginFrame writes the conference port into the program ini before connecting. TraceCapture
 * and History read back what the client logged or showed.
 */
#include "client/tests/MainTestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

#include "client/panels/ClientSettings.h"
#include "client/panels/DlgChat.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "platform/IniFile.h"

namespace maintest {

ClientDir::ClientDir(const std::string& language) : ProgramDir(language)
{
    // Nothing is written under the program folder's default record folders.
    qv::IniFile::WriteString("appinfo", "recordpath", (Path() + "sRec").c_str(), ProgramIni());
    qv::IniFile::WriteString("appinfo", "rfilepath", (Path() + "receivefile").c_str(), ProgramIni());
    qv::IniFile::WriteInt("appinfo", "showsound", 0, ProgramIni());
}

// The audio/video server starts first because its port goes into the conference configuration the
// room hands out.
Servers::Servers(std::initializer_list<std::pair<std::string, std::string>> users, BYTE mode, bool avReachable,
                 WORD screenPort, WORD mediaPort)
{
    ST_AV_SERVER_OPTIONS options;
    options.bCheckPassword = true;
    options.dwPassword = kAVPassword;
    m_av.Start(options);
    ConfServerConfig config = logintest::MakeConfig({"项目周会"});
    // Only the users given here can log in; the default users from MakeConfig are removed.
    config.users.clear();
    for (const auto& [name, password] : users)
        config.users[name] = password;
    config.rooms[0].password = kChairPassword;
    config.rooms[0].mode = mode;
    // The capacity is at least 16, or the number of users when that is larger.
    config.rooms[0].capacity = static_cast<std::uint16_t>(std::max<std::size_t>(16, users.size()));
    // Port 1 is handed out when the audio/video server should be unreachable, so a media login
    // attempt finds no listener.
    config.av.port = avReachable ? m_av.Port() : 1;
    config.av.password = kAVPassword;
    config.screen.port = screenPort;
    config.screen.password = 77;
    config.media.port = mediaPort;
    config.media.password = kMediaPassword;
    m_conf = std::make_unique<CConfServer>(config);
    m_conf->Start(0);
}

Servers::~Servers()
{
    // The conference server stops before the audio/video server it points clients to.
    m_conf->Stop();
    m_av.Stop();
}

OfflineFrame::OfflineFrame()
{
    // The deleter casts back to ScriptedManager, so the manager is destroyed through its own type.
    AttachManager(new ScriptedManager(), [](IConfManager* manager) { delete static_cast<ScriptedManager*>(manager); });
}

std::unique_ptr<QMainFrame> LoginFrame(Servers& servers, const std::string& user, const std::string& password)
{
    return LoginFrame(servers.Port(), user, password);
}

std::unique_ptr<QMainFrame> LoginFrame(WORD port, const std::string& user, const std::string& password)
{
    // ConnectServer takes only the host; the port comes from this ini entry, so it must be written
    // before connecting.
    qv::IniFile::WriteInt("appinfo", "port", port, g_strProgramIni);
    auto frame = std::make_unique<QMainFrame>();
    char error[256] = {};
    // Each step must give its success code (0, then 1, then 0); any other result yields null and
    // the frame is destroyed.
    if (frame->ConnectServer("127.0.0.1", error) != 0)
        return nullptr;
    ST_CONF_LIST_ITEM* rooms = nullptr;
    int count = 0;
    if (frame->GetConfList(user.c_str(), password.c_str(), &rooms, &count) != 1)
        return nullptr;
    // The room list is only needed for the login to proceed and is released with delete[].
    delete[] rooms;
    WORD left = 0;
    if (frame->LoginConf(kRoomId, user.c_str(), password.c_str(), &left, 0) != 0)
        return nullptr;
    frame->Create();
    return frame;
}

void TakeChair(QMainFrame& frame)
{
    char password[32] = {};
    // The chair password is copied into a writable 32-byte buffer, truncated to 31 characters if
    // longer.
    std::snprintf(password, sizeof(password), "%s", kChairPassword);
    frame.ObtainChair(password);
}

void EnterChairAndMember(Servers& servers, std::unique_ptr<QMainFrame>& chair, std::unique_ptr<QMainFrame>& member)
{
    chair = LoginFrame(servers, "alice", "secret1");
    ASSERT_NE(chair, nullptr);
    member = LoginFrame(servers, "bob", "secret2");
    ASSERT_NE(member, nullptr);
    const WORD chairId = chair->GetMyUserID(), memberId = member->GetMyUserID();
    TakeChair(*chair);
    // The chair's own client must know it too: its conference manager sends chair
    // requests only then.
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_INFO* seen = member->FindUser(chairId);
        const ST_USER_INFO* own = chair->FindUser(chairId);
        // User type 0 marks the chair; both clients must see alice with it, and the chair must
        // also have seen bob.
        return seen && seen->bUserType == 0 && own && own->bUserType == 0 && chair->FindUser(memberId);
    }));
}

void EnterChairAndTwoMembers(Servers& servers, std::unique_ptr<QMainFrame>& chair, std::unique_ptr<QMainFrame>& bob,
                             std::unique_ptr<QMainFrame>& carol)
{
    chair = LoginFrame(servers, "alice", "secret1");
    bob = LoginFrame(servers, "bob", "secret2");
    carol = LoginFrame(servers, "carol", "secret3");
    ASSERT_TRUE(chair && bob && carol);
    const WORD aliceId = chair->GetMyUserID(), bobId = bob->GetMyUserID(), carolId = carol->GetMyUserID();
    TakeChair(*chair);
    // Alice must see herself as chair, and every pair among the three must have seen each other;
    // the two members are not required to have seen alice's chair status.
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_INFO* own = chair->FindUser(aliceId);
        return own && own->bUserType == 0 && chair->FindUser(bobId) && chair->FindUser(carolId) &&
               bob->FindUser(carolId) && carol->FindUser(bobId) && bob->FindUser(aliceId) && carol->FindUser(aliceId);
    }));
}

void ChairAndMember::SetUp()
{
    // Without the no-fatal-failure check, SetUp would go on and dereference a null frame after a
    // failed login.
    ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, chair, member));
    chairId = chair->GetMyUserID();
    memberId = member->GetMyUserID();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any events are handled, so an already true condition returns
    // at once; the timeout is only tested after a false check, so the wait can run one 20 ms round
    // past timeoutMs.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TraceCapture::TraceCapture()
{
    // Text arrives in pieces, possibly from other threads; m_partial keeps what follows the last
    // newline, so a trailing line without '\n' is never added to m_lines.
    g_TraceLog.SetDebugSink([this](const char* text, std::size_t length) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_partial.append(text, length);
        std::size_t end;
        while ((end = m_partial.find('\n')) != std::string::npos) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
    });
}

TraceCapture::~TraceCapture()
{
    // Clearing the sink keeps the trace log from calling a lambda that holds this after
    // destruction.
    g_TraceLog.SetDebugSink(nullptr);
}

std::vector<std::string> TraceCapture::Lines()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A copy is returned under the lock, so callers can read it while logging continues.
    return m_lines;
}

int TraceCapture::Find(const std::string& prefix, int from)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A negative from starts at 0; an empty prefix matches the first line at or after from.
    for (int i = std::max(from, 0); i < static_cast<int>(m_lines.size()); ++i)
        if (m_lines[i].compare(0, prefix.size(), prefix) == 0)
            return i;
    return -1;
}

std::string History(QMainFrame& frame)
{
    std::string text;
    // A frame without a chat panel gives an empty string.
    if (frame.Chat())
        for (const std::string& line : frame.Chat()->HistoryLines())
            text += line + "\n";
    return text;
}

}  // namespace maintest
