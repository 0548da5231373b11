#pragma once
// The main frame as the private chat group dialogs see it.

#include "client/panels/IPCGroupHost.h"

class QMainFrame;

class CPCGroupFrameHost final : public IPCGroupHost {
public:
    explicit CPCGroupFrameHost(QMainFrame& frame) : m_frame(frame) {}

    std::vector<ST_USER_INFO> Members() override;
    WORD OwnUserId() override;
    DWORD NewGroupID() override;
    void JoinPrivateGroup(WORD userId, DWORD groupId) override;
    void DismissPrivateGroup(DWORD groupId) override;
    void SendGroupLeave(WORD userId) override;

private:
    QMainFrame& m_frame;
};
