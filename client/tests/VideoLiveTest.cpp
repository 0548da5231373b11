// Members see each other: two clients in one room (offscreen, each capturing the
// test-pattern camera through the real engine, the reference conference and audio/video
// servers on loopback) each ask for the other's camera; the picture reaches a video
// window through its render target, carries the member's name as caption, and the frame
// number read back from the window's pixels moves on. Plain and FEC encoding, as the
// device configuration sets it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "client/panels/ClientSettings.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/Qdlgbase.h"
#include "client/panels/UserListBox.h"
#include "client/tests/UserListSupport.h"
#include "client/tests/VideoLiveSupport.h"
#include "common/LangText.h"
#include "media/control/IConfMediaControl.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/QVMedia.h"
#include "media/packets/MediaPacket.h"
#include "platform/IniFile.h"

using namespace maintest;

namespace {

struct Mode {
    const char* name;
    int netStatus;  // the device configuration's network condition: 0 plain, 2 FEC 12 + 6
    bool fec;
};

const Mode kModes[] = {{"Plain", 0, false}, {"Fec", 2, true}};

void PrintTo(const Mode& mode, std::ostream* os)
{
    *os << mode.name;
}

// Counts the video packets a media control receives, and those marked FEC.
class PacketCount : public IRecordAVSink {
public:
    void WriteVideo(BOOL, const BYTE* packet, int length) override
    {
        if (length <= 5)
            return;
        ++video;
        if (packet[3] & MD_VIDEO_FLAG_FEC)
            ++fec;
    }
    void WriteAudio(BOOL, const BYTE*, int) override {}
    std::atomic<int> video{0}, fec{0};
};

class LiveVideo : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        if (QVMedia_Video_GetDevicesCount() != 1)
            GTEST_SKIP() << "a camera is attached: the test pattern is not the only camera";
        qv::IniFile::WriteInt("VideoConfig-1", "NetStatus", GetParam().netStatus, g_strProgramIni);
    }

    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{"张伟", "secret1"}, {"李娜", "secret2"}};
};

// The window of the receiving frame that shows mediaId once its first picture arrived.
Qdlgbase* WaitForPicture(QMainFrame& frame, WORD mediaId)
{
    Qdlgbase* window = nullptr;
    WaitUntil(
        [&] {
            window = frame.FindVideoWindow(mediaId);
            return window && window->HasPicture();
        },
        30000);
    return window && window->HasPicture() ? window : nullptr;
}

}  // namespace

TEST_P(LiveVideo, MembersSeeEachOtherInVideoWindows)
{
    auto zhang = LoginFrame(servers, "张伟", "secret1");
    ASSERT_NE(zhang, nullptr);
    auto li = LoginFrame(servers, "李娜", "secret2");
    ASSERT_NE(li, nullptr);
    const WORD zhangId = zhang->GetMyUserID(), liId = li->GetMyUserID();
    // Each has seen the other start a camera.
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_INFO* a = li->FindUser(zhangId);
        const ST_USER_INFO* b = zhang->FindUser(liId);
        return a && b && (a->bHasVideo & 1) && (b->bHasVideo & 1);
    }));

    PacketCount packets;
    IConfMediaControl* liReceiver = li->GetMediaControl(zhangId);
    ASSERT_NE(liReceiver, nullptr);
    liReceiver->SetRecordSink(TRUE, &packets);

    li->RecvVideo(zhangId, true);
    zhang->RecvVideo(liId, true);
    Qdlgbase* zhangOnLi = WaitForPicture(*li, zhangId);
    ASSERT_NE(zhangOnLi, nullptr) << "李娜 never saw 张伟";
    Qdlgbase* liOnZhang = WaitForPicture(*zhang, liId);
    ASSERT_NE(liOnZhang, nullptr) << "张伟 never saw 李娜";

    EXPECT_EQ(zhangOnLi->Caption(), "张伟");
    EXPECT_EQ(liOnZhang->Caption(), "李娜");
    EXPECT_TRUE(videolive::WaitForAdvance(*zhangOnLi, 5)) << "the picture from 张伟 does not move on";
    EXPECT_TRUE(videolive::WaitForAdvance(*liOnZhang, 5)) << "the picture from 李娜 does not move on";

    liReceiver->SetRecordSink(FALSE, nullptr);
    EXPECT_GT(packets.video.load(), 0);
    if (GetParam().fec)
        EXPECT_EQ(packets.fec.load(), packets.video.load());
    else
        EXPECT_EQ(packets.fec.load(), 0);

    // Closing the window ends the reception: the window is empty again.
    li->FindVideoWindow(zhangId)->OnCommand(ID_MENU_CLOSEVIDEO);
    EXPECT_EQ(li->FindVideoWindow(zhangId), nullptr);
    EXPECT_FALSE(zhangOnLi->HasPicture());
}

