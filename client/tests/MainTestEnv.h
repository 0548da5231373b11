#pragma once
// What the main-frame tests share: a program folder whose language files also carry
// the main frame's keys, the reference conference and audio/video servers on loopback
// with one room, main frames logged into it, trace capture, and waiting with the UI
// thread's events flowing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/main/MainFrame.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/ScriptedManager.h"
#include "testing/servers/media/AVServer.h"

namespace maintest {

constexpr DWORD kRoomId = 101;
constexpr const char* kChairPassword = "chair-pw";
constexpr DWORD kAVPassword = 0x5A5A1234;
constexpr DWORD kMediaPassword = 88;

// The login test folder with the client's record folders inside it.
class ClientDir : public logintest::ProgramDir {
public:
    explicit ClientDir(const std::string& language = "Simplified Chinese");
};

// The reference servers: a conference server whose room 101 ("项目周会", chair password
// kChairPassword) hands out the audio/video server's endpoint.
class Servers {
public:
    // users: name -> password; mode 1 = chair mode; without avReachable the room hands
    // out an audio/video endpoint nobody listens on; screenPort: the screen server the room
    // hands out (1: none listens); mediaPort: the media-stream server's (password kMediaPassword).
    explicit Servers(std::initializer_list<std::pair<std::string, std::string>> users, BYTE mode = 0,
                     bool avReachable = true, WORD screenPort = 1, WORD mediaPort = 1);
    ~Servers();
    CConfServer& Conf() { return *m_conf; }
    CAVServer& AV() { return m_av; }
    std::string ServerText() const { return "127.0.0.1"; }
    WORD Port() const { return m_conf->Port(); }

private:
    CAVServer m_av;
    std::unique_ptr<CConfServer> m_conf;
};

// A main frame that never logs in. Its manager is a ScriptedManager whose poll finds
// nothing, so the frame's own 50 ms poll tick does not take it for a lost connection and
// release it (and its panels) under a running test.
class OfflineFrame : public QMainFrame {
public:
    OfflineFrame();
    using CConfClient::AttachManager;
};

// Logs a new main frame into the room (connect, room list, login) and opens its window;
// null when a step failed.
std::unique_ptr<QMainFrame> LoginFrame(Servers& servers, const std::string& user, const std::string& password);
// The same against the conference server on 127.0.0.1:port.
std::unique_ptr<QMainFrame> LoginFrame(WORD port, const std::string& user, const std::string& password);

// Asks for the chair with the room's chair password.
void TakeChair(QMainFrame& frame);

// Handles the UI thread's events (timers, posted messages) until done() or timeoutMs.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Every line the client's trace log writes while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    std::vector<std::string> Lines();
    // Index of the first line starting with prefix at or after from; -1 when none.
    int Find(const std::string& prefix, int from = 0);

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::string m_partial;
};

// The text lines of the frame's chat history, joined by '\n'.
std::string History(QMainFrame& frame);

// Logs alice (who then takes the chair) and bob into the room (users alice/secret1 and
// bob/secret2) and waits until each has seen the other.
void EnterChairAndMember(Servers& servers, std::unique_ptr<QMainFrame>& chair, std::unique_ptr<QMainFrame>& member);
// Alice, bob and carol logged in; alice holds the chair and each client sees the others.
void EnterChairAndTwoMembers(Servers& servers, std::unique_ptr<QMainFrame>& chair, std::unique_ptr<QMainFrame>& bob,
                             std::unique_ptr<QMainFrame>& carol);

// Two clients in the room: alice, who took the chair, and bob; each has seen the other.
class ChairAndMember : public ::testing::Test {
protected:
    void SetUp() override;

    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}, {"bob", "secret2"}};
    std::unique_ptr<QMainFrame> chair, member;
    WORD chairId = 0, memberId = 0;
};

}  // namespace maintest
