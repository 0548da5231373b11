#pragma once
// The member list (dialog 157): the panel around the owner-drawn list of members
// (CUserListBox), kept in step by the main frame: members joining and leaving, their
// devices, presenter, chair and speech states, broadcast cameras and the cameras this
// client receives. Status changes re-insert the row so the member order holds; the
// list's own menus act through IConfCommand and IUserListHost.
//
// UI thread only.

#include <QImage>
#include <memory>

#include "client/panels/PanelWindow.h"
#include "client/panels/UserListItem.h"

class CUserListBox;
class IConfCommand;
class IUserListHost;

class CDlgUserList : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 157;

    explicit CDlgUserList(QWidget* parent);
    ~CDlgUserList() override;

    // Once after login, before the rows are filled. The command interface is borrowed;
    // the list keeps the host (which refers to the main frame) while it lives.
    void SetOwner(WORD ownUserId, IConfCommand* command, std::shared_ptr<IUserListHost> host = nullptr);
    // Replaces any row of the member; bRecvVideo starts at 0.
    void AddUser(const ST_USER_INFO* user);
    void RemoveUser(WORD userId);
    // The member's copied fields in place (not bRecvVideo); the order is kept.
    void UpdateUser(const ST_USER_INFO* user);
    void ClearUsers();
    // The row with the new state goes where the member order puts it.
    void SetUserSpeakStatus(WORD userId, BYTE status);
    void SetUserLeadingStatus(WORD userId, BYTE status);
    void SetUserType(WORD userId, BYTE type);
    // The camera's bit of the member's broadcast or received cameras; FALSE without a row.
    BOOL SetVideoState(WORD mediaId, BOOL on);
    BOOL SetRecvVideo(WORD mediaId, BOOL on);
    BOOL IsVideoBroadcast(WORD mediaId) const;
    void SetOwnDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                       BYTE audioDevicesCount, BYTE audioDeviceIndex);
    void ClearScreenControlGrants();
    // The member's right to steer the own broadcast ended: his row is unticked.
    void EndScreenControlGrant(WORD userId);

    ST_USER_LIST_ITEM* FindUser(WORD userId) const;
    // The clicked member's id (0: none) and a copy of his row, or his row index (-1).
    WORD GetClickedUser(ST_USER_LIST_ITEM* item) const;
    WORD GetClickedUser(int* row) const;
    BYTE GetUserSpeakStatus(WORD userId) const;
    int Count() const;
    CUserListBox* ListBox() const { return m_list; }

    void UpdateLanguage() override;
    void UpdateSkin() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Takes the member's row out, changes it and puts it back by the member order.
    template <typename Change>
    void Reinsert(WORD userId, Change change);
    BOOL SetCameraBit(WORD mediaId, BOOL on, BYTE ST_USER_LIST_ITEM::*bits);
    void LoadBitmaps();

    std::shared_ptr<IUserListHost> m_host;
    CUserListBox* m_list;
    QImage m_scrollBitmap;  // 133
    QImage m_topEdge;       // 341
    QImage m_bottomEdge;    // 342
    bool m_scrollBarsAttached = false;
};
