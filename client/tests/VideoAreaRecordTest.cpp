// The video area as a conference recording and a second monitor see it: the records the
// recorder gets after each change of the arrangement, the screen recorder's area, the
// presenter's clear-absent command, the reset of the main display, and the output window
// that takes the video windows and keeps them arranged through layout changes.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <vector>

#include "client/panels/DlgChat.h"
#include "client/panels/DlgSecondScreen.h"
#include "client/panels/Qdlgbase.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/VideoWindowFakes.h"
#include "platform/TextCodec.h"

using namespace maintest;
using namespace videotest;

namespace {

// One WriteCommand call: its flag and a copy of its bytes.
struct Record {
    int flag;
    std::vector<BYTE> bytes;
};

// Serves both recorder roles. SetRecordRect receives an exclusive right and bottom, so
// (10,20,110,70) is stored as QRect from (10,20) to (109,69), 100 wide.
class LayoutRecorder : public IConfRecorder, public IScreenRecorder {
public:
    void WriteCommand(int flag, const void* data, int length) override
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        records.push_back({flag, std::vector<BYTE>(p, p + length)});
    }
    BOOL Start(int, int, int, int, IRecordScreenSink*) override { return TRUE; }
    void Stop() override {}
    void SetRecordRect(int left, int top, int right, int bottom) override
    {
        areas.push_back(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }
    std::vector<Record> records;
    std::vector<QRect> areas;
};

// A main frame that presents the layout and keeps what it relays.
class PresenterFrame : public OfflineFrame {
public:
    // Every state the frame relays, in order; presenter is what IsLayoutPresenter answers.
    std::vector<ST_LAYOUT_STATE> relayed;
    bool presenter = false;

protected:
    BOOL IsLayoutPresenter() const override { return presenter ? TRUE : FALSE; }
    void RelayLayoutState(const ST_LAYOUT_STATE& state) override { relayed.push_back(state); }
};

// Captions for members 12, 16, 20, 24 and 28, expected in GBK in the layout record.
const char* const kNames[] = {"张伟", "李娜", "王芳", "刘洋", "陈静"};

class VideoAreaRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.Create();
        frame.resize(1280, 800);
        // The resize may apply later, so the test waits up to 5000 ms for the size.
        ASSERT_TRUE(WaitUntil([&] { return frame.width() == 1280 && frame.height() == 800; }, 5000));
        for (int i = 0; i < 5; ++i) {
            // The ids run 12 + 4i: 12, 16, 20, 24, 28.
            const WORD id = static_cast<WORD>(12 + 4 * i);
            ASSERT_NE(frame.AssignVideoWindow(id, 1), nullptr);
            views[i] = std::make_unique<FakeView>();
            frame.SetVideoView(id, kNames[i], views[i].get(), nullptr);
        }
    }

    ClientDir dir;
    PresenterFrame frame;
    std::unique_ptr<FakeView> views[5];
};

}  // namespace

