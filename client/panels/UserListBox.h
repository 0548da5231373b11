#pragma once
// The member list's owner-drawn list (inside dialog 157): one 29-pixel row per member in
// the member order (UserListItem.h) with the role, presenter, speech and camera icons of
// the skin, and the pop-up menus (UserListMenu.h) through which the chair and the
// presenter act on members. A click on a one-camera member starts or stops receiving his
// video. Commands go out through IConfCommand and IUserListHost; both are borrowed and
// set once after login.
//
// UI thread only. The rows own their records; a pointer from FindUser lives until the
// row is removed or moved.

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <memory>
#include <set>
#include <vector>

#include "client/panels/UserListItem.h"
#include "client/panels/UserListMenu.h"

class IConfCommand;
class IUserListHost;

class CUserListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 29;
    // Where the state icons sit in a row, and how far the name may run.
    static constexpr int kPresenterIconX = 115, kSpeechIconX = 140, kVideoIconX = 165;

    explicit CUserListBox(QWidget* parent);
    ~CUserListBox() override;

    void SetOwner(WORD ownUserId, IConfCommand* command, IUserListHost* host);

    // Adds the record by the member order; the own member's row becomes the own row.
    void InsertSorted(std::unique_ptr<ST_USER_LIST_ITEM> item);
    // Takes the first row of the member out of the list and hands its record back (null
    // when there is none); the own row is forgotten with it.
    std::unique_ptr<ST_USER_LIST_ITEM> TakeUser(WORD userId);
    void ClearUsers();
    ST_USER_LIST_ITEM* FindUser(WORD userId) const;
    int FindRow(WORD userId) const;
    const ST_USER_LIST_ITEM* RowItem(int row) const;
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    ST_USER_LIST_ITEM* OwnRow() const { return m_pOwnRow; }
    void RepaintUser(WORD userId);

    // The member under the client point (0: none), and the one clicked last.
    WORD HitTest(const QPoint& point) const;
    WORD ClickedUser() const { return m_wClickedUser; }
    QRect RowRect(int row) const;
    // Where the row's name is drawn: from the role icon to the presenter icon.
    QRect NameRect(int row) const;

    // Rebuilds the open menu's texts (a language change).
    void BuildMenus();
    // The menu shown last (null once closed and gone).
    QMenu* ShownMenu() const { return m_pMenu; }
    void OnCommand(UINT id);

    bool IsScreenControlGranted(WORD userId) const { return m_screenControl.count(userId) != 0; }
    void ClearScreenControlGrants() { m_screenControl.clear(); }
    // The right ended where it is held (the screen session): the next click grants again.
    void EndScreenControlGrant(WORD userId) { m_screenControl.erase(userId); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawItem(QPainter& painter, int row, const QRect& rect);
    int SpeechIcon(const ST_USER_LIST_ITEM& item, bool receiving) const;
    DWORD MemberGroup(const ST_USER_LIST_ITEM& item) const;
    UserListMenuInput MenuInput(const ST_USER_LIST_ITEM& member) const;
    void ShowMenu(UserListMenuKind kind, const UserListMenuInput& in, const QPoint& global);
    void OnSelectionChange();
    bool MayActOn(WORD userId) const;
    void ConfirmKick(WORD userId);
    void FitRows();

    IConfCommand* m_pCommand = nullptr;
    IUserListHost* m_pHost = nullptr;
    ST_USER_LIST_ITEM* m_pOwnRow = nullptr;
    WORD m_wOwnUserId = 0;
    // The records in row order.
    std::vector<std::unique_ptr<ST_USER_LIST_ITEM>> m_rows;
    WORD m_wClickedUser = 0;
    QPointer<QMenu> m_pMenu;
    UserListMenuKind m_menuKind = UserListMenuKind::None;
    UserListMenuInput m_menuInput;
    // Members the own user let steer his screen broadcast.
    std::set<WORD> m_screenControl;
};
