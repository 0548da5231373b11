/*
 * Keeps the members in two parallel sequences at the same indexes: the QListWidget items, which
 * hold only the decoded name and the row size, and m_rows, which own the records. Every insert,
 * take and clear therefore changes both. paintEvent draws the rows from m_rows with skin bitmaps
 * instead of the widget's own item drawing. A left click or the context menu records the member
 * hit in m_wClickedUser, snapshots the state into a UserListMenuInput and pops up a menu.
 * OnCommand later acts on that member by id and rereads the row, because the row can change while
 * the menu is open.
 */
#include "client/panels/UserListBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "client/panels/ClientMessage.h"
#include "client/room/IConfCommand.h"
#include "client/panels/CommandAction.h"
#include "client/panels/IUserListHost.h"
#include "client/panels/RoomList.h"
#include "client/room/RoomMembers.h"
#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "common/ui/WindowMessageEvent.h"
#include "common/ui/UiFont.h"
#include "platform/TextCodec.h"

namespace {

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

// Skin bitmaps of a row in the normal look; the receiving look is the next id.
enum : int {
    kBmpBackground = 343,
    kBmpRoleChair = 327,
    kBmpRoleAttendee = 317,
    kBmpRoleOther = 329,
    kBmpPresenterWaiting = 333,
    kBmpPresenter = 331,
    kBmpSpeechWaiting = 337,
    kBmpSpeaking = 335,
    kBmpSpeakingInGroup = 339,
    kBmpVideoBroadcastMany = 325,
    kBmpVideoBroadcastOne = 321,
    kBmpVideoMany = 323,
    kBmpVideoOne = 319,
};

// The ban length sent with each kick confirmed from the menu.
constexpr WORD kKickMinutes = 5;

// A chair gets the chair icon, type 1 the attendee icon, and any other type the third icon.
int RoleIcon(const ST_USER_LIST_ITEM& item)
{
    if (item.bUserType == kUserTypeChair)
        return kBmpRoleChair;
    return item.bUserType == 1 ? kBmpRoleAttendee : kBmpRoleOther;
}

// For example, Look(kBmpSpeaking, true) gives 336, the receiving look, and Look(kBmpSpeaking,
// false) keeps 335.
int Look(int normalId, bool receiving)
{
    return normalId + (receiving ? 1 : 0);
}

// The keys the keyboard would move the selection with (virtual keys 32 to 46).
bool IsSelectionKey(int key)
{
    // A key that returns true is accepted in keyPressEvent and keyReleaseEvent without reaching
    // QListWidget, so none of these keys moves the current row.
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Select:
    case Qt::Key_Print:
    case Qt::Key_Execute:
    case Qt::Key_Insert:
    case Qt::Key_Delete: return true;
    default: return false;
    }
}

}  // namespace

// Uniform sizes and no horizontal scroll bar suit the fixed 29-pixel rows, which span the viewport
// width; the names are never edited in place.
CUserListBox::CUserListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFont(g_fontUI);
}

CUserListBox::~CUserListBox()
{
    // The QPointer reads null once the menu has closed and deleted itself (WA_DeleteOnClose), and
    // deleting null does nothing.
    delete m_pMenu.data();
}

// Both pointers are borrowed. While one is null, the actions that need it do nothing.
void CUserListBox::SetOwner(WORD ownUserId, IConfCommand* command, IUserListHost* host)
{
    m_wOwnUserId = ownUserId;
    m_pCommand = command;
    m_pHost = host;
}

// ---------------------------------------------------------------------------- rows

void CUserListBox::InsertSorted(std::unique_ptr<ST_USER_LIST_ITEM> item)
{
    // InsertIndex takes plain pointers, so the owning rows are lent to it without giving up
    // ownership.
    std::vector<const ST_USER_LIST_ITEM*> rows;
    rows.reserve(m_rows.size());
    for (const auto& row : m_rows)
        rows.push_back(row.get());
    const std::size_t at = InsertIndex(rows, *item, m_wOwnUserId);
    auto* listItem =
        new QListWidgetItem(QString::fromStdString(qv::ReadGbkField(item->szUserName, sizeof(item->szUserName))));
    // The row is as wide as the viewport at this moment; FitRows stretches it again on each
    // resize.
    listItem->setSizeHint(QSize(viewport()->width(), kRowHeight));
    insertItem(static_cast<int>(at), listItem);
    // item.get() stays valid after the move into m_rows, because moving a unique_ptr keeps the
    // object it points to.
    if (item->wUserID == m_wOwnUserId)
        m_pOwnRow = item.get();
    // Inserting at the same index as the widget item keeps m_rows and the widget items parallel.
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    viewport()->update();
}

