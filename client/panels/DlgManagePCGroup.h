#pragma once
// The manage-private-chat-groups dialog (439): the groups found in the member table by
// name (IDS_PC_GROUP_NAME with 1, 2, ... in the order their first members come: "私聊组1",
// "Chat group 1"), the chosen group's members on the left and the members in no group on
// the right. The arrows add ticked free members to the group or take ticked members out;
// Dismiss ends the group.
// Every change goes to the room at once: OK, Cancel and the close button only close.
// Modal; while it is open the main frame calls RefreshGroups when a member's group
// changes. UI thread only.

#include "common/ui/SkinDialog.h"
#include "platform/WinTypes.h"

class CPCGroupList;
class CSkinButton;
class CSkinComboBox;
class CTransparentStatic;
class IPCGroupHost;

class CDlgManagePCGroup : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 439;
    static constexpr int kGroupBoxId = 1204, kMemberListId = 1206, kFreeListId = 1207;
    static constexpr int kTakeOutId = 1108, kAddId = 1209, kDismissId = 1214;
    static constexpr int kOkId = 1185, kCancelId = 1213, kCloseId = 1023;
    static constexpr int kTitleId = 1215, kLabelId = 1216;
    static constexpr int kWidth = 335, kHeight = 315;

    CDlgManagePCGroup(IPCGroupHost& host, QWidget* parent = nullptr);
    ~CDlgManagePCGroup() override;

    bool OnInitDialog() override;
    // Reads the member table again: the groups, the chosen group's members and the free
    // members. The chosen group stays chosen while it exists, else the first is.
    void RefreshGroups();
    void OnAdd();
    void OnTakeOut();
    void OnDismiss();

    // The chosen group's id, 0 with no group.
    DWORD SelectedGroup() const;
    CSkinComboBox* GroupBox() const { return m_groups; }
    CPCGroupList* MemberList() const { return m_members; }
    CPCGroupList* FreeList() const { return m_free; }
    CSkinButton* AddButton() const { return m_add; }
    CSkinButton* TakeOutButton() const { return m_takeOut; }
    CSkinButton* DismissButton() const { return m_dismiss; }
    CSkinButton* OkButton() const { return m_ok; }
    CSkinButton* CancelButton() const { return m_cancel; }
    CSkinButton* CloseButton() const { return m_close; }

private:
    // Lists the chosen group's members on the left.
    void ShowGroupMembers();

    IPCGroupHost& m_host;
    CSkinComboBox* m_groups;
    CPCGroupList* m_members;
    CPCGroupList* m_free;
    CSkinButton* m_takeOut;
    CSkinButton* m_add;
    CSkinButton* m_dismiss;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    CSkinButton* m_close;
    CTransparentStatic* m_title;
    CTransparentStatic* m_label;
    bool m_filling = false;  // the box is being filled: its changes are not choices
};
