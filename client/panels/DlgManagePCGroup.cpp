/*
 * Builds the private-chat-group dialog and keeps its lists in step with the host's member table.
 * RefreshGroups finds the groups from each member's group value, refills the combo box and the
 * free list, and calls ShowGroupMembers to fill the left list for the chosen group. The add,
 * take-out and dismiss handlers check the ticked users and then call the host. Only OnAdd
 * refreshes the lists itself; the others rely on later RefreshGroups calls. m_filling keeps the
 * combo box's change signal from acting while the box is refilled.
 */
#include "client/panels/DlgManagePCGroup.h"

#include <algorithm>

#include "client/panels/ClientMessage.h"
#include "client/panels/IPCGroupHost.h"
#include "client/panels/PCGroupList.h"
#include "client/panels/SmallDialogLook.h"
#include "client/room/RoomMembers.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"

namespace {

std::string Lang(const char* key)
{
    return LoadLangString(key);
}

// Shows a language key's text in a message box titled by IDS_QUVELAN.
void Tell(const char* key, QWidget* parent)
{
    ShowClientMessage(Lang("IDS_QUVELAN"), Lang(key), 0, parent);
}

// True only when the answer is IDOK.
bool Ask(const char* key, QWidget* parent)
{
    return ShowClientQuestion(Lang("IDS_QUVELAN"), Lang(key), parent) == IDOK;
}

}  // namespace

// Controls get their ids here; texts, looks and geometry are set in OnInitDialog.
CDlgManagePCGroup::CDlgManagePCGroup(IPCGroupHost& host, QWidget* parent) : CSkinDialog(kDialogId, parent), m_host(host)
{
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_close = new CSkinButton(false, this);
    SetCtrlId(m_close, kCloseId);
    m_label = new CTransparentStatic(this);
    SetCtrlId(m_label, kLabelId);
    m_groups = new CSkinComboBox(this, false);
    SetCtrlId(m_groups, kGroupBoxId);
    m_members = new CPCGroupList(this);
    SetCtrlId(m_members, kMemberListId);
    m_takeOut = new CSkinButton(false, this);
    SetCtrlId(m_takeOut, kTakeOutId);
    m_add = new CSkinButton(false, this);
    SetCtrlId(m_add, kAddId);
    m_dismiss = new CSkinButton(false, this);
    SetCtrlId(m_dismiss, kDismissId);
    m_free = new CPCGroupList(this);
    SetCtrlId(m_free, kFreeListId);
    m_ok = new CSkinButton(false, this);
    SetCtrlId(m_ok, kOkId);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, kCancelId);
    connect(m_groups, &QComboBox::currentIndexChanged, this, [this] {
        // While RefreshGroups fills the box, this is skipped; RefreshGroups calls ShowGroupMembers
        // itself.
        if (!m_filling)
            ShowGroupMembers();
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] { OnAdd(); });
    connect(m_takeOut, &QAbstractButton::clicked, this, [this] { OnTakeOut(); });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { OnDismiss(); });
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCloseCommand(); });
}

CDlgManagePCGroup::~CDlgManagePCGroup() = default;

bool CDlgManagePCGroup::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    const QString title = QString::fromStdString(Lang("IDS_PC_MANAGE"));
    setWindowTitle(title);
    m_title->setText(title);
    m_label->setText(QString::fromStdString(Lang("IDS_PC_SELECT")));
    ApplySmallDialogLook(m_title, m_label, m_close,
                         {{m_dismiss, "IDS_BTN_DISMISS"}, {m_ok, "IDS_BTN_OK"}, {m_cancel, "IDS_BTN_CANCEL"}});
    // The arrows' texts are the same in every language.
    for (auto [button, text] : {std::pair{m_takeOut, "--->"}, std::pair{m_add, "<---"}}) {
        button->SetBitmaps(119, 116, 118, 117);
        button->setText(QString::fromLatin1(text));
        button->SetDrawCaption(true);
        button->setFont(g_fontUI);
    }
    m_groups->setFont(g_fontUI);
    m_members->SetHeaderText(QString::fromStdString(Lang("IDS_PC_USER")));
    m_free->SetHeaderText(QString::fromStdString(Lang("IDS_PC_FREE_USER")));

    setFixedSize(kWidth, kHeight);
    OnSizeRoundRect(kWidth, kHeight);
    m_title->setGeometry(10, 7, 150, 20);
    m_close->setGeometry(307, 4, 22, 20);
    m_label->setGeometry(10, 42, 130, 20);
    m_groups->setGeometry(140, 40, 120, 20);
    m_members->setGeometry(15, 72, 105, 200);
    m_free->setGeometry(215, 72, 105, 200);
    m_takeOut->setGeometry(140, 90, 55, 22);
    m_add->setGeometry(140, 160, 55, 22);
    m_dismiss->setGeometry(140, 230, 55, 22);
    m_ok->setGeometry(200, 280, 55, 22);
    m_cancel->setGeometry(270, 280, 55, 22);
    // Fills the box and both lists once the controls are laid out.
    RefreshGroups();
    return true;
}