std::unique_ptr<ST_USER_LIST_ITEM> CUserListBox::TakeUser(WORD userId)
{
    const int row = FindRow(userId);
    if (row < 0)
        return nullptr;
    // Both sequences drop index row. takeItem hands the widget item back to the caller, so it is
    // deleted here.
    std::unique_ptr<ST_USER_LIST_ITEM> taken = std::move(m_rows[static_cast<std::size_t>(row)]);
    m_rows.erase(m_rows.begin() + row);
    delete takeItem(row);
    if (taken.get() == m_pOwnRow)
        m_pOwnRow = nullptr;
    viewport()->update();
    return taken;
}

void CUserListBox::ClearUsers()
{
    // clear() deletes the widget items and m_rows frees the records, so the own-row pointer must
    // be reset or it would dangle.
    clear();
    m_rows.clear();
    m_pOwnRow = nullptr;
    viewport()->update();
}

// A linear search that returns the first matching row, or -1 when the member is absent.
int CUserListBox::FindRow(WORD userId) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->wUserID == userId)
            return static_cast<int>(i);
    }
    return -1;
}

ST_USER_LIST_ITEM* CUserListBox::FindUser(WORD userId) const
{
    const int row = FindRow(userId);
    return row < 0 ? nullptr : m_rows[static_cast<std::size_t>(row)].get();
}

const ST_USER_LIST_ITEM* CUserListBox::RowItem(int row) const
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)].get();
}

void CUserListBox::RepaintUser(WORD userId)
{
    const int row = FindRow(userId);
    if (row >= 0)
        viewport()->update(RowRect(row));
}

QRect CUserListBox::RowRect(int row) const
{
    // Only the top comes from the view, which moves with scrolling. The width is the viewport's
    // and the height is fixed, so the rect covers the whole row.
    const QRect item = visualRect(model()->index(row, 0));
    return QRect(0, item.top(), viewport()->width(), kRowHeight);
}

QRect CUserListBox::NameRect(int row) const
{
    const ST_USER_LIST_ITEM* item = RowItem(row);
    if (item == nullptr)
        return QRect();
    const bool receiving = item->bRecvVideo != 0;
    const QRect rect = RowRect(row);
    // The name starts after the role icon. For example, with a 16-pixel icon it starts at 23
    // pixels into a receiving row (7 + 16) and at 20 in a normal row (4 + 16).
    const int left = rect.left() + (receiving ? 7 : 4) + LoadSkinBitmap(Look(RoleIcon(*item), receiving)).width();
    const int top = rect.top() + (receiving ? 10 : 9);
    // The name stops short of the state icons.
    return QRect(QPoint(left, top), QPoint(rect.left() + kPresenterIconX - 3, rect.bottom()));
}

// Returns 0 when no row contains the point; MayActOn treats 0 as no member.
WORD CUserListBox::HitTest(const QPoint& point) const
{
    for (int row = 0; row < RowCount(); ++row) {
        if (RowRect(row).contains(point))
            return m_rows[static_cast<std::size_t>(row)]->wUserID;
    }
    return 0;
}

void CUserListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // This runs after the base class has resized the viewport, so FitRows reads the new width.
    FitRows();
}

void CUserListBox::FitRows()
{
    for (int row = 0; row < count(); ++row)
        item(row)->setSizeHint(QSize(viewport()->width(), kRowHeight));
}

// ---------------------------------------------------------------------------- drawing

void CUserListBox::paintEvent(QPaintEvent* event)
{
    // The painter works on the viewport: it fills it with the skin's list colour, then draws only
    // the rows that meet the dirty rect.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ToQColor(g_SkinInfo.crList));
    for (int row = 0; row < RowCount(); ++row) {
        const QRect rect = RowRect(row);
        if (rect.intersects(event->rect()))
            DrawItem(painter, row, rect);
    }
}

DWORD CUserListBox::MemberGroup(const ST_USER_LIST_ITEM& item) const
{
    // The table's live record; the row's copy when the table does not hold the member.
    DWORD group = 0;
    // The host's live group is preferred; without a host, or when the host does not know the
    // member, the group is decoded from the row's private data.
    if (m_pHost && m_pHost->FindUserGroup(item.wUserID, &group))
        return group;
    return CRoomMembers::GroupOf(item.abPrivateData);
}

