#pragma once
// The main frame as the member list's host: its rights, screen broadcast, relayed
// requests, device dialog, remote assistance and the members' private groups, read from
// the frame each time they are asked. UI thread only; the frame outlives the list.

#include "client/panels/IUserListHost.h"

class QMainFrame;

class CUserListHost final : public IUserListHost {
public:
    explicit CUserListHost(QMainFrame& frame) : m_frame(frame) {}

    bool HasManageRight() override;
    bool IsOwnScreenBroadcasting() override;
    void SendScreenControlRight(WORD userId, BYTE grant) override;
    void SendRemoteControlRequest(WORD userId, BYTE request) override;
    int RemoteAssistState() override;
    bool OffersRemoteControl() override;
    void ShowDeviceParam(WORD userId) override;
    bool FindUserGroup(WORD userId, DWORD* group) override;
    DWORD OwnGroup() override;
    std::vector<std::string> TransferRoomNames() override;
    void TransferUser(WORD userId, int row) override;

private:
    QMainFrame& m_frame;
};
