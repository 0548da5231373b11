/*
 * Builds the control panel's five menus as flat item lists from one PanelMenuInput snapshot. Small
 * helpers make command, padded, separator and submenu entries; enabled and checked flags come from
 * the input directly or from a CRoomRights built in free-room mode. A submenu's entries follow its
 * Submenu item in the same list, marked inSubmenu. BuildPanelMenu picks the builder by index and
 * returns an empty list for any other index.
 */
#include "client/panels/PanelMenu.h"

#include "client/panels/CommandIds.h"
#include "client/room/RoomRights.h"

namespace {

// By default an item is an enabled, unchecked, unpadded command.
PanelMenuItem Item(UINT id, const char* key, bool enabled = true, bool checked = false, bool padded = false)
{
    PanelMenuItem item;
    item.id = id;
    item.key = key;
    item.enabled = enabled;
    item.checked = checked;
    item.padded = padded;
    return item;
}

PanelMenuItem Padded(UINT id, const char* key, bool enabled = true, bool checked = false)
{
    return Item(id, key, enabled, checked, true);
}

PanelMenuItem Separator()
{
    PanelMenuItem item;
    item.kind = PanelMenuItem::Separator;
    return item;
}

// The rights the menus follow, with the presenter status the caller names (the client's own
// or the member record's, which may differ for a moment).
CRoomRights RightsOf(const PanelMenuInput& in, BYTE leadingStatus)
{
    // The state is always built in free-room mode; only the presenter status differs between
    // callers.
    return CRoomRights(CRoomRights::State{true, kRoomModeFree, in.userType, leadingStatus, in.recordFlag});
}

PanelMenuItem SubmenuEntry(PanelMenuItem item)
{
    item.inSubmenu = true;
    return item;
}

std::vector<PanelMenuItem> SystemMenu(const PanelMenuInput& in)
{
    // The Submenu item carries no id; the two entries after it are its contents, and only the one
    // whose name equals in.language exactly is checked, so any other language name checks neither.
    PanelMenuItem language;
    language.kind = PanelMenuItem::Submenu;
    language.key = "IDS_MENU_LAN";
    return {
        Item(ID_MENU_OPTION, "IDS_MENU_OPTION"),
        Item(ID_MENU_RP, "IDS_MENU_RP"),
        Separator(),
        language,
        SubmenuEntry(Item(ID_MENU_ENG, "IDS_MENU_ENG", true, in.language == "English")),
        SubmenuEntry(Padded(ID_MENU_SCH, "IDS_MENU_SCH", true, in.language == "Simplified Chinese")),
        Item(ID_MENU_ABOUT, "IDS_MENU_ABOUT"),
        Separator(),
        Item(ID_MENU_EXIT, "IDS_MENU_EXIT"),
    };
}

std::vector<PanelMenuItem> RequestsMenu(const PanelMenuInput& in)
{
    // Speak status 0 enables only "speak"; waiting (1) or speaking (2) enables only "stop
    // speaking"; without audio both are disabled.
    const bool idle = in.speakStatus == 0;
    // Starting a recording needs both no recording running and the right to record; stopping one
    // is enabled whenever a recording runs, whatever the rights.
    const bool canRecord = RightsOf(in, in.leadingStatus).MayRecord();
    std::vector<PanelMenuItem> items = {
        Item(ID_MENU_SPEAKER, "IDS_TOOLTIP_SPEAKER", in.hasAudio && idle),
        Item(ID_MENU_UNSPEAKER, "IDS_TOOLTIP_UNSPEAKER", in.hasAudio && !idle),
        Separator(),
        Item(ID_MENU_RECORD, "IDS_TOOLTIP_RECORD", !in.recording && canRecord),
        Item(ID_MENU_UNRECORD, "IDS_TOOLTIP_UNRECORD", in.recording),
        Item(ID_MENU_OPENXP, "IDS_MENU_OPENXP"),
        Item(ID_MENU_OPENRD, "IDS_MENU_OPENRD"),
    };
    // The file-send items appear only when the file-send setting is on.
    if (in.useFileSend) {
        items.push_back(Separator());
        items.push_back(Item(ID_MENU_FILESEND, "IDS_MENU_FILESEND"));
        items.push_back(Item(ID_MENU_OPENFLIEDIR, "IDS_MENU_OPENFLIEDIR"));
    }
    return items;
}

std::vector<PanelMenuItem> OperationsMenu(const PanelMenuInput& in)
{
    // presenter follows the client's own presenter status, recordPresenter the one in the own
    // member record.
    const bool presenter = RightsOf(in, in.leadingStatus).MayPresent();
    const bool screenRuns = in.screenBroadcastState == 1;
    const bool mediaRuns = in.mediaShareState == 1;
    const bool recordPresenter = RightsOf(in, in.recordLeadingStatus).MayPresent();
    // "Present" is enabled only at presenter status 0, "stop presenting" at any other; starting a
    // screen broadcast is also refused while the second monitor shows the screen (content 6).
    std::vector<PanelMenuItem> items = {
        Item(ID_MENU_PRE, "IDS_TOOLTIP_PRE", in.leadingStatus == 0),
        Item(ID_MENU_UNPRE, "IDS_TOOLTIP_UNPRE", in.leadingStatus != 0),
        Separator(),
        Item(ID_MENU_UPLOAD, "IDS_TOOLTIP_UPLOAD"),
        Separator(),
        Padded(ID_MENU_STARTSCREEN, "IDS_MENU_STARTSCREEN", presenter && !screenRuns && in.secondMonitorContent != 6),
        Padded(ID_MENU_STOPSCREEN, "IDS_MENU_STOPSCREEN", presenter && screenRuns),
    };
    // The media-share pair appears only with its setting on, and exactly one of them is enabled
    // for a presenter.
    if (in.useMediaShare) {
        items.push_back(Separator());
        items.push_back(Padded(ID_MENU_STARTMEDIA, "IDS_MENU_STARTMEDIA", presenter && !mediaRuns));
        items.push_back(Padded(ID_MENU_STOPMEDIA, "IDS_MENU_STOPMEDIA", presenter && mediaRuns));
    }
    items.push_back(Separator());
    // Automatic and manual video sync are exclusive on clearAbsent and both need presenter status
    // in the member record.
    items.push_back(Padded(ID_MENU_AUTOVIDEOSYN, "IDS_MENU_AUTOVIDEOSYN", recordPresenter && in.clearAbsent));
    items.push_back(Padded(ID_MENU_HANDLEVIDEOSYN, "IDS_MENU_HANDLEVIDEOSYN", recordPresenter && !in.clearAbsent));
    items.push_back(Separator());
    items.push_back(Item(ID_MENU_SILENCE, "IDS_MENU_SILENCE", recordPresenter));
    return items;
}

std::vector<PanelMenuItem> ManagementMenu(const PanelMenuInput& in)
{
    // Every management item but "take the chair" needs the chair.
    const bool chair = RightsOf(in, in.leadingStatus).IsChair();
    // Each switch pair enables the half that changes the current state; for example with the room
    // locked only "unlock" is enabled. The not-sync item is checked while layout following is
    // paused.
    std::vector<PanelMenuItem> items = {
        Item(ID_MENU_CHAIR, "IDS_MENU_CHAIR", !chair),
        Item(ID_MENU_UNCHAIR, "IDS_MENU_UNCHAIR", chair),
        Separator(),
        Item(ID_LOCKCONF, "IDS_LOCKCONF", chair && !in.locked),
        Padded(ID_UNLOCKCONF, "IDS_UNLOCKCONF", chair && in.locked),
        Separator(),
        Item(ID_MENU_RECOED, "IDS_MENU_RECOED", chair && !in.recordFlag),
        Item(ID_MENU_FORBID_RECORD, "IDS_MENU_FORBID_RECORD", chair && in.recordFlag),
        Separator(),
        Item(ID_MENU_WORD_CHAT, "IDS_MENU_WORD_CHAT", chair && !in.chatFlag),
        Item(ID_MENU_FORBID_WORD_CHAT, "IDS_MENU_FORBID_WORD_CHAT", chair && in.chatFlag),
        Separator(),
        Item(ID_MENU_CREATE_PC, "IDS_MENU_CREATE_PC", chair),
        Item(ID_MENU_MANAGE_PC, "IDS_MENU_MANAGE_PC", chair),
        Separator(),
        Item(ID_MENU_HORSELAMP, "IDS_MENU_HORSELAMP", chair),
        Separator(),
        Item(ID_MENU_NOTSYNC, "IDS_MENU_NOTSYNC", chair, in.layoutFollowPaused),
    };
    // The rooms members can be moved to (their list and their login data).
    if (in.useRoomTransfer) {
        items.push_back(Separator());
        // The room-transfer item appears only with its setting on and needs the chair.
        items.push_back(Item(ID_MENU_ROOMTRANSFER, "IDS_MENU_ROOMTRANSFER", chair));
    }
    return items;
}

std::vector<PanelMenuItem> LayoutMenu(const PanelMenuInput& in)
{
    // The eleven layouts in menu order; an item is checked when LayoutOfCommand of its id equals
    // the current layout id.
    static const struct {
        UINT id;
        const char* key;
    } kLayouts[] = {
        {32900, "IDS_MENU_1V"},  {ID_MENU_2V, "IDS_MENU_2V"}, {32901, "IDS_MENU_4V"}, {32902, "IDS_MENU_5V"},
        {32903, "IDS_MENU_6V"},  {32904, "IDS_MENU_8V"},      {32908, "IDS_MENU_9V"}, {32905, "IDS_MENU_10V"},
        {32906, "IDS_MENU_13V"}, {32909, "IDS_MENU_16V"},     {32907, "IDS_MENU_TV"},
    };
    // While the second monitor shows the videos the main window keeps one layout.
    const bool videosAway = in.secondMonitor && (in.secondMonitorContent == 1 || in.secondMonitorContent == 3);
    std::vector<PanelMenuItem> items;
    for (const auto& layout : kLayouts) {
        // All layout items need the manage right unless the second-monitor rule below overrides
        // them.
        PanelMenuItem item = Item(layout.id, layout.key, in.manageRight, LayoutOfCommand(layout.id) == in.layoutId);
        // With the videos away the 2V item is forced enabled, an id equal to ID_MENU_LAYOUT_FIRST
        // keeps its built state, and every other layout is disabled.
        if (videosAway && layout.id == ID_MENU_2V) {
            item.enabled = true;  // the rules leave this one as built
        } else if (videosAway && layout.id != ID_MENU_LAYOUT_FIRST) {
            item.enabled = false;
            // The TV layout also loses its check mark.
            if (layout.id == 32907)
                item.checked = false;
        }
        items.push_back(item);
    }
    items.push_back(Separator());
    // "Chats" is checked while the chat is shown.
    items.push_back(Item(ID_MENU_CHATS, "IDS_MENU_CHATS", in.manageRight, !in.chatHidden));
    items.push_back(Item(ID_MENU_FULLSC, "IDS_MENU_FULLSC", in.manageRight));
    // The second-monitor items are enabled regardless of the manage right, checked for the content
    // shown now; the screen item is disabled while the own screen broadcast runs.
    if (in.secondMonitor) {
        const int content = in.secondMonitorContent;
        items.push_back(Separator());
        items.push_back(Item(ID_MULTI_VIDEO1, "IDS_MULTI_VIDEO1", true, content == 1));
        items.push_back(Item(ID_MULTI_VIDEO_AUTO, "IDS_MULTI_VIDEO_AUTO", true, content == 3));
        items.push_back(Item(ID_MULTI_WB, "IDS_MULTI_WB", true, content == 4));
        items.push_back(Item(ID_MULTI_SCREEN, "IDS_MULTI_SCREEN", in.screenBroadcastState != 1, content == 6));
        items.push_back(Item(ID_MULTI_MEDIA, "IDS_MULTI_MEDIA", true, content == 5));
    }
    return items;
}

}  // namespace

// Index 0..4 picks one of the five builders; any other index gives an empty menu.
std::vector<PanelMenuItem> BuildPanelMenu(int index, const PanelMenuInput& in)
{
    switch (index) {
    case kSystemMenu: return SystemMenu(in);
    case kRequestsMenu: return RequestsMenu(in);
    case kOperationsMenu: return OperationsMenu(in);
    case kManagementMenu: return ManagementMenu(in);
    case kLayoutMenu: return LayoutMenu(in);
    default: return {};
    }
}
