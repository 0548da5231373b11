/*
 * Wraps CUserListBox in a skinned panel and turns the main frame's member events into row changes.
 * The list box owns the ST_USER_LIST_ITEM rows. AddUser and Reinsert take a row out with TakeUser
 * and put it back with InsertSorted, so fields the order depends on change while the row is out.
 * UpdateUser and the camera setters change a row in place and repaint it. Scroll bars are attached
 * on the first resize and only moved afterwards.
 */
#include "client/panels/DlgUserList.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "client/panels/IUserListHost.h"
#include "client/panels/UserListBox.h"
#include "client/room/RoomRules.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinScrollFrame.h"
#include "common/ui/UiDraw.h"

namespace {
constexpr int kScrollBitmap = 133, kTopEdgeBitmap = 341, kBottomEdgeBitmap = 342;
constexpr int kEdgeWidth = 205;

// The media id's low two bits choose one of four camera bits: media id 6 gives 6 & 3 = 2, so bit
// 0x04.
BYTE CameraBit(WORD mediaId)
{
    return static_cast<BYTE>(1u << (mediaId & 3u));
}

// Turning on sets the bit; turning off clears only that bit.
void SetBit(BYTE& bits, BYTE bit, BOOL on)
{
    bits = static_cast<BYTE>(on ? (bits | bit) : (bits & ~bit));
}
}  // namespace

CDlgUserList::CDlgUserList(QWidget* parent) : CPanelWindow(kDialogId, parent), m_list(new CUserListBox(this))
{
    LoadBitmaps();
}

CDlgUserList::~CDlgUserList() = default;

void CDlgUserList::LoadBitmaps()
{
    m_scrollBitmap = LoadSkinBitmap(kScrollBitmap);
    m_topEdge = LoadSkinBitmap(kTopEdgeBitmap);
    m_bottomEdge = LoadSkinBitmap(kBottomEdgeBitmap);
}

void CDlgUserList::SetOwner(WORD ownUserId, IConfCommand* command, std::shared_ptr<IUserListHost> host)
{
    // The panel holds the shared host, while the list box gets a raw pointer that stays valid as
    // long as this panel lives.
    m_host = std::move(host);
    m_list->SetOwner(ownUserId, command, m_host.get());
}

// ---------------------------------------------------------------------------- rows

void CDlgUserList::AddUser(const ST_USER_INFO* user)
{
    if (user == nullptr)
        return;
    // Drops any existing row of the member so a repeated add leaves one row. The taken row is
    // destroyed here.
    m_list->TakeUser(user->wUserID);
    auto item = std::make_unique<ST_USER_LIST_ITEM>();  // all zero: nothing received yet
    CopyUserInfo(*user, *item);
    m_list->InsertSorted(std::move(item));
}

void CDlgUserList::RemoveUser(WORD userId)
{
    m_list->TakeUser(userId);
}

void CDlgUserList::UpdateUser(const ST_USER_INFO* user)
{
    if (user == nullptr)
        return;
    ST_USER_LIST_ITEM* item = m_list->FindUser(user->wUserID);
    if (item == nullptr)
        return;
    // bRecvVideo is kept across the copy because it records the cameras this client receives,
    // which CopyUserInfo would overwrite.
    const BYTE receiving = item->bRecvVideo;
    CopyUserInfo(*user, *item);
    item->bRecvVideo = receiving;
    m_list->RepaintUser(user->wUserID);
}

void CDlgUserList::ClearUsers()
{
    m_list->ClearUsers();
}

template <typename Change>
void CDlgUserList::Reinsert(WORD userId, Change change)
{
    // The whole record moves, so the received cameras and private data stay with it.
    std::unique_ptr<ST_USER_LIST_ITEM> item = m_list->TakeUser(userId);
    if (item == nullptr)
        return;
    // The change happens while the row is out, so InsertSorted places it by the new state.
    change(*item);
    m_list->InsertSorted(std::move(item));
}

void CDlgUserList::SetUserSpeakStatus(WORD userId, BYTE status)
{
    Reinsert(userId, [status](ST_USER_LIST_ITEM& item) { item.bSpeakStatus = status; });
}

void CDlgUserList::SetUserLeadingStatus(WORD userId, BYTE status)
{
    Reinsert(userId, [status](ST_USER_LIST_ITEM& item) { item.bLeadingStatus = status; });
}

void CDlgUserList::SetUserType(WORD userId, BYTE type)
{
    Reinsert(userId, [type](ST_USER_LIST_ITEM& item) { item.bUserType = type; });
}

BOOL CDlgUserList::SetCameraBit(WORD mediaId, BOOL on, BYTE ST_USER_LIST_ITEM::*bits)
{
    // A media id with no member row returns FALSE and changes nothing.
    ST_USER_LIST_ITEM* item = m_list->FindUser(MemberOfMedia(mediaId));
    if (item == nullptr)
        return FALSE;
    SetBit(item->*bits, CameraBit(mediaId), on);
    m_list->RepaintUser(item->wUserID);
    return TRUE;
}