// A layout set before a recorder is attached writes nothing.
TEST_F(VideoAreaRecord, EveryChangeOfTheArrangementWritesTheLayoutRecord)
{
    LayoutRecorder recorder;
    frame.SetLayout(9);
    EXPECT_TRUE(recorder.records.empty());
    frame.RecordController().SetConfRecorder(&recorder, &recorder);

    frame.SetLayout(1);
    ASSERT_EQ(recorder.records.size(), 1u);
    const Record& r = recorder.records[0];
    EXPECT_EQ(r.flag, 1);
    // 56 state bytes + 17 captions × 70 = 1246, plus 2 zero bytes = 1248.
    ASSERT_EQ(r.bytes.size(), 1248u);
    EXPECT_EQ(std::memcmp(r.bytes.data(), &frame.LayoutState(), 56), 0);
    EXPECT_EQ(r.bytes[0], 1) << "layout id";
    // Slot ids are two bytes, little-endian, starting at byte 14; slot 0 holds camera 12.
    EXPECT_EQ(r.bytes[14] | r.bytes[15] << 8, 12) << "slot 0's camera";
    for (int i = 0; i < 17; ++i) {
        const char* caption = reinterpret_cast<const char*>(r.bytes.data() + 56 + 70 * i);
        const std::string expected = i < 5 ? qv::Utf8ToGbk(kNames[i]) : std::string();
        EXPECT_EQ(std::string(caption), expected) << "caption " << i;
        EXPECT_EQ(caption[69], 0);
    }
    EXPECT_EQ(r.bytes[1246], 0);
    EXPECT_EQ(r.bytes[1247], 0);
    // Video in the main display: the screen recorder gets an empty area at the client origin.
    ASSERT_EQ(recorder.areas.size(), 1u);
    EXPECT_EQ(recorder.areas[0].topLeft(), frame.mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(recorder.areas[0].width(), 0);

    // The whiteboard in the main display: its rectangle, in screen coordinates.
    frame.SetMainDisplay(kShowWhiteboard);
    ASSERT_EQ(recorder.records.size(), 2u);
    EXPECT_EQ(recorder.records[1].bytes[1], kShowWhiteboard);
    const LayoutRect& m = frame.Geometry().main;
    EXPECT_EQ(recorder.areas.back(),
              QRect(m.left, m.top, m.Width(), m.Height()).translated(frame.mapToGlobal(QPoint(0, 0))));

    // Closing a camera is a change of the arrangement too.
    frame.ReleaseVideoWindow(16);
    ASSERT_EQ(recorder.records.size(), 3u);
    // Byte 16 is slot 1's low byte, which held 16 before its window was released.
    EXPECT_EQ(recorder.records[2].bytes[16], 0);

    // Once the recorder is detached, later changes write no records.
    frame.RecordController().SetConfRecorder(nullptr, nullptr);
    frame.SetLayout(9);
    EXPECT_EQ(recorder.records.size(), 3u) << "no recording, no records";
}

TEST_F(VideoAreaRecord, AnAppliedPresenterStateIsRecordedAsItIs)
{
    LayoutRecorder recorder;
    frame.RecordController().SetConfRecorder(&recorder, nullptr);
    ST_LAYOUT_STATE state = frame.LayoutState();
    // Applying the state already shown changes nothing, so nothing is written.
    frame.ApplyLayoutState(reinterpret_cast<const BYTE*>(&state), sizeof(state));
    EXPECT_TRUE(recorder.records.empty()) << "the state already shown changes nothing";

    state.bLayoutId = 8;
    frame.ApplyLayoutState(reinterpret_cast<const BYTE*>(&state), sizeof(state));
    ASSERT_FALSE(recorder.records.empty());
    // The last record is the 56-byte state alone; the full 1248-byte form came from the re-layout
    // before it.
    const Record& last = recorder.records.back();
    ASSERT_EQ(last.bytes.size(), 56u);
    EXPECT_EQ(std::memcmp(last.bytes.data(), &frame.LayoutState(), 56), 0);
    EXPECT_EQ(last.bytes[0], 8);
    // The re-layout in between wrote the whole record.
    EXPECT_EQ(recorder.records.front().bytes.size(), 1248u);
}

TEST_F(VideoAreaRecord, ResetMainDisplayGoesBackToFiveWindowsWithVideoAndChat)
{
    frame.SetLayout(9);
    frame.SetMainDisplay(kShowWhiteboard);
    frame.ToggleChat();
    ASSERT_TRUE(frame.IsChatHidden());

    // After the reset: layout 2, video in the main display on window 0, chat shown with choice 0,
    // and the split saved at the chat's top.
    frame.ResetMainDisplay();
    EXPECT_EQ(frame.LayoutId(), 2);
    EXPECT_EQ(frame.MainDisplay(), kShowVideo);
    EXPECT_FALSE(frame.IsChatHidden());
    EXPECT_EQ(frame.LayoutState().bChatChoice, 0);
    EXPECT_EQ(frame.MainDisplayWindow(), frame.VideoWindow(0));
    EXPECT_TRUE(frame.Chat()->isVisible());
    EXPECT_EQ(frame.LayoutState().wSplitPos, frame.Chat()->geometry().top()) << "the split position is saved";
}

TEST_F(VideoAreaRecord, ClearAbsentIsThePresentersCommand)
{
    // No member broadcasts here, so with the option on every camera goes out as 0.
    EXPECT_TRUE(frame.IsClearAbsent()) << "on from the start";
    // Before the frame is presenter, the command neither changes the option nor relays anything.
    frame.VideoWindow(0)->OnCommand(ID_MENU_HANDLEVIDEOSYN);
    EXPECT_TRUE(frame.IsClearAbsent()) << "only the presenter switches it";
    EXPECT_TRUE(frame.relayed.empty());

    frame.presenter = true;
    frame.SendLayoutState();
    ASSERT_EQ(frame.relayed.size(), 1u);
    // No member broadcasts, so clear-absent sends slot 0 as 0.
    EXPECT_EQ(frame.relayed[0].wMediaIds[0], 0);

    frame.VideoWindow(0)->OnCommand(ID_MENU_HANDLEVIDEOSYN);
    EXPECT_FALSE(frame.IsClearAbsent());
    ASSERT_EQ(frame.relayed.size(), 2u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frame.relayed[1].wMediaIds[i], 12 + 4 * i) << "slot " << i;
    // Switching the option off relays the real ids 12 to 28, and the sync's received state matches
    // the current 56 bytes.
    EXPECT_EQ(std::memcmp(&frame.LayoutSync().Received(), &frame.LayoutState(), 56), 0);

    frame.VideoWindow(0)->OnCommand(ID_MENU_AUTOVIDEOSYN);
    EXPECT_TRUE(frame.IsClearAbsent());
    ASSERT_EQ(frame.relayed.size(), 3u);
    EXPECT_EQ(frame.relayed[2].wMediaIds[0], 0);
    EXPECT_EQ(frame.LayoutState().wMediaIds[0], 0) << "the current state takes the cleared ids";
}

TEST_F(VideoAreaRecord, TheOutputWindowKeepsItsVideoGridThroughLayoutChanges)
{
    CDlgSecondScreen* output = frame.SecondScreen();
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(frame.HasSecondMonitor());
    // Two monitor rectangles give the frame a second monitor.
    output->SetMonitors({QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)});
    EXPECT_TRUE(frame.HasSecondMonitor());

    // The grid takes the video windows to the output window, starts its timer, puts the whiteboard
    // in the main display and sets layout 0.
    frame.VideoWindow(0)->OnCommand(ID_MULTI_VIDEO_AUTO);
    EXPECT_EQ(frame.GetOutputMode(), CDlgSecondScreen::kVideoGrid);
    EXPECT_TRUE(output->IsShownOnMonitor());
    EXPECT_TRUE(frame.IsTimerRunning(QDlgMain::kOutputTimer));
    EXPECT_EQ(frame.MainDisplay(), kShowWhiteboard) << "video leaves the main display";
    EXPECT_EQ(frame.LayoutId(), 0);

    const auto expectGrid = [&](const char* when) {
        // The output is split into four equal cells; members 12, 16, 20 and 24 fill them row by
        // row.
        const int w = output->width() / 2, h = output->height() / 2;
        const QRect cells[4] = {QRect(0, 0, w, h), QRect(w, 0, w, h), QRect(0, h, w, h), QRect(w, h, w, h)};
        ASSERT_EQ(output->ShownWindows().size(), 4u) << when;
        for (int i = 0; i < 4; ++i) {
            Qdlgbase* window = frame.FindVideoWindow(static_cast<WORD>(12 + 4 * i));
            EXPECT_EQ(window->parentWidget(), output) << when;
            EXPECT_EQ(window->geometry(), cells[i]) << when << ", member " << i;
            EXPECT_TRUE(window->isVisible()) << when;
        }
        // The fifth member has no cell: parked at the origin, one pixel.
        EXPECT_EQ(frame.FindVideoWindow(28)->geometry(), QRect(0, 0, 1, 1)) << when;
    };
    expectGrid("taken");
    // A new layout and a chat toggle must not pull the windows back or rearrange them.
    frame.SetLayout(9);
    expectGrid("after layout 9");
    frame.ToggleChat();
    expectGrid("after the chat toggle");

    // The same command again gives the windows back.
    frame.VideoWindow(0)->OnCommand(ID_MULTI_VIDEO_AUTO);
    EXPECT_EQ(frame.GetOutputMode(), 0);
    EXPECT_FALSE(output->IsShownOnMonitor());
    EXPECT_FALSE(frame.IsTimerRunning(QDlgMain::kOutputTimer));
    EXPECT_EQ(frame.MainDisplay(), kShowVideo);
    for (int i = 0; i < QDlgMain::kVideoWindows; ++i)
        EXPECT_EQ(frame.VideoWindow(i)->parentWidget(), &frame) << "window " << i;
    EXPECT_EQ(frame.MainDisplayWindow(), frame.VideoWindow(0));
    const LayoutRect& m = frame.Geometry().main;
    EXPECT_EQ(frame.VideoWindow(0)->geometry(), QRect(m.left, m.top, m.Width(), m.Height()));
}

TEST_F(VideoAreaRecord, OneVideoOnTheOutputWindowFollowsTheFirstMember)
{
    CDlgSecondScreen* output = frame.SecondScreen();
    output->SetMonitors({QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)});
    // One-video mode fills the output with member 12 and parks 16 at one pixel.
    frame.VideoWindow(0)->OnCommand(ID_MULTI_VIDEO1);
    EXPECT_EQ(frame.GetOutputMode(), CDlgSecondScreen::kOneVideo);
    EXPECT_EQ(frame.FindVideoWindow(12)->geometry(), output->rect());
    EXPECT_EQ(frame.FindVideoWindow(16)->geometry(), QRect(0, 0, 1, 1));
    // The first member's camera closes: on the next layout change the next member fills it.
    frame.ReleaseVideoWindow(12);
    EXPECT_EQ(frame.FindVideoWindow(16)->geometry(), output->rect());
    frame.VideoWindow(0)->OnCommand(ID_MULTI_VIDEO1);
    EXPECT_EQ(frame.GetOutputMode(), 0);
}
