/*
 * The constructor takes the script, the fallback value, an optional clock and a per-poll step.
 * PollRecv consumes the script front to back, and the public calls counter lets a test check how
 * many polls ran. Among the stubs, the connect, update-address, list and login calls return -1,
 * and the user-manager and conference-info getters return null. The remaining requests return 0 or
 * do nothing.
 */
#pragma once
// A conference manager stand-in for main frames that never log in: PollRecv answers
// from a script (then a repeated value, 0 by default: nothing arrived, the link is up),
// optionally moving a hand-driven clock by a step per call; every request succeeds
// without sending anything.

#include <cstdint>
#include <deque>

#include "confmgr/IConfManager.h"
#include "platform/Clock.h"

namespace maintest {

class ScriptedManager final : public IConfManager {
public:
    // A null clock, or a step of 0, leaves time unchanged on each poll.
    explicit ScriptedManager(std::deque<int> results = {}, int repeat = 0, qv::ManualClock* clock = nullptr,
                             std::uint32_t stepMs = 0)
        : m_results(std::move(results)), m_repeat(repeat), m_clock(clock), m_step(stepMs)
    {}
    // Counts every PollRecv, including polls answered by the repeat value after the script is used
    // up.
    int calls = 0;

    int PollRecv() override;
    void SetNotify(IConfNotify*) override {}
    IConfUserManager* GetUserManager() override { return nullptr; }
    ST_CONFERENCE_INFO* GetConfInfo() override { return nullptr; }
    // Returns -1 without writing to the error buffer or the address-list pointer.
    int ConnectServerList(const ST_SERVER_ADDR*, int, const char*, char*) override { return -1; }
    int ConnectServer(const char*, WORD, const char*, char*, ST_SERVER_ADDR**) override { return -1; }
    int GetUpdateServerAddr(GUID, const char*, ST_UPDATE_SERVER_ADDR**) override { return -1; }
    int GetConfList(const char*, const char*, ST_CONF_LIST_ITEM**, int*) override { return -1; }
    void FreeConfList() override {}
    int LoginConf(DWORD, const char*, const char*, BYTE) override { return -1; }
    WORD GetKickLeftTime() override { return 0; }
    int GetLastTransmitData(void*, int) override { return 0; }
    int UpdateDeviceInfo(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override { return 0; }
    int ObtainLeading() override { return 0; }
    int AbandonLeading() override { return 0; }
    int AwardLeading(WORD, BYTE) override { return 0; }
    int ObtainChair(const char*) override { return 0; }
    int AbandonChair() override { return 0; }
    int LockConf(bool) override { return 0; }
    int KickUser(WORD, WORD, const char*) override { return 0; }
    int TransmitData(WORD, WORD, const void*, DWORD) override { return 0; }
    int RecvVideo(WORD) override { return 0; }
    int BroadcastVideo(WORD, BYTE) override { return 0; }
    int RequestSpeek(bool) override { return 0; }
    int AwardSpeek(WORD, BYTE) override { return 0; }
    int SendReserved352(BYTE) override { return 0; }
    int SendReserved356() override { return 0; }
    int GetConfPrivateData(WORD, WORD) override { return 0; }
    int SetConfPrivateData(WORD, DWORD, const void*, BYTE) override { return 0; }
    int GetUserPrivateData(WORD, WORD, WORD) override { return 0; }
    int SetUserPrivateData(WORD, WORD, DWORD, const void*, BYTE) override { return 0; }
    void CloseConf() override {}

private:
    // One value is popped per poll. Once the deque is empty, every further poll returns m_repeat.
    std::deque<int> m_results;
    int m_repeat;
    // Not owned. When set, it must outlive this manager, because each poll advances it.
    qv::ManualClock* m_clock;
    std::uint32_t m_step;
};

}  // namespace maintest