BOOL CDlgUserList::SetVideoState(WORD mediaId, BOOL on)
{
    return SetCameraBit(mediaId, on, &ST_USER_LIST_ITEM::bVideoState);
}

BOOL CDlgUserList::SetRecvVideo(WORD mediaId, BOOL on)
{
    return SetCameraBit(mediaId, on, &ST_USER_LIST_ITEM::bRecvVideo);
}

BOOL CDlgUserList::IsVideoBroadcast(WORD mediaId) const
{
    const ST_USER_LIST_ITEM* item = m_list->FindUser(MemberOfMedia(mediaId));
    return item && (item->bVideoState & CameraBit(mediaId)) != 0 ? TRUE : FALSE;
}

void CDlgUserList::SetOwnDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex, BYTE,
                                 BYTE)
{
    // Before the own row exists the call is ignored, and the two audio counts are never stored.
    ST_USER_LIST_ITEM* own = m_list->OwnRow();
    if (own == nullptr)
        return;
    own->bHasVideo = hasVideo;
    own->bHasAudio = hasAudio;
    own->bVideoDevicesCount = videoDevicesCount;
    own->bVideoDeviceIndex = videoDeviceIndex;
    m_list->RepaintUser(own->wUserID);
}

void CDlgUserList::ClearScreenControlGrants()
{
    m_list->ClearScreenControlGrants();
}

void CDlgUserList::EndScreenControlGrant(WORD userId)
{
    m_list->EndScreenControlGrant(userId);
}

ST_USER_LIST_ITEM* CDlgUserList::FindUser(WORD userId) const
{
    return m_list->FindUser(userId);
}

WORD CDlgUserList::GetClickedUser(ST_USER_LIST_ITEM* item) const
{
    // The clicked member may have left since the click; then the result is 0 and *item stays
    // untouched.
    const ST_USER_LIST_ITEM* clicked = m_list->FindUser(m_list->ClickedUser());
    if (clicked == nullptr)
        return 0;
    if (item)
        *item = *clicked;
    return clicked->wUserID;
}

WORD CDlgUserList::GetClickedUser(int* row) const
{
    // FindRow gives -1 when the clicked member has no row, and the id returned is then 0.
    const int at = m_list->FindRow(m_list->ClickedUser());
    if (row)
        *row = at;
    return at < 0 ? 0 : m_list->ClickedUser();
}

BYTE CDlgUserList::GetUserSpeakStatus(WORD userId) const
{
    const ST_USER_LIST_ITEM* item = m_list->FindUser(userId);
    // An unknown member reads as kSpeakNone.
    return item ? item->bSpeakStatus : kSpeakNone;
}

int CDlgUserList::Count() const
{
    return m_list->RowCount();
}

// ---------------------------------------------------------------------------- look

void CDlgUserList::UpdateLanguage()
{
    m_list->BuildMenus();
}

void CDlgUserList::UpdateSkin()
{
    m_list->viewport()->update();
    // The bitmaps are reloaded before the scroll bitmap is applied again, so the new skin's image
    // is the one used.
    LoadBitmaps();
    SetSkinScrollBitmap(m_list, m_scrollBitmap);
    update();
}

void CDlgUserList::resizeEvent(QResizeEvent*)
{
    const int w = width(), h = height();
    // The list's geometry is set only once; every later resize just places the scroll bars.
    if (!m_scrollBarsAttached) {
        m_list->setGeometry(6, 5, w - 10, h - 10);
        AttachSkinScrollBars(m_list, m_scrollBitmap);
        m_scrollBarsAttached = true;
    }
    // The full-screen layout squeezes the panel to no width and gives it back later.
    PlaceSkinScrollBars(m_list, QRect(4, 4, w - 10, h - 11));
    update();
}

void CDlgUserList::paintEvent(QPaintEvent* event)
{
    // Without the bottom edge bitmap the base class paints everything, even when the top edge
    // exists.
    if (m_bottomEdge.isNull()) {
        CPanelWindow::paintEvent(event);
        return;
    }
    const int w = width(), h = height();
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(g_SkinInfo.crListBk));
    if (!m_topEdge.isNull())
        painter.drawImage(QRect(0, 0, kEdgeWidth, 8), m_topEdge, QRect(0, 0, kEdgeWidth, 8));
    painter.drawImage(QRect(0, h - 10, kEdgeWidth, m_bottomEdge.height()), m_bottomEdge,
                      QRect(0, 0, kEdgeWidth, m_bottomEdge.height()));
    painter.setPen(ToQColor(g_SkinInfo.crLine));
    // Draws frame lines at x = 3, at w - 6 and at the window's last column; with w = 210 these are
    // 3, 204 and 209.
    painter.drawLine(3, 8, 3, h - 8);
    painter.drawLine(w - 6, 8, w - 6, h - 8);
    painter.drawLine(w - 1, 0, w - 1, h);
}

void CDlgUserList::contextMenuEvent(QContextMenuEvent* event)
{
    // The accepted event does not propagate to the parent window.
    event->accept();
}
