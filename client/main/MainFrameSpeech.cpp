#include "client/main/MainFrame.h"

// Speech and private groups: the room (CRoom, CPrivateGroups) decides who is heard; its
// view (CRoomViewController) carries it out on the main media control and shows it in the
// member list and on the control panel.

void QMainFrame::OnSpeekStatus(WORD userId, BYTE status, BYTE extra, DWORD value)
{
    m_room.OnSpeekStatus(userId, status, extra, value);
}
