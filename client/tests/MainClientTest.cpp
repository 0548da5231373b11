// The conference client base's helpers against the reference server: private-data
// records, group ids, own cameras answered locally, and the texts of refused videos.

#include <gtest/gtest.h>

#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/Qdlgbase.h"
#include "client/tests/MainTestEnv.h"

using namespace maintest;

namespace {

// Each test starts with alice logged in; an ASSERT failing in SetUp skips the test body. Members
// are destroyed in reverse order, so the frame goes before the servers, the message capture and
// the program folder.
class MainClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = LoginFrame(servers, "alice", "secret1");
        ASSERT_NE(frame, nullptr);
        own = frame->GetMyUserID();
    }
    // A fresh copy of the room's private data on every call, so each wait sees the latest record.
    std::vector<BYTE> Room() { return servers.Conf().RoomPrivateData(kRoomId); }

    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}};
    std::unique_ptr<QMainFrame> frame;
    WORD own = 0;
};

}  // namespace

TEST_F(MainClient, AloneInTheRoomSetsRecordAndChatFlags)
{
    ASSERT_TRUE(WaitUntil([&] { return Room()[CPD_CHAT_FLAG] == 1; }));
    EXPECT_EQ(Room()[CPD_RECORD_FLAG], 1);
    ASSERT_TRUE(WaitUntil([&] { return frame->IsRecordFlagSet() && frame->IsChatFlagSet(); }));
}

TEST_F(MainClient, MarqueeTextIsCutTo241BytesAndClearedWithOneByte)
{
    frame->SetMarqueeText(std::string(300, 'x').c_str(), true);
    // The record is a length byte followed by the text: 300 characters are cut to 241, which fill
    // bytes 1 to 241, and byte 242 stays zero.
    ASSERT_TRUE(WaitUntil([&] { return Room()[CPD_MARQUEE_TEXT] == 241; }));
    EXPECT_EQ(Room()[CPD_MARQUEE_TEXT + 241], 'x');
    EXPECT_EQ(Room()[CPD_MARQUEE_TEXT + 242], 0);
    ASSERT_TRUE(WaitUntil([&] { return frame->InfoBar()->MarqueeText() == std::string(241, 'x'); }));
    char text[300] = {};
    // The count returned is bounded by the size passed, here 10.
    EXPECT_EQ(frame->GetMarqueeText(text, 10), 10);

    // A double-byte character that would straddle the limit is left out whole.
    std::string chinese;
    for (int i = 0; i < 121; ++i)
        chinese += "会";  // 2 GBK bytes each: 242 bytes
    frame->SetMarqueeText(chinese.c_str(), true);
    // 120 characters fill 240 bytes; the 121st would need bytes 241 and 242, so the length byte
    // reads 240.
    ASSERT_TRUE(WaitUntil([&] { return Room()[CPD_MARQUEE_TEXT] == 240; }));

    // With false the text is ignored and the record's length byte becomes zero.
    frame->SetMarqueeText("ignored", false);
    ASSERT_TRUE(WaitUntil([&] { return Room()[CPD_MARQUEE_TEXT] == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return frame->InfoBar()->MarqueeText().empty(); }));
}

TEST_F(MainClient, MarqueeRecordsOfOtherSizesChangeNothing)
{
    const BYTE five = 5;
    frame->OnConfPrivateData(CPD_MARQUEE_TEXT, 1, &five);
    const BYTE record[3] = {9, 'h', 'i'};  // claims 9 bytes, holds 2
    // A one-byte record with a nonzero length is ignored; a longer record shows the bytes it
    // actually holds, and a single zero byte clears the text.
    frame->OnConfPrivateData(CPD_MARQUEE_TEXT, 3, record);
    EXPECT_EQ(frame->InfoBar()->MarqueeText(), "hi");
    frame->OnConfPrivateData(CPD_MARQUEE_TEXT, 1, &five);
    EXPECT_EQ(frame->InfoBar()->MarqueeText(), "hi");
    const BYTE zero = 0;
    frame->OnConfPrivateData(CPD_MARQUEE_TEXT, 1, &zero);
    EXPECT_EQ(frame->InfoBar()->MarqueeText(), "");
}

TEST_F(MainClient, GroupIdsCarryTheOwnIdAndACounter)
{
    // The high 16 bits hold the own user id and the low 16 a counter of at least 0x8001: for user
    // 5 a counter at 0x8001 gives 0x00058001 and the next call 0x00058002.
    const DWORD first = frame->NewGroupID();
    const DWORD second = frame->NewGroupID();
    EXPECT_EQ(first >> 16, own);
    EXPECT_EQ(second >> 16, own);
    EXPECT_EQ((second & 0xFFFF) - (first & 0xFFFF), 1u);
    EXPECT_GE(first & 0xFFFF, 0x8001u);
}

