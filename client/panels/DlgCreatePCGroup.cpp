/*
 * Shows a modal dialog that lists the room members who are still in the public group and lets the
 * user tick some of them. The user then creates one new private group from those ticks. The
 * constructor creates the child controls and connects the buttons. OnInitDialog sets the texts,
 * lays out the fixed geometry and fills the list from the host. OnOK checks the ticked count
 * against the host's bounds, then asks the host for one new group id and has each ticked user join
 * it before the dialog closes.
 */
#include "client/panels/DlgCreatePCGroup.h"

#include "client/panels/ClientMessage.h"
#include "client/panels/IPCGroupHost.h"
#include "client/panels/PCGroupList.h"
#include "client/panels/SmallDialogLook.h"
#include "client/room/RoomMembers.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/WindowMessageEvent.h"

// Each control gets its id right after it is created, and OK and Cancel use the standard IDOK and
// IDCANCEL ids. The close button goes through OnCloseCommand, not OnCancel. m_host is a reference,
// so the host must outlive the dialog.
CDlgCreatePCGroup::CDlgCreatePCGroup(IPCGroupHost& host, QWidget* parent) : CSkinDialog(kDialogId, parent), m_host(host)
{
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_close = new CSkinButton(false, this);
    SetCtrlId(m_close, kCloseId);
    m_prompt = new CTransparentStatic(this);
    SetCtrlId(m_prompt, kPromptId);
    m_list = new CPCGroupList(this);
    SetCtrlId(m_list, kListId);
    m_ok = new CSkinButton(false, this);
    SetCtrlId(m_ok, IDOK);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, IDCANCEL);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCloseCommand(); });
}

CDlgCreatePCGroup::~CDlgCreatePCGroup() = default;

bool CDlgCreatePCGroup::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    const QString title = QString::fromStdString(LoadLangString("IDS_CREATE_PC_GROUP"));
    setWindowTitle(title);
    m_title->setText(title);
    m_prompt->setText(QString::fromStdString(LoadLangString("IDS_SELECT_ADD_GROUP_USER")));
    ApplySmallDialogLook(m_title, m_prompt, m_close, {{m_ok, "IDS_BTN_OK"}, {m_cancel, "IDS_BTN_CANCEL"}});
    m_list->setHeaderHidden(true);
    m_list->SetHeaderText(QString::fromStdString(LoadLangString("IDS_USER")));

    setFixedSize(kWidth, kHeight);
    OnSizeRoundRect(kWidth, kHeight);
    m_title->setGeometry(10, 7, 150, 20);
    m_close->setGeometry(270, 4, 22, 20);
    m_prompt->setGeometry(10, 39, 282, 17);
    m_list->setGeometry(8, 56, 282, 252);
    m_ok->setGeometry(163, 322, 55, 22);
    m_cancel->setGeometry(225, 322, 55, 22);

    // The members in no group: the own user first, the others in member-table order.
    const WORD own = m_host.OwnUserId();
    // The member table is fetched once, so both passes below see the same snapshot.
    const std::vector<ST_USER_INFO> members = m_host.Members();
    for (const ST_USER_INFO& user : members)
        if (user.wUserID == own && CRoomMembers::GroupOf(user.bPrivateData) == kPublicGroup)
            m_list->AddMember(user);
    for (const ST_USER_INFO& user : members)
        if (user.wUserID != own && CRoomMembers::GroupOf(user.bPrivateData) == kPublicGroup)
            m_list->AddMember(user);
    m_list->setFocus();
    return true;
}

void CDlgCreatePCGroup::OnOK()
{
    const std::vector<WORD> ticked = m_list->CheckedUsers();
    const int count = static_cast<int>(ticked.size());
    // A count outside the host's bounds shows a message and returns without closing. The ticks
    // stay as they were, so the user can correct them and press OK again.
    if (count < IPCGroupHost::kMinMembers || count > IPCGroupHost::kMaxMembers) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_GROUP_LEAST_USER"), 0, this);
        return;
    }
    // The group id is drawn only after the count check has passed, so a rejected OK uses up no id.
    // All ticked users then join this single id.
    const DWORD group = m_host.NewGroupID();
    for (WORD userId : ticked)
        m_host.JoinPrivateGroup(userId, group);
    // The base OnOK closes the dialog only after every join request has been issued.
    CSkinDialog::OnOK();
}
