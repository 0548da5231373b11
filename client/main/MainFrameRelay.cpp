#include "client/main/MainFrame.h"

#include <cstring>
#include <unistd.h>
#include <vector>

#include "client/main/MainFrameShared.h"
#include "client/panels/DlgUserList.h"
#include "common/RoomNumber.h"
#include "common/TraceLog.h"
#include "platform/Process.h"

// Relayed data: the room's table (CRoom) checks each body's length and its sender's right
// and hands what passes to the receivers here, which drive the panels; the senders build
// the bodies this client relays; following the presenter's layout. Screen sharing and the
// media share receive and send their own.

using namespace mainframe;

void QMainFrame::OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length)
{
    m_room.OnTransmitData(target, sender, kind, data, length);
}

// ---------------------------------------------------------------- receivers

void QMainFrame::OnSwitchRoom(const ST_ROOM_INFO& room)
{
    auto text = [](const char* field, std::size_t size) { return Field(field, size); };
    const std::string roomId = text(room.szRoomID, sizeof(room.szRoomID));
    // The room-switch program refuses any other id and ends before it shows a window: the
    // member would be left with no client and no word why. He stays here instead.
    if (!qv::IsRoomNumber(roomId)) {
        WriteTrace("QMainFrame::OnSwitchRoom: a room id of %zu bytes is no room number, the order is refused\n",
                   roomId.size());
        m_strText = Lang("IDS_SWITCHROOMID");
        ShowStatusAndPrompt(m_strText);
        return;
    }
    const std::vector<std::string> args = {std::to_string(::getpid()),
                                           text(room.szRoomIP, sizeof(room.szRoomIP)),
                                           roomId,
                                           text(room.szPromptMsg, sizeof(room.szPromptMsg)),
                                           text(room.szUserName, sizeof(room.szUserName)),
                                           "-"};
    std::string line = "\"" + m_strRoomhop + "\"";
    for (const std::string& arg : args)
        line += " \"" + arg + "\"";
    WriteTrace("%s\n", line.c_str());
    // The password ("-") reaches the room-switch program through its standard input, never
    // its command line.
    qv::SpawnOptions options;
    options.stdinData = text(room.szUserPassw, sizeof(room.szUserPassw));
    const int pid = qv::SpawnProcess(m_strRoomhop, args, options);
    if (pid > 0) {
        Release();
        m_bQuitting = TRUE;
        PostWindowMessage(this, WM_CLOSE, 0, 0);
        return;
    }
    m_strText = "调用切换会议程序失败";
    ShowStatusAndPrompt(m_strText);
}

// ---------------------------------------------------------------- the presenter's layout

void QMainFrame::ToggleLayoutFollow()
{
    m_room.Layout().Toggle();
}

// ---------------------------------------------------------------- the features' room access

void QMainFrame::SetRoomPrivateData(WORD offset, const void* data, WORD size)
{
    if (m_pConfManager)
        m_pConfManager->SetConfPrivateData(offset, size, data, 0);
}

void QMainFrame::ClearScreenControlGrants()
{
    if (m_pDlgUserList)
        m_pDlgUserList->ClearScreenControlGrants();
}

void QMainFrame::EndScreenControlGrant(WORD userId)
{
    if (m_pDlgUserList)
        m_pDlgUserList->EndScreenControlGrant(userId);
}