DWORD CDlgManagePCGroup::SelectedGroup() const
{
    // With no current item, the public group id is returned, and every handler treats it as no
    // group.
    return m_groups->currentIndex() < 0 ? kPublicGroup : m_groups->currentData().toUInt();
}

void CDlgManagePCGroup::RefreshGroups()
{
    // Read before the box is cleared, because clearing resets the current index.
    const DWORD chosen = SelectedGroup();
    const std::vector<ST_USER_INFO> members = m_host.Members();
    std::vector<DWORD> groups;
    for (const ST_USER_INFO& user : members) {
        const DWORD group = CRoomMembers::GroupOf(user.bPrivateData);
        // Distinct groups in the order first seen, public excluded. Members in groups 7, 0, 3 and
        // 7 give [7, 3], named with 1 and 2.
        if (group != kPublicGroup && std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    }
    m_filling = true;
    m_groups->clear();
    for (std::size_t i = 0; i < groups.size(); ++i)
        m_groups->addItem(QString::fromStdString(FormatLangInts(LoadLangString("IDS_PC_GROUP_NAME"), {int(i + 1)})),
                          QVariant::fromValue<uint>(groups[i]));
    const int index = m_groups->findData(QVariant::fromValue<uint>(chosen));
    // The previous group is chosen again if it still exists; otherwise the first one is. With no
    // groups, nothing is chosen.
    m_groups->setCurrentIndex(groups.empty() ? -1 : std::max(index, 0));
    m_filling = false;
    ShowGroupMembers();
    m_free->clear();
    // Free members are listed only when there is a group to add them to.
    if (!groups.empty())
        for (const ST_USER_INFO& user : members)
            if (CRoomMembers::GroupOf(user.bPrivateData) == kPublicGroup)
                m_free->AddMember(user);
    // Without a group there is nothing to add to, take out of or dismiss.
    for (CSkinButton* button : {m_add, m_takeOut, m_dismiss})
        button->setEnabled(!groups.empty());
}

void CDlgManagePCGroup::ShowGroupMembers()
{
    m_members->clear();
    const DWORD group = SelectedGroup();
    // With no group chosen, the left list stays empty.
    if (group == kPublicGroup)
        return;
    for (const ST_USER_INFO& user : m_host.Members())
        if (CRoomMembers::GroupOf(user.bPrivateData) == group)
            m_members->AddMember(user);
}

void CDlgManagePCGroup::OnAdd()
{
    const DWORD group = SelectedGroup();
    const std::vector<WORD> ticked = m_free->CheckedUsers();
    if (group == kPublicGroup)
        return;
    if (ticked.empty()) {
        Tell("IDS_PC_NOT_SEL_JOIN_USER", this);
        return;
    }
    // The current members plus the ticked ones may not exceed kMaxMembers. For example, 3 members
    // plus 2 ticked compares 5 with the limit.
    if (m_members->topLevelItemCount() + static_cast<int>(ticked.size()) > IPCGroupHost::kMaxMembers) {
        Tell("IDS_PC_USER_OVER_COUNT", this);
        return;
    }
    for (WORD userId : ticked)
        m_host.JoinPrivateGroup(userId, group);
    // The lists are reread so the added members move to the left.
    RefreshGroups();
}

void CDlgManagePCGroup::OnTakeOut()
{
    const DWORD group = SelectedGroup();
    const std::vector<WORD> ticked = m_members->CheckedUsers();
    if (group == kPublicGroup)
        return;
    if (ticked.empty()) {
        Tell("IDS_PC_NOT_SEL_EXIT_USER", this);
        return;
    }
    // If more than one member would remain, each ticked member is sent a leave. For example, 3
    // members with 1 ticked leave 2. If 1 or 0 would remain, the user is asked whether to dismiss
    // the whole group.
    if (m_members->topLevelItemCount() - static_cast<int>(ticked.size()) > 1) {
        // The lists change when the members' own news of leaving comes back.
        for (WORD userId : ticked)
            m_host.SendGroupLeave(userId);
        return;
    }
    if (Ask("IDS_PC_EXIT_GROUP", this))
        m_host.DismissPrivateGroup(group);
}

void CDlgManagePCGroup::OnDismiss()
{
    // The group asked about, even if the box is refilled while the question is open.
    const DWORD group = SelectedGroup();
    if (group == kPublicGroup)
        return;
    // The group is dismissed only after the user confirms.
    if (Ask("IDS_PC_EXIT_CUR_GROUP", this))
        m_host.DismissPrivateGroup(group);
}