// In a chair-mode room the chair receives bob's camera from the member list, then makes
// him presenter there. The chair follows the new presenter's arrangement, and that names
// only cameras that are broadcast: bob's own camera, shown on his side, is left out, so
// the chair stops receiving it and says so. Once the chair broadcasts it, bob's
// arrangement names it and the chair shows it again, moving, with "Receive video" ticked.
TEST(PresenterVideo, TheNewPresentersArrangementNamesHisCameraOnlyOnceItIsBroadcast)
{
    if (QVMedia_Video_GetDevicesCount() != 1)
        GTEST_SKIP() << "a camera is attached: the test pattern is not the only camera";
    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 1};
    std::unique_ptr<QMainFrame> alice, bob;
    ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, alice, bob));
    const WORD bobId = bob->GetMyUserID();
    CUserListBox& list = *alice->UserList()->ListBox();
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_LIST_ITEM* row = list.FindUser(bobId);
        return row && (row->bHasVideo & 1);
    }));
    ASSERT_TRUE(userlisttest::LeftClick(list, bobId));
    ASSERT_NE(WaitForPicture(*alice, bobId), nullptr);
    ASSERT_EQ(list.FindUser(bobId)->bRecvVideo, 1);

    // Bob's arrangement, with his own camera shown, has gone out and the chair has taken it.
    auto followed = [&] {
        const ST_LAYOUT_STATE& sent = bob->LayoutSync().LastSent();
        const ST_LAYOUT_STATE& taken = alice->LayoutSync().State();
        return bob->FindVideoWindow(bobId) != nullptr && sent.bLayoutId != 0 &&
               std::memcmp(sent.wMediaIds, taken.wMediaIds, sizeof(sent.wMediaIds)) == 0;
    };
    auto named = [&] {
        const ST_LAYOUT_STATE& sent = bob->LayoutSync().LastSent();
        return std::count(std::begin(sent.wMediaIds), std::end(sent.wMediaIds), bobId) == 1;
    };
    ASSERT_TRUE(userlisttest::RightClick(list, bobId));
    ASSERT_TRUE(userlisttest::ClickItem(list.ShownMenu(), 32773));
    ASSERT_TRUE(WaitUntil([&] { return bob->GetMyLeadingStatus() == 2 && followed(); }));
    EXPECT_FALSE(named());
    EXPECT_EQ(alice->FindVideoWindow(bobId), nullptr);
    EXPECT_EQ(list.FindUser(bobId)->bRecvVideo, 0);
    EXPECT_NE(History(*alice).find(LoadLangString("IDS_CANCELACCEPT")), std::string::npos);

    ASSERT_TRUE(userlisttest::RightClick(list, bobId));
    ASSERT_TRUE(userlisttest::ClickItem(list.ShownMenu(), 32772));
    ASSERT_TRUE(WaitUntil([&] { return named() && followed(); }));
    Qdlgbase* shown = WaitForPicture(*alice, bobId);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(list.FindUser(bobId)->bRecvVideo, 1);
    EXPECT_TRUE(videolive::WaitForAdvance(*shown, 5)) << "bob's picture does not move on";
}

INSTANTIATE_TEST_SUITE_P(Modes, LiveVideo, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });
