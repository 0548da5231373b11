#include "client/panels/DlgRoomTransfer.h"

CDlgRoomTransfer::CDlgRoomTransfer(QWidget* parent) : CPanelWindow(kDialogId, parent) {}

void CDlgRoomTransfer::TransferUser(WORD, int) {}
