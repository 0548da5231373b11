/*
 * Turns the clicked member's row and the own rights into plain menu tables. ContextMenuKind picks
 * a kind from the own rights and from the member's camera count. OwnRights derives those rights
 * from the own row alone. BuildUserListMenu then lists the items for that kind. Both chair menus
 * share a head (settings, speech, presenter, screen items) and a tail (audio and video, room
 * transfer, kick), with the camera items between them. A Submenu item is followed by its entries,
 * each flagged inSubmenu.
 */
#include "client/panels/UserListMenu.h"

#include "client/panels/RoomList.h"
#include "client/room/RoomRights.h"

namespace {

// Language keys of the per-camera items, indexed by camera number, so entry i goes with
// ID_USER_RV1 + i or ID_USER_BCVIDEO1 + i.
const char* const kReceiveKeys[4] = {"IDS_MENU_RV1", "IDS_MENU_RV2", "IDS_MENU_RV3", "IDS_MENU_RV4"};
const char* const kBroadcastKeys[4] = {"IDS_CHAIR_BCVIDEO1", "IDS_CHAIR_BCVIDEO2", "IDS_CHAIR_BCVIDEO3",
                                       "IDS_CHAIR_BCVIDEO4"};

UserListMenuItem Item(UINT id, const char* key, bool enabled = true, bool checked = false)
{
    UserListMenuItem item;
    item.id = id;
    item.key = key;
    item.enabled = enabled;
    item.checked = checked;
    return item;
}

// A submenu header carries id 0; the entries that follow it carry the commands.
UserListMenuItem Submenu(const char* key)
{
    UserListMenuItem item = Item(0, key);
    item.kind = UserListMenuItem::Submenu;
    return item;
}

UserListMenuItem Separator()
{
    UserListMenuItem item;
    item.kind = UserListMenuItem::Separator;
    return item;
}

// The own rights from the own row (the manage right comes from the host).
CRoomRights OwnRights(const UserListMenuInput& in)
{
    // Every other field of the state is fixed here, so the rights vary only with the own type and
    // presenter status; the room mode is taken as kRoomModeFree.
    return CRoomRights(CRoomRights::State{true, kRoomModeFree, in.ownUserType, in.ownLeadingStatus, false});
}

void AddReceiveItems(std::vector<UserListMenuItem>& items, const ST_USER_LIST_ITEM& member)
{
    // The checks show which cameras this client receives (bRecvVideo bits).
    for (int i = 0; i < kCamerasPerMember; ++i)
        items.push_back(CameraItem(ID_USER_RV1 + static_cast<UINT>(i), kReceiveKeys[i], i, member, member.bRecvVideo));
}

// The items both chair menus open with: settings, speech, presenter, screen control and
// remote assistance where they apply.
void AddChairHead(std::vector<UserListMenuItem>& items, const UserListMenuInput& in)
{
    const ST_USER_LIST_ITEM& m = in.member;
    items.push_back(Item(ID_USER_REMOTESET, "IDS_CHAIR_REMOTESET"));
    items.push_back(Separator());
    // The public floor is not for a member inside a private group. A member without a
    // microphone cannot take it either, and the greyed item says so.
    items.push_back(Item(ID_USER_AWARDSPEEK, m.bHasAudio != 0 ? "IDS_CHAIR_AWARDLSPEEK" : "IDS_CHAIR_AWARDLSPEEK_NOMIC",
                         m.bHasAudio != 0 && in.memberGroup == 0, m.bSpeakStatus == kSpeaking));
    // Always enabled; checked while the member is presenter.
    items.push_back(Item(ID_USER_AWARDLEADING, "IDS_CHAIR_AWARDLEADING", true, m.bLeadingStatus == kPresenter));
    // Offered only while the own screen is broadcast, and only for another member; the check shows
    // that the member already steers it.
    if (in.ownScreenBroadcast && OwnRights(in).MayPresent() && !in.ownMember)
        items.push_back(Item(ID_USER_AWARDSCREEN, "IDS_CHAIR_AWARDSCREEN", true, in.screenControlGranted));
    // Left out while remote assistance is active and for the own row.
    if (in.offerRemoteControl && OwnRights(in).MayControlScreen() && !in.remoteAssistActive && !in.ownMember)
        items.push_back(Item(ID_USER_REQUESTCONTROL, "IDS_CHAIR_REQUESTCONTROL"));
    items.push_back(Separator());
}

// The chair moves another member to one of the rooms of the room-transfer list.
void AddTransferRooms(std::vector<UserListMenuItem>& items, const UserListMenuInput& in)
{
    if (!OwnRights(in).IsChair() || in.ownMember || in.transferRooms.empty())
        return;
    items.push_back(Submenu("IDS_CHAIR_TRANSFER"));
    // At most CRoomList::kMaxRows rooms are listed; row r gets command ID_USER_TRANSFER1 + r and
    // shows the room's name rather than a language text.
    for (std::size_t row = 0; row < in.transferRooms.size() && row < CRoomList::kMaxRows; ++row) {
        UserListMenuItem room = Item(ID_USER_TRANSFER1 + static_cast<UINT>(row), nullptr);
        room.text = in.transferRooms[row];
        room.inSubmenu = true;
        items.push_back(room);
    }
}

void AddChairTail(std::vector<UserListMenuItem>& items, const UserListMenuInput& in)
{
    items.push_back(Item(ID_USER_AUDIO_VIDEO, "IDS_CHAIR_AWARD_AUDIO_VIDEO"));
    AddTransferRooms(items, in);
    items.push_back(Separator());
    // Only the chair removes members, and never himself.
    items.push_back(Item(ID_USER_KICK, "IDS_CHAIR_KICKUSER", OwnRights(in).IsChair() && !in.ownMember));
}

}  // namespace

