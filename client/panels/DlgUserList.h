#pragma once
// The member list (dialog 157): one row per member with name, role, speech, presenter
// and camera states, kept in step by the main frame; its menu sends the chair's and
// member's commands through IConfCommand.

#include <map>
#include <string>

#include "client/panels/PanelWindow.h"
#include "confmgr/ConfProtocol.h"

class IConfCommand;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgUserList : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 157;
    struct Row {
        WORD userId = 0;
        std::string name;
        BYTE userType = 1;
        BYTE speakStatus = 0;
        BYTE leadingStatus = 0;
        BYTE videoState = 0;   // bit k: camera k broadcast
        BYTE recvVideo = 0;    // bit k: camera k shown here
        BYTE hasVideo = 0;
        BYTE hasAudio = 0;
        BYTE screenControl = 0;
    };

    explicit CDlgUserList(QWidget* parent);

    void SetOwner(WORD ownUserId, IConfCommand* command);
    void AddUser(const ST_USER_INFO* user);
    void RemoveUser(WORD userId);
    void UpdateUser(const ST_USER_INFO* user);
    void ClearUsers();
    void SetUserSpeakStatus(WORD userId, BYTE status);
    void SetUserLeadingStatus(WORD userId, BYTE status);
    void SetUserType(WORD userId, BYTE type);
    void SetVideoState(WORD mediaId, BYTE state);
    void SetRecvVideo(WORD mediaId, BOOL on);
    void SetOwnDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                       BYTE audioDevicesCount, BYTE audioDeviceIndex);
    void ClearScreenControlGrants();
    WORD GetClickedUser(int* row) const;
    BOOL IsVideoBroadcast(WORD mediaId) const;
    BYTE GetUserSpeakStatus(WORD userId) const;
    void UpdateLanguage() override;

    QTreeWidget* List() const { return m_list; }
    int Count() const { return static_cast<int>(m_rows.size()); }
    const Row* FindRow(WORD userId) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refresh(WORD userId);
    void FitColumns();
    void ShowMenu(const QPoint& at);

    WORD m_ownUserId = 0;
    IConfCommand* m_pCommand = nullptr;
    QTreeWidget* m_list;
    std::map<WORD, Row> m_rows;
    std::map<WORD, QTreeWidgetItem*> m_items;
};
