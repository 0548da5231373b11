#pragma once
// The room-transfer window (dialog 405), created hidden: the chair picks a room for a
// member and sends it as TD_SWITCH_CONF. Its room editor comes with the room-transfer
// work.

#include "client/panels/PanelWindow.h"

class CDlgRoomTransfer : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 405;
    explicit CDlgRoomTransfer(QWidget* parent);
    void TransferUser(WORD userId, int roomRow);
};