UserListMenuItem CameraItem(UINT id, const char* key, int camera, const ST_USER_LIST_ITEM& member, BYTE state)
{
    // Example: camera 2 gives bit 4, and for a member with two cameras it is beyond the count and
    // grayed; camera 1 with bHasVideo 3 and state 2 is enabled and checked.
    const BYTE bit = static_cast<BYTE>(1u << camera);
    if (camera >= member.bVideoDevicesCount)
        return Item(id, key, false, false);
    return Item(id, key, (member.bHasVideo & bit) != 0, (state & bit) != 0);
}

UserListMenuKind ContextMenuKind(const UserListMenuInput& in)
{
    // Example: without the chair rights, a click on the own row opens ReceiveVideo when it has two
    // cameras and no menu when it has one.
    const bool multiCamera = in.member.bVideoDevicesCount > 1;
    if (OwnRights(in).MayDirectMembers())
        return multiCamera ? UserListMenuKind::MultiCameraChair : UserListMenuKind::SingleCameraChair;
    if (multiCamera && (in.ownMember || in.manageRight))
        return UserListMenuKind::ReceiveVideo;
    return UserListMenuKind::None;
}

std::vector<UserListMenuItem> BuildUserListMenu(UserListMenuKind kind, const UserListMenuInput& in)
{
    const ST_USER_LIST_ITEM& m = in.member;
    std::vector<UserListMenuItem> items;
    switch (kind) {
    case UserListMenuKind::None: break;
    case UserListMenuKind::ReceiveVideo: AddReceiveItems(items, m); break;
    case UserListMenuKind::SingleCameraChair:
        AddChairHead(items, in);
        // With one camera only bit 0 matters for the check: the item is checked when the receive
        // or broadcast state equals exactly 1, and enabled while any camera can send.
        items.push_back(Item(ID_USER_RECEIVEVIDEO, "IDS_CHAIR_RECEIVEVIDEO", m.bHasVideo != 0, m.bRecvVideo == 1));
        items.push_back(Item(ID_USER_BCVIDEO, "IDS_CHAIR_BCVIDEO", m.bHasVideo != 0, m.bVideoState == 1));
        AddChairTail(items, in);
        break;
    case UserListMenuKind::MultiCameraChair: {
        AddChairHead(items, in);
        AddReceiveItems(items, m);
        items.push_back(Separator());
        // The receive items stay in the main menu; the broadcast items go into this submenu.
        items.push_back(Submenu("IDS_CHAIR_BCVIDEO"));
        for (int i = 0; i < kCamerasPerMember; ++i) {
            UserListMenuItem camera =
                CameraItem(ID_USER_BCVIDEO1 + static_cast<UINT>(i), kBroadcastKeys[i], i, m, m.bVideoState);
            camera.inSubmenu = true;
            items.push_back(camera);
        }
        AddChairTail(items, in);
        break;
    }
    }
    return items;
}