int CUserListBox::SpeechIcon(const ST_USER_LIST_ITEM& item, bool receiving) const
{
    const DWORD group = MemberGroup(item);
    // Without a host, the own group counts as the public one. No speech icon is drawn for a member
    // outside the own group or without audio.
    const DWORD own = m_pHost ? m_pHost->OwnGroup() : kPublicGroup;
    if (group != own || item.bHasAudio == 0)
        return 0;
    // In the public group, both waiting and speaking have an icon; in a private group only
    // speaking does, with its own bitmap.
    if (group == kPublicGroup) {
        if (item.bSpeakStatus == kSpeakWaiting)
            return Look(kBmpSpeechWaiting, receiving);
        if (item.bSpeakStatus == kSpeaking)
            return Look(kBmpSpeaking, receiving);
        return 0;
    }
    return item.bSpeakStatus == kSpeaking ? Look(kBmpSpeakingInGroup, receiving) : 0;
}

void CUserListBox::DrawItem(QPainter& painter, int row, const QRect& rect)
{
    const ST_USER_LIST_ITEM& item = *m_rows[static_cast<std::size_t>(row)];
    const bool receiving = item.bRecvVideo != 0;
    const int iconTop = rect.top() + 2;
    // An id of 0 means no icon; a bitmap the skin cannot load is skipped as well.
    auto draw = [&](int id, int x) {
        if (id == 0)
            return;
        const QImage image = LoadSkinBitmap(id);
        if (!image.isNull())
            painter.drawImage(QPoint(x, iconTop), image);
    };
    const QImage background = LoadSkinBitmap(Look(kBmpBackground, receiving));
    if (!background.isNull())
        painter.drawImage(rect.topLeft(), background);
    draw(Look(RoleIcon(item), receiving), rect.left() + (receiving ? 7 : 4));

    const QRect name = NameRect(row);
    painter.setFont(g_fontUI);
    painter.setPen(Qt::black);
    // The name comes from the widget item, decoded once at insert, and is cut with an ellipsis to
    // the name rect's width.
    const QString text = this->item(row)->text();
    painter.drawText(name, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetrics(g_fontUI).elidedText(text, Qt::ElideRight, name.width()));

    if (item.bLeadingStatus == kLeadingWaiting)
        draw(Look(kBmpPresenterWaiting, receiving), rect.left() + kPresenterIconX);
    else if (item.bLeadingStatus == kPresenter)
        draw(Look(kBmpPresenter, receiving), rect.left() + kPresenterIconX);
    draw(SpeechIcon(item, receiving), rect.left() + kSpeechIconX);
    // A member with more than one camera gets the many-camera icon. A member who is broadcasting
    // gets the broadcast icon before one who only has video.
    const bool manyCameras = item.bVideoDevicesCount > 1;
    if (item.bVideoState != 0)
        draw(Look(manyCameras ? kBmpVideoBroadcastMany : kBmpVideoBroadcastOne, receiving), rect.left() + kVideoIconX);
    else if (item.bHasVideo != 0)
        draw(Look(manyCameras ? kBmpVideoMany : kBmpVideoOne, receiving), rect.left() + kVideoIconX);
}

// ---------------------------------------------------------------------------- mouse and keys

bool CUserListBox::MayActOn(WORD userId) const
{
    // A click on no member (0) is never acted on. The own row always is; other members only when
    // the host grants the manage right, and never without a host.
    return userId != 0 && (userId == m_wOwnUserId || (m_pHost && m_pHost->HasManageRight()));
}

void CUserListBox::mousePressEvent(QMouseEvent* event)
{
    // A click acts when the button comes up.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void CUserListBox::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void CUserListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void CUserListBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Other buttons are ignored here; a right click reaches contextMenuEvent instead.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The clicked member is recorded before the rights check, so a later command reads this click
    // even when it was refused.
    m_wClickedUser = HitTest(at);
    if (!MayActOn(m_wClickedUser))
        return;
    const ST_USER_LIST_ITEM* member = FindUser(m_wClickedUser);
    // member is not null here: the id came from an existing row, and MayActOn rejects 0. A member
    // with several cameras gets the receive menu at the click point.
    if (member->bVideoDevicesCount > 1)
        ShowMenu(UserListMenuKind::ReceiveVideo, MenuInput(*member), viewport()->mapToGlobal(at));
    // The row is moved first, because OnSelectionChange reads currentRow rather than the clicked
    // id.
    setCurrentRow(FindRow(m_wClickedUser));
    OnSelectionChange();
}

