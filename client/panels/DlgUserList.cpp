#include "client/panels/DlgUserList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>

#include "client/main/IConfCommand.h"
#include "client/panels/WrapRowDelegate.h"
#include "client/room/RoomRules.h"
#include "common/LangText.h"
#include "platform/TextCodec.h"

namespace {
QString Lang(const char* key) { return QString::fromStdString(LoadLangString(key)); }
}  // namespace

CDlgUserList::CDlgUserList(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(3);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Several states of one member wrap onto more lines of its row.
    m_list->setWordWrap(true);
    m_list->setUniformRowHeights(false);
    m_list->setItemDelegate(new CWrapRowDelegate(m_list));
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, &CDlgUserList::ShowMenu);
    UpdateLanguage();
}

void CDlgUserList::UpdateLanguage()
{
    m_list->setHeaderLabels({Lang("IDS_USERNAME"), Lang("IDS_ROLE"), Lang("IDS_STATE")});
    for (const auto& [id, row] : m_rows)
        Refresh(id);
    FitColumns();
}

void CDlgUserList::resizeEvent(QResizeEvent*)
{
    m_list->setGeometry(2, 2, width() - 4, height() - 4);
    FitColumns();
}

void CDlgUserList::FitColumns()
{
    // The role column takes its longest text in this language, the state column at least
    // its longest word (longer states wrap), and the name the rest, down to a floor.
    constexpr int kPad = 16;
    constexpr int kMinNameWidth = 64;
    const QFontMetrics items(m_list->font());
    const QFontMetrics header(m_list->header()->font());
    int role = header.horizontalAdvance(Lang("IDS_ROLE"));
    for (const char* key : {"IDS_CHAIRMAN", "IDS_ATTENDEE"})
        role = std::max(role, items.horizontalAdvance(Lang(key)));
    int state = header.horizontalAdvance(Lang("IDS_STATE"));
    for (const char* key : {"IDS_PRESENTER", "IDS_WAITPRESENTER", "IDS_SPEAKING", "IDS_WAITING", "IDS_BROADCASTING"})
        for (const QString& word : Lang(key).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            state = std::max(state, items.horizontalAdvance(word));
    role += kPad;
    state += kPad;
    const int width = m_list->viewport()->width();
    const int name = std::max(kMinNameWidth, width - role - state);
    m_list->setColumnWidth(0, name);
    m_list->setColumnWidth(1, role);
    // The state column stretches over what is left; rows take the height their wrapped
    // states need at these widths.
    m_list->doItemsLayout();
}

void CDlgUserList::SetOwner(WORD ownUserId, IConfCommand* command)
{
    m_ownUserId = ownUserId;
    m_pCommand = command;
}

void CDlgUserList::AddUser(const ST_USER_INFO* user)
{
    if (user == nullptr || user->wUserID == 0)
        return;
    Row& row = m_rows[user->wUserID];
    row.userId = user->wUserID;
    row.name = qv::ReadGbkField(user->szUserName, sizeof(user->szUserName));
    row.userType = user->bUserType;
    row.speakStatus = user->bSpeekStatus;
    row.leadingStatus = user->bLeadingStatus;
    row.videoState = user->bVideoState;
    row.hasVideo = user->bHasVideo;
    row.hasAudio = user->bHasAudio;
    if (m_items.find(user->wUserID) == m_items.end()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setData(0, Qt::UserRole, user->wUserID);
        m_items[user->wUserID] = item;
    }
    Refresh(user->wUserID);
}

void CDlgUserList::RemoveUser(WORD userId)
{
    auto item = m_items.find(userId);
    if (item != m_items.end()) {
        delete item->second;
        m_items.erase(item);
    }
    m_rows.erase(userId);
}

void CDlgUserList::UpdateUser(const ST_USER_INFO* user)
{
    if (user == nullptr || m_rows.find(user->wUserID) == m_rows.end())
        return;
    Row& row = m_rows[user->wUserID];
    row.hasVideo = user->bHasVideo;
    row.hasAudio = user->bHasAudio;
    Refresh(user->wUserID);
}

void CDlgUserList::ClearUsers()
{
    m_list->clear();
    m_items.clear();
    m_rows.clear();
}

void CDlgUserList::SetUserSpeakStatus(WORD userId, BYTE status)
{
    auto row = m_rows.find(userId);
    if (row == m_rows.end())
        return;
    row->second.speakStatus = status;
    Refresh(userId);
}

void CDlgUserList::SetUserLeadingStatus(WORD userId, BYTE status)
{
    auto row = m_rows.find(userId);
    if (row == m_rows.end())
        return;
    row->second.leadingStatus = status;
    Refresh(userId);
}

void CDlgUserList::SetUserType(WORD userId, BYTE type)
{
    auto row = m_rows.find(userId);
    if (row == m_rows.end())
        return;
    row->second.userType = type;
    Refresh(userId);
}

void CDlgUserList::SetVideoState(WORD mediaId, BYTE state)
{
    auto row = m_rows.find(MemberOfMedia(mediaId));
    if (row == m_rows.end())
        return;
    row->second.videoState = state;
    Refresh(row->first);
}

void CDlgUserList::SetRecvVideo(WORD mediaId, BOOL on)
{
    auto row = m_rows.find(MemberOfMedia(mediaId));
    if (row == m_rows.end())
        return;
    const BYTE bit = static_cast<BYTE>(1u << (mediaId & 3u));
    row->second.recvVideo = on ? (row->second.recvVideo | bit) : (row->second.recvVideo & ~bit);
    Refresh(row->first);
}

void CDlgUserList::SetOwnDevices(BYTE hasVideo, BYTE hasAudio, BYTE, BYTE, BYTE, BYTE)
{
    auto row = m_rows.find(m_ownUserId);
    if (row == m_rows.end())
        return;
    row->second.hasVideo = hasVideo;
    row->second.hasAudio = hasAudio;
    Refresh(m_ownUserId);
}

void CDlgUserList::ClearScreenControlGrants()
{
    for (auto& [id, row] : m_rows)
        row.screenControl = 0;
}

WORD CDlgUserList::GetClickedUser(int* rowIndex) const
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (rowIndex)
        *rowIndex = item ? m_list->indexOfTopLevelItem(item) : -1;
    return item ? static_cast<WORD>(item->data(0, Qt::UserRole).toUInt()) : 0;
}

