/*
 * Maps layout commands to layout ids and lists the video window's context menu. Each item is
 * enabled or checked from the window's media id, the user's rights and the room's recording,
 * rotation, layout and main-display state.
 */
#include "client/video/VideoMenu.h"

int LayoutOfCommand(UINT id)
{
    // Example: 32904 gives layout 4. Layout 10 has no command, so it never reads as checked.
    if (id >= ID_MENU_LAYOUT_FIRST && id <= ID_MENU_LAYOUT_FIRST + 9)
        return static_cast<int>(id - ID_MENU_LAYOUT_FIRST);
    return id == ID_MENU_2V ? 11 : -1;
}

std::vector<VideoMenuItem> BuildVideoMenu(const VideoMenuInput& in)
{
    const bool shown = in.mediaId != 0;
    // Clearing the low two bits lets a range of media ids count as the user's own. For example,
    // with own id 8, media ids 8 to 11 all match.
    const bool ownOrLead = shown && ((in.mediaId & ~3u) == in.ownUserId || in.presenterOrChair);
    auto layout = [&](UINT id, const char* key, bool other) {
        // A layout item is checked when its command's layout is the current one. Items flagged
        // other go into the other-layouts submenu.
        return VideoMenuItem{id, key, other, true, LayoutOfCommand(id) == in.layoutId};
    };
    // Video as the main display is disabled in the training layout (id 7), where the geometry
    // never shows it.
    return {
        {ID_MENU_CLOSEVIDEO, "IDS_MENU_CLOSEVIDEO", false, shown, false},
        {0, nullptr, false, true, false},
        {ID_CHAIR_REMOTESET, "IDS_CHAIR_REMOTESET", false, ownOrLead, false},
        {ID_MENU_DISPLAYNAME, "IDS_MENU_DISPLAYNAME", false, shown, in.showName},
        {ID_MENU_CAMERACTRL, "IDS_MENU_CAMERACTRL", false, ownOrLead, in.padOpen},
        {ID_MENU_VIDEO_CYCLE, "IDS_MENU_VIDEO_CYCLE", false, in.manageRight && !in.recording, in.rotating},
        {ID_MENU_VREC, "IDS_MENU_VREC", false, shown && !in.rotating && in.recordRight, shown && in.recording},
        {0, nullptr, false, true, false},
        layout(32901, "IDS_MENU_4V", false),
        layout(32902, "IDS_MENU_5V", false),
        layout(32904, "IDS_MENU_8V", false),
        layout(32907, "IDS_MENU_TV", false),
        layout(32900, "IDS_MENU_1V", true),
        layout(ID_MENU_2V, "IDS_MENU_2V", true),
        layout(32903, "IDS_MENU_6V", true),
        layout(32908, "IDS_MENU_9V", true),
        layout(32905, "IDS_MENU_10V", true),
        layout(32906, "IDS_MENU_13V", true),
        layout(32909, "IDS_MENU_16V", true),
        {0, nullptr, false, true, false},
        {ID_MENU_FULLVIDEO, "IDS_MENU_FULLVIDEO", false, shown && in.manageRight, in.fullScreen},
        {ID_MENU_FULLSC, "IDS_MENU_FULLSC", false, true, in.fullScreenLayout},
        {ID_MENU_CHATS, "IDS_MENU_CHATS", false, true, !in.chatHidden},
        {0, nullptr, false, true, false},
        {ID_MENU_MAINVIDEO, "IDS_MENU_MAINVIDEO", false, in.layoutId != 7, in.mainDisplay == 2},
        {ID_MENU_MAINDOC, "IDS_MENU_MAINDOC", false, true, in.mainDisplay == 4},
        {ID_MENU_SCREEN, "IDS_MENU_SCREEN", false, in.screenBroadcastState != 0 && in.manageRight,
         in.mainDisplay == 16},
        {ID_MENU_MEDIA, "IDS_MENU_MEDIA", false, in.mediaShareState != 0 && in.manageRight, in.mainDisplay == 8},
    };
}
