#pragma once
// The reference screen server on loopback: the server side of the screen-sharing
// protocol (outside/screen/RemoteControlProtocol.h). Members log in with their user id
// and screen password; a sender's pictures are relayed to the members viewing it, a
// viewer that subscribes with the sender's password gets a key picture first, and a
// viewer's input events are relayed back to the sender. Each connection has a session
// thread and a bounded send queue. Runs in-process for tests and as qvscreenserver.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/qtcpc/Listener.h"

struct RcMessage;

class CScreenServer {
public:
    using Bytes = std::vector<std::uint8_t>;

    // password 0: any screen password logs in; otherwise only that one.
    explicit CScreenServer(DWORD password = 0);
    ~CScreenServer();
    CScreenServer(const CScreenServer&) = delete;
    CScreenServer& operator=(const CScreenServer&) = delete;

    // port 0 takes any free one.
    bool Start(WORD port = 0);
    void Stop();
    WORD Port() const { return m_port; }
    // Starts broadcast at port and assistance two ports above it; with port 0 looks for a
    // free pair.
    static bool StartPair(CScreenServer& broadcast, CScreenServer& assistance, WORD port);

    // Test hooks: ends every connection (the clients see a lost link), counts.
    void DropAll();
    int LoggedIn();
    int Viewers(WORD sender);
    bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 15000);

private:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;

    void AcceptLoop();
    void SessionLoop(SessionPtr session);
    void Handle(const SessionPtr& session, const RcMessage& message);
    void ToViewers(WORD sender, const Bytes& message);
    void ToSenders(WORD sender, const Bytes& message);

    const DWORD m_password;
    std::unique_ptr<qtcpc::Listener> m_listener;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    WORD m_port = 0;

    std::mutex m_mutex;  // guards the sessions
    std::condition_variable m_changed;
    std::vector<SessionPtr> m_sessions;
};