BOOL CDlgUserList::IsVideoBroadcast(WORD mediaId) const
{
    auto row = m_rows.find(MemberOfMedia(mediaId));
    return row != m_rows.end() && (row->second.videoState & (1u << (mediaId & 3u))) != 0;
}

BYTE CDlgUserList::GetUserSpeakStatus(WORD userId) const
{
    auto row = m_rows.find(userId);
    return row == m_rows.end() ? 0 : row->second.speakStatus;
}

const CDlgUserList::Row* CDlgUserList::FindRow(WORD userId) const
{
    auto row = m_rows.find(userId);
    return row == m_rows.end() ? nullptr : &row->second;
}

void CDlgUserList::Refresh(WORD userId)
{
    auto row = m_rows.find(userId);
    auto item = m_items.find(userId);
    if (row == m_rows.end() || item == m_items.end())
        return;
    const Row& r = row->second;
    QString name = QString::fromStdString(r.name);
    if (userId == m_ownUserId)
        name += Lang("IDS_SELFMARK");
    item->second->setText(0, name);
    item->second->setText(1, r.userType == 0 ? Lang("IDS_CHAIRMAN") : Lang("IDS_ATTENDEE"));
    QStringList states;
    if (r.leadingStatus == kPresenter)
        states << Lang("IDS_PRESENTER");
    else if (r.leadingStatus == kLeadingWaiting)
        states << Lang("IDS_WAITPRESENTER");
    if (r.speakStatus == kSpeaking)
        states << Lang("IDS_SPEAKING");
    else if (r.speakStatus == kSpeakWaiting)
        states << Lang("IDS_WAITING");
    if (r.videoState != 0)
        states << Lang("IDS_BROADCASTING");
    item->second->setText(2, states.join(' '));
}

void CDlgUserList::ShowMenu(const QPoint& at)
{
    QTreeWidgetItem* item = m_list->itemAt(at);
    if (item == nullptr || m_pCommand == nullptr)
        return;
    const WORD userId = static_cast<WORD>(item->data(0, Qt::UserRole).toUInt());
    const Row* row = FindRow(userId);
    if (row == nullptr)
        return;
    // The menu runs its own loop, during which the poll may change the rows: act on a copy.
    const Row r = *row;
    QMenu menu(this);
    IConfCommand* command = m_pCommand;
    menu.addAction(r.speakStatus == kSpeaking ? Lang("IDS_MENU_STOPSPEAK") : Lang("IDS_MENU_GIVESPEAK"),
                   [=] { command->AwardSpeek(userId, r.speakStatus == kSpeaking ? kSpeakNone : kSpeaking); });
    menu.addAction(r.leadingStatus == kPresenter ? Lang("IDS_MENU_STOPPRE") : Lang("IDS_MENU_GIVEPRE"),
                   [=] { command->AwardLeading(userId, r.leadingStatus == kPresenter ? kLeadingNone : kPresenter); });
    menu.addAction(Lang("IDS_MENU_BROADCAST"),
                   [=] { command->BroadcastVideo(userId, (r.videoState & 1) ? 0 : 1); });
    if (userId != m_ownUserId)
        menu.addAction(Lang("IDS_MENU_KICK"), [=] { command->KickUser(userId, 0, ""); });
    menu.exec(m_list->viewport()->mapToGlobal(at));
}
