#pragma once
// The room-transfer window (dialog 405), created hidden: the list of up to ten rooms a
// member can be moved to, kept in the program's ini (passwords sealed). The chair picks
// a room for a member in the member list; the room form then sends it as TD_SWITCH_CONF.

#include <memory>
#include <string>
#include <vector>

#include "client/panels/PanelWindow.h"
#include "client/panels/RoomList.h"

class CPasswordVault;
class CSkinButton;
class CTransparentStatic;
class IConfCommand;
class QTreeWidget;

class CDlgRoomTransfer : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 405;
    static constexpr int kListId = 1027, kAddId = 1108, kEditId = 1169, kDeleteId = 1109, kTitleId = 2033;
    static constexpr int kWidth = 402, kHeight = 302;
    // The menu command that shows the window; the member list's "move to room" items
    // follow it, one per row (ID_USER_TRANSFER1).
    static constexpr UINT kShowCommand = 32922;

    // iniPath empty: the program's ini; vault null: the user's own.
    explicit CDlgRoomTransfer(QWidget* parent, std::string iniPath = std::string(), CPasswordVault* vault = nullptr);
    ~CDlgRoomTransfer() override;

    // The conference the room form sends through and whose member table names members.
    void SetCommand(IConfCommand* command) { m_pCommand = command; }
    // Opens the room form in send mode for the member with row's room; the member's own
    // name stands in for an empty user name.
    void TransferUser(WORD userId, int roomRow);
    void UpdateLanguage() override;

    void OnAdd();
    void OnEdit();
    void OnDelete();

    const std::vector<RoomListRow>& Rows() const { return m_rows; }
    QTreeWidget* List() const { return m_list; }
    CSkinButton* Button(int id) const;

private:
    void FillList();
    void FitColumns();
    // The list's selected row, -1 without one.
    int SelectedRow() const;
    void Save();
    std::string MemberName(WORD userId) const;

    std::string m_iniPath;
    std::unique_ptr<CPasswordVault> m_ownVault;
    CPasswordVault* m_vault;
    IConfCommand* m_pCommand = nullptr;
    std::vector<RoomListRow> m_rows;
    QTreeWidget* m_list;
    CTransparentStatic* m_title;
    CSkinButton* m_add;
    CSkinButton* m_edit;
    CSkinButton* m_delete;
    CSkinButton* m_hide;
};