void CUserListBox::OnSelectionChange()
{
    if (!MayActOn(m_wClickedUser))
        return;
    // The toggle starts receiving when bRecvVideo is 0 and stops it otherwise; members with
    // several cameras are left to the menu.
    const ST_USER_LIST_ITEM* member = RowItem(currentRow());
    // One click on a one-camera member starts or stops receiving his video.
    if (member && m_pCommand && member->bHasVideo != 0 && member->bVideoDevicesCount == 1)
        m_pCommand->RecvVideo(member->wUserID, member->bRecvVideo == 0);
}

void CUserListBox::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // No rights check happens here: ContextMenuKind decides from the snapshot, and a kind of None
    // shows nothing.
    m_wClickedUser = HitTest(event->pos());
    const ST_USER_LIST_ITEM* member = FindUser(m_wClickedUser);
    if (member == nullptr)
        return;
    const UserListMenuInput in = MenuInput(*member);
    const UserListMenuKind kind = ContextMenuKind(in);
    if (kind != UserListMenuKind::None)
        ShowMenu(kind, in, event->globalPos());
}

void CUserListBox::keyPressEvent(QKeyEvent* event)
{
    if (IsSelectionKey(event->key()))
        event->accept();
    else
        QListWidget::keyPressEvent(event);
}

void CUserListBox::keyReleaseEvent(QKeyEvent* event)
{
    if (IsSelectionKey(event->key()))
        event->accept();
    else
        QListWidget::keyReleaseEvent(event);
}

// ---------------------------------------------------------------------------- menus

UserListMenuInput CUserListBox::MenuInput(const ST_USER_LIST_ITEM& member) const
{
    // The own user's type and presenter status are filled in only while the own row exists.
    // Without a host, the host fields keep the values of a default-built UserListMenuInput.
    UserListMenuInput in;
    in.member = member;
    in.ownMember = member.wUserID == m_wOwnUserId;
    if (m_pOwnRow) {
        in.ownUserType = m_pOwnRow->bUserType;
        in.ownLeadingStatus = m_pOwnRow->bLeadingStatus;
    }
    in.memberGroup = MemberGroup(member);
    in.screenControlGranted = IsScreenControlGranted(member.wUserID);
    if (m_pHost) {
        in.manageRight = m_pHost->HasManageRight();
        in.ownScreenBroadcast = m_pHost->IsOwnScreenBroadcasting();
        in.offerRemoteControl = m_pHost->OffersRemoteControl();
        in.remoteAssistActive = m_pHost->RemoteAssistState() > 0;
        in.transferRooms = m_pHost->TransferRoomNames();
    }
    return in;
}

void CUserListBox::ShowMenu(UserListMenuKind kind, const UserListMenuInput& in, const QPoint& global)
{
    // Only one menu is open at a time. The old one closes and deletes itself. Kind and input are
    // stored so that BuildMenus can rebuild the texts later.
    if (m_pMenu)
        m_pMenu->close();
    m_menuKind = kind;
    m_menuInput = in;
    m_pMenu = new QMenu(this);
    m_pMenu->setAttribute(Qt::WA_DeleteOnClose);
    BuildMenus();
    m_pMenu->popup(global);
}

void CUserListBox::BuildMenus()
{
    if (m_pMenu == nullptr)
        return;
    m_pMenu->clear();
    m_pMenu->setFont(g_fontUI);
    // An item with a language key shows the key's text, otherwise its own text. The second text is
    // always read from the key. Every chosen command goes back to OnCommand.
    FillCommandMenu(
        m_pMenu.data(), BuildUserListMenu(m_menuKind, m_menuInput),
        [](const UserListMenuItem& item) { return item.key ? Lang(item.key) : QString::fromStdString(item.text); },
        [](const UserListMenuItem& item) { return Lang(item.key); }, this, [this](UINT id) { OnCommand(id); });
}

// ---------------------------------------------------------------------------- commands