TEST_F(MainClient, OwnCameraIsAnsweredWithoutARequest)
{
    // Messages already received on connection 0 are counted first, so the loop at the end checks
    // only what this test sent.
    const std::size_t before = servers.Conf().Received(0).size();
    frame->RecvVideo(static_cast<WORD>(own + 2), true);
    ASSERT_NE(frame->FindVideoWindow(static_cast<WORD>(own + 2)), nullptr);
    EXPECT_EQ(frame->FindVideoWindow(static_cast<WORD>(own + 2))->RecvTag(), 123u);
    // Without a media-control object for that camera the window stays without a view.
    EXPECT_EQ(frame->FindVideoWindow(static_cast<WORD>(own + 2))->Caption(), "");
    char name[64] = {};
    frame->GetMediaName(static_cast<WORD>(own + 2), name, sizeof(name));
    EXPECT_STREQ(name, "alice-3");
    frame->RecvVideo(static_cast<WORD>(own + 2), false);
    EXPECT_EQ(frame->FindVideoWindow(static_cast<WORD>(own + 2)), nullptr);
    for (std::size_t i = before; i < servers.Conf().Received(0).size(); ++i) {
        ST_CONF_HEAD head{};
        std::memcpy(&head, servers.Conf().Received(0)[i].data(), sizeof(head));
        EXPECT_NE(head.wCmdID, REQUEST_RECV_VIDEO);
    }
}

TEST_F(MainClient, RefusedVideoShowsItsReason)
{
    // The history line names the member, its camera id in brackets and the reason for the refusal
    // code passed.
    frame->OnRecvVideo(static_cast<WORD>(own + 1), 4108, 0);
    EXPECT_NE(History(*frame).find("接收视频 alice(" + std::to_string(own + 1) + ") 失败:没有视频源"),
              std::string::npos)
        << History(*frame);
    // A member the table does not know gives no line.
    const std::size_t size = History(*frame).size();
    frame->OnRecvVideo(400, 4108, 0);
    EXPECT_EQ(History(*frame).size(), size);
}

TEST_F(MainClient, DeviceInfoStopsTheCamerasThatAreGone)
{
    frame->RecvVideo(static_cast<WORD>(own + 1), true);
    frame->RecvVideo(static_cast<WORD>(own + 2), true);
    ST_USER_INFO info{};
    info.wUserID = own;
    info.bHasVideo = 0x01;
    // After device info with this video value, neither camera window is left open.
    frame->OnUserDeviceInfo(&info);
    EXPECT_EQ(frame->FindVideoWindow(static_cast<WORD>(own + 1)), nullptr);
    EXPECT_EQ(frame->FindVideoWindow(static_cast<WORD>(own + 2)), nullptr);
}

TEST_F(MainClient, CameraNamesAndUnchangedDevicesSendNothing)
{
    char name[70] = {};
    // The return value is the name's length: own+1 gives "alice-2", 7, and the own id alone gives
    // "alice", 5.
    EXPECT_EQ(frame->GetMediaName(static_cast<WORD>(own + 1), name, sizeof(name)), 7);
    EXPECT_STREQ(name, "alice-2");
    EXPECT_EQ(frame->GetMediaName(own, name, sizeof(name)), 5);

    TraceCapture trace;
    frame->Devices().SetLocalDevices(1, 1, 2, 0, 1, 0);
    // Engine threads trace too: lines are looked for, not counted by position.
    const int sent = trace.Find("UpdateDevice bHasAudio= 1 bHasVideo= 1 bVideoDevicesCount= 2");
    ASSERT_GE(sent, 0);
    // 255 keeps a value: nothing changed, nothing is sent.
    frame->Devices().SetLocalDevices(1, 255, 255, 255, 255, 255);
    // The search starts after the first UpdateDevice line, so only a second one would fail the
    // test.
    EXPECT_EQ(trace.Find("UpdateDevice", sent + 1), -1);
}

TEST_F(MainClient, OwnSpeechEndingForAnotherReasonShowsNoText)
{
    const std::size_t before = History(*frame).size();
    // A speech ending with reason 3 adds no text and leaves the status 0; the waiting status then
    // adds its line, searched for only in the new text.
    frame->OnSpeekStatus(own, 0, 3, 0);
    EXPECT_EQ(History(*frame).size(), before);
    EXPECT_EQ(frame->ControlPanel()->SpeakStatus(), 0);
    frame->OnSpeekStatus(own, 1, 0, 0);
    EXPECT_NE(History(*frame).substr(before).find("您正在等待发言"), std::string::npos);
    EXPECT_EQ(frame->ControlPanel()->SpeakStatus(), 1);
}

TEST_F(MainClient, SecondReleaseOnlyStopsThePollTimer)
{
    TraceCapture trace;
    frame->Release();
    EXPECT_FALSE(frame->IsTimerRunning(QDlgMain::kPollTimer));
    const int first = trace.Find("QMainFrame::Release 11,");
    ASSERT_GE(first, 0);
    frame->Release();
    // The second Release traces its m_hasRelease line after the first Release's line, and no
    // StopScreenBroadcast line follows the first.
    EXPECT_GT(trace.Find("QMainFrame::Release m_hasRelease 12", first), first);
    EXPECT_EQ(trace.Find("QMainFrame::Release StopScreenBroadcast", first), -1);
}
