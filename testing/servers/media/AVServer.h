#pragma once
// Reference audio/video server for tests and the local demo: the server side of the
// media session and of the UDP data link, on loopback. It answers logins with its UDP
// ports, answers keep-alives, keeps the members' receive subscriptions, tells a sender
// when to start and stop, and forwards media packets between members over UDP or inside
// the session (relay). Switches let tests silence UDP, keep-alive answers and
// confirmations. What goes to a member over its session waits in the member's bounded
// queue, so a member that stops reading holds up neither the others nor UDP forwarding.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "platform/WinTypes.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/SendQueue.h"
#include "testing/servers/common/SessionAcceptor.h"

struct ST_AV_SERVER_OPTIONS {
    std::string strAddress = "127.0.0.1";
    WORD wPort = 0;                       // 0: any free port
    std::vector<WORD> udpPorts = {0, 0};  // one UDP socket per entry; 0: any free port
    bool bCheckPassword = false;
    DWORD dwPassword = 0;
};

// One request or packet as the server saw it, for tests.
struct ST_AV_SERVER_EVENT {
    WORD wMember;  // media id the sending connection logged in with (0 before login)
    WORD wCmdID;   // session id, or 0x100 + packet type for media over UDP
    WORD wMediaID;
    DWORD dwValue;
    BYTE bFlag;
};

class CAVServer {
public:
    static constexpr WORD kUdpEventBase = 0x100;

    CAVServer();
    ~CAVServer();
    CAVServer(const CAVServer&) = delete;
    CAVServer& operator=(const CAVServer&) = delete;

    bool Start(const ST_AV_SERVER_OPTIONS& options);
    void Stop();

    WORD Port() const { return m_wPort; }
    std::vector<WORD> UdpPorts() const { return m_udpPortList; }

    // Switches.
    void SetUdpSilent(bool bSilent) { m_bUdpSilent = bSilent; }
    // Taken under the request lock: a request already counted was answered by the old switch.
    void SetAnswerActive(bool bAnswer)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bAnswerActive = bAnswer;
    }
    void SetConfirmRecv(bool bConfirm)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bConfirmRecv = bConfirm;
    }

    // Drops this share (0-100) of the audio packets it forwards, picked at random from seed.
    void SetAudioLoss(int nPercent, unsigned seed = 1)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nAudioLoss = nPercent;
        m_lossRandom.seed(seed);
    }

    // Observations.
    std::vector<ST_AV_SERVER_EVENT> Events() const;
    int CountEvents(WORD wCmdID, WORD wMember = 0) const;
    // The first messages of each accepted connection, in order, as received.
    std::vector<std::vector<std::vector<BYTE>>> ConnectionMessages() const;
    int Members() const;
    bool IsRelayed(WORD wMember) const;
    // Session threads not yet reaped (ended ones go at the next accept).
    int SessionThreads() const;
    int ForwardedUdp() const { return m_nForwardedUdp; }
    int ForwardedTcp() const { return m_nForwardedTcp; }
    int DroppedAudio() const { return m_nDroppedAudio; }

private:
    struct Member;
    using MemberPtr = std::shared_ptr<Member>;

    std::function<void()> Accepted(int fd);
    void SessionLoop(MemberPtr member);
    void UdpLoop();
    void HandleMessage(const MemberPtr& member, const BYTE* data, int length);
    void HandleUdp(int socketIndex, const sockaddr_in& from, const BYTE* data, int length);
    // A media packet from a member, by UDP or relay.
    void Route(const MemberPtr& from, const BYTE* packet, int length);
    void Deliver(const MemberPtr& to, const BYTE* packet, int length);
    void SendTo(const MemberPtr& to, const std::vector<BYTE>& message);
    MemberPtr FindLocked(WORD wMediaID) const;
    bool HasSubscribersLocked(WORD wMediaID, bool bVideo) const;
    void Record(const MemberPtr& member, WORD wCmdID, WORD wMediaID, DWORD dwValue, BYTE bFlag);
    void RecordLocked(const MemberPtr& member, WORD wCmdID, WORD wMediaID, DWORD dwValue, BYTE bFlag);
    void DropMember(const MemberPtr& member);

    ST_AV_SERVER_OPTIONS m_options;
    qtcpc::Listener m_listener;
    WORD m_wPort = 0;
    std::vector<int> m_udpSockets;
    std::vector<WORD> m_udpPortList;
    std::atomic<bool> m_bStop{false};
    CSessionAcceptor m_acceptor;
    std::thread m_udpThread;

    std::atomic<bool> m_bUdpSilent{false};
    std::atomic<bool> m_bAnswerActive{true};
    std::atomic<bool> m_bConfirmRecv{true};
    std::atomic<int> m_nForwardedUdp{0};
    std::atomic<int> m_nForwardedTcp{0};
    std::atomic<int> m_nDroppedAudio{0};

    mutable std::mutex m_lock;
    std::vector<MemberPtr> m_members;
    int m_nAudioLoss = 0;
    std::mt19937 m_lossRandom;
    std::vector<ST_AV_SERVER_EVENT> m_events;
    std::vector<std::vector<std::vector<BYTE>>> m_connectionMessages;
};