void CUserListBox::OnCommand(UINT id)
{
    // Commands act on the member of the last click or context menu, not on the current row; 0
    // means nothing was hit.
    const WORD user = m_wClickedUser;
    if (user == 0)
        return;
    switch (id) {
    case ID_USER_REMOTESET:
        if (m_pHost)
            m_pHost->ShowDeviceParam(user);
        return;
    case ID_USER_AWARDSCREEN:
        if (m_pHost) {
            // Each choice flips the grant: it sends 1 to grant or 0 to revoke, and the local set
            // follows so that the next menu shows the new state.
            const bool granted = IsScreenControlGranted(user);
            m_pHost->SendScreenControlRight(user, granted ? 0 : 1);
            if (granted)
                m_screenControl.erase(user);
            else
                m_screenControl.insert(user);
        }
        return;
    case ID_USER_KICK:
        if (m_pCommand)
            ConfirmKick(user);
        return;
    default: break;
    }
    // For example, ID_USER_TRANSFER1 + 2 transfers the member to room index 2; the range covers
    // CRoomList::kMaxRows ids.
    if (id >= ID_USER_TRANSFER1 && id < ID_USER_TRANSFER1 + CRoomList::kMaxRows) {
        if (m_pHost)
            m_pHost->TransferUser(user, static_cast<int>(id - ID_USER_TRANSFER1));
        return;
    }
    // The rest acts on the member's row as it is now.
    const ST_USER_LIST_ITEM* member = FindUser(user);
    if (member == nullptr)
        return;
    if (id == ID_USER_REQUESTCONTROL) {
        if (m_pHost)
            m_pHost->SendRemoteControlRequest(user, m_pHost->RemoteAssistState() <= 0 ? 1 : 0);
        return;
    }
    if (m_pCommand == nullptr)
        return;
    // The checks below read this copy, so each test sees the record as it was before any command
    // goes out.
    const ST_USER_LIST_ITEM m = *member;
    // For example, ID_USER_RV1 + 2 gives camera 2 and bit 4. The command is sent only when
    // bHasVideo has that bit, with id user + 2 (member 40 gives 42). It starts receiving when
    // bRecvVideo lacks the bit and stops it when the bit is set.
    if (id >= ID_USER_RV1 && id < ID_USER_RV1 + kCamerasPerMember) {
        const int camera = static_cast<int>(id - ID_USER_RV1);
        const BYTE bit = static_cast<BYTE>(1u << camera);
        if (m.bHasVideo & bit)
            m_pCommand->RecvVideo(static_cast<WORD>(user + camera), (m.bRecvVideo & bit) == 0);
        return;
    }
    if (id >= ID_USER_BCVIDEO1 && id < ID_USER_BCVIDEO1 + kCamerasPerMember) {
        const int camera = static_cast<int>(id - ID_USER_BCVIDEO1);
        const BYTE bit = static_cast<BYTE>(1u << camera);
        if (m.bHasVideo & bit)
            m_pCommand->BroadcastVideo(static_cast<WORD>(user + camera), (m.bVideoState & bit) ? 0 : 1);
        return;
    }
    switch (id) {
    case ID_USER_RECEIVEVIDEO:
        if (m.bHasVideo != 0)
            m_pCommand->RecvVideo(user, m.bRecvVideo == 0);
        break;
    case ID_USER_BCVIDEO:
        if (m.bHasVideo != 0)
            m_pCommand->BroadcastVideo(user, m.bVideoState == 0 ? 1 : 0);
        break;
    case ID_USER_AWARDSPEEK:
        if (m.bHasAudio != 0)
            m_pCommand->AwardSpeek(user, m.bSpeakStatus == kSpeaking ? kSpeakNone : kSpeaking);
        break;
    case ID_USER_AWARDLEADING:
        // Granting sends the presenter status itself: a member at 1 would only wait.
        m_pCommand->AwardLeading(user, m.bLeadingStatus == kPresenter ? kLeadingNone : kPresenter);
        break;
    case ID_USER_AUDIO_VIDEO:
        // This command only switches on. It broadcasts unless bVideoState is already 1 and grants
        // speech unless the member is already speaking; it never turns either off.
        if (m.bVideoState != 1 && m.bHasVideo != 0)
            m_pCommand->BroadcastVideo(user, 1);
        if (m.bSpeakStatus != kSpeaking && m.bHasAudio != 0)
            m_pCommand->AwardSpeek(user, kSpeaking);
        break;
    default: break;
    }
}

void CUserListBox::ConfirmKick(WORD userId)
{
    // The question runs its own loop, in which the window may be released.
    const QPointer<CUserListBox> alive(this);
    // Only IDOK goes on. alive and m_pCommand are checked again after the question returns.
    if (ShowClientQuestion(LoadLangString("IDS_MES6"), LoadLangString("IDS_MES5"), window()) != IDOK || !alive ||
        m_pCommand == nullptr)
        return;
    // The reason travels as text; the manager limits it to its field.
    m_pCommand->KickUser(userId, kKickMinutes, LoadLangString("IDS_MES7").c_str());
}
