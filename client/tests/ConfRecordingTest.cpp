// Recording the conference from the main window: where the file goes and what its name
// is, what it holds from the start, the screen area the screen recorder gets, the size
// limit starting a new file, and the status display.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/panels/ClientSettings.h"
#include "client/panels/ConfEvent.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgPromptPopup.h"
#include "client/panels/Qdlgbase.h"
#include "client/tests/CommandTestSupport.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/RecordingFile.h"
#include "client/tests/VideoLiveSupport.h"
#include "client/video/LayoutState.h"
#include "common/LangText.h"
#include "common/ui/WindowMessageEvent.h"
#include "media/packets/MediaPacket.h"
#include "outside/screen/IScreenRecorder.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"

using namespace maintest;

namespace {

// Turns the corner coordinates given to Start into a QRect, so equal left and right give an empty
// area, and keeps the sink and a stop count.
class FakeScreenRecorder : public IScreenRecorder {
public:
    BOOL Start(int left, int top, int right, int bottom, IRecordScreenSink* s) override
    {
        started = QRect(QPoint(left, top), QSize(right - left, bottom - top));
        sink = s;
        return TRUE;
    }
    void Stop() override { ++stops; }
    void SetRecordRect(int, int, int, int) override {}

    QRect started;
    IRecordScreenSink* sink = nullptr;
    int stops = 0;
};

// Offline main frame with its own room info; the screen recorder maker hands out the fake only
// while `offerScreen` is set, and the destroyer checks that the same fake comes back and counts
// it.
class RecordingFrame : public OfflineFrame {
public:
    RecordingFrame()
    {
        m_pConfInfo = &m_info;
        RecordController().SetScreenRecorderMaker([this] { return offerScreen ? &screen : nullptr; },
                                                  [this](IScreenRecorder* recorder) {
                                                      EXPECT_EQ(recorder, &screen);
                                                      ++screenDestroyed;
                                                  });
    }
    ~RecordingFrame() override
    {
        // Stops any recording before the room info pointer is cleared, so the stop still sees the
        // room.
        RecordController().StopRecordConf();
        m_pConfInfo = nullptr;
    }
    void SetRoom(DWORD id, const std::string& name)
    {
        m_info.dwConfeID = id;
        // The room name is stored as GBK in the fixed-size name field.
        qv::WriteGbkField(name, m_info.szConfName, sizeof(m_info.szConfName));
    }

    FakeScreenRecorder screen;
    bool offerScreen = true;
    int screenDestroyed = 0;

private:
    ST_CONFERENCE_INFO m_info{};
};

// tm_isdst = -1 lets mktime choose daylight saving, so the local time read back matches the
// fields; (2024,3,5,9,7,2) shows up in file names as qv20240305090702.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class ConfRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock is installed before the frame is created; the record folder does not
        // exist yet and is made on demand.
        qv::SetDefaultClock(&clock);
        clock.SetWall(LocalTime(2024, 3, 5, 9, 7, 2));
        g_clientSettings.recordPath = dir.Path() + "sRec";
        frame.Create();
        // The later layout expectations are computed from this 1280 by 800 window size.
        frame.resize(1280, 800);
        frame.show();
    }
    void TearDown() override { qv::SetDefaultClock(nullptr); }

    ClientDir dir;
    logintest::MessageCapture messages;
    qv::ManualClock clock{1000};
    RecordingFrame frame;
};

}  // namespace

TEST_F(ConfRecording, TheFileIsNamedAfterTheRoomAndTheStartTime)
{
    struct Case {
        const char* room;
        const char* file;
    };
    const Case cases[] = {
        {"Sales", "Sales_qv20240305090702.qrf"},
        {"East\\West: 2", "East_West_ 2_qv20240305090702.qrf"},
        {"a/b*c?\"<>|", "a_b_c______qv20240305090702.qrf"},
        {"项目周会", "项目周会_qv20240305090702.qrf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        frame.SetRoom(7, c.room);
        // Making the path also creates the folder, and no message is shown.
        EXPECT_EQ(frame.RecordController().MakeRecordFilePath(), g_clientSettings.recordPath + "/" + c.file);
    }
    EXPECT_TRUE(std::filesystem::is_directory(g_clientSettings.recordPath));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ConfRecording, ARelativeFolderBecomesAbsoluteAndTheCurrentFolderStays)
{
    const std::string before = std::filesystem::current_path().string();
    // The relative path is resolved against this folder; the original folder is restored at the
    // end.
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    g_clientSettings.recordPath = "meetings/rec";
    frame.SetRoom(7, "Sales");
    const std::string path = frame.RecordController().MakeRecordFilePath();
    // The result is absolute, built from the current folder when the path is made.
    EXPECT_EQ(path, std::filesystem::canonical(dir.Path()).string() + "/meetings/rec/Sales_qv20240305090702.qrf");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.Path()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "meetings/rec"));
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST_F(ConfRecording, AFolderThatCannotBeMadeIsToldAndNothingStarts)
{
    const std::string blocker = dir.Path() + "blocker";
    // A plain file where a folder component must go makes creating the folder fail.
    std::ofstream(blocker) << "a file where the folder should be";
    g_clientSettings.recordPath = blocker + "/rec";
    EXPECT_EQ(frame.RecordController().StartRecordConf(), 0);
    EXPECT_FALSE(frame.RecordController().IsRecordingConference());
    // Exactly one message, the two language strings joined by '|' in the capture.
    EXPECT_EQ(messages.texts, std::vector<std::string>{LoadLangString("IDS_MES2") + "|" + LoadLangString("IDS_MES47")});
    // The screen recorder was never started, so it got no sink.
    EXPECT_EQ(frame.screen.sink, nullptr);
}

TEST_F(ConfRecording, ARecordingHoldsTheHeaderTheSixStreamsAndTheLayoutFromItsStart)
{
    frame.SetRoom(101, "项目周会");
    ASSERT_EQ(frame.RecordController().StartRecordConf(), 1);
    EXPECT_TRUE(frame.RecordController().IsRecordingConference());
    // The main display is a video window: the screen recorder gets an empty area at the
    // window's client origin, and the recorder as its sink.
    EXPECT_EQ(frame.screen.started, QRect(frame.mapToGlobal(QPoint(0, 0)), QSize(0, 0)));
    EXPECT_NE(frame.screen.sink, nullptr);
    // The status text appears asynchronously, so it is polled for up to 5 s.
    EXPECT_TRUE(WaitUntil([&] { return !frame.InfoBar()->RecordingText().empty(); }, 5000));

    EXPECT_EQ(frame.RecordController().StopRecordConf(), 1);
    EXPECT_FALSE(frame.RecordController().IsRecordingConference());
    EXPECT_EQ(frame.screen.stops, 1);
    EXPECT_EQ(frame.screenDestroyed, 1);
    EXPECT_EQ(frame.InfoBar()->RecordingText(), "");

    const std::vector<std::string> files = rectest::RecordingsIn(g_clientSettings.recordPath);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename().string(), "项目周会_qv20240305090702.qrf");
    const rectest::Recording recording = rectest::ReadRecording(files[0]);
    ASSERT_TRUE(recording.opened);
    ASSERT_TRUE(recording.hasHeader);
    EXPECT_EQ(recording.HeaderInt(0), 6u);
    // The room id 101 sits at offset 260 and the room name, as NUL-terminated GBK, at 264.
    EXPECT_EQ(recording.HeaderInt(260), 101u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(recording.header.data() + 264)), qv::Utf8ToGbk("项目周会"));
    // Expected stream descriptions in file order: a 16-bit type, then its GBK name from offset 2.
    const std::pair<WORD, const char*> streams[] = {{2, "音频流"}, {3, "视频流"}, {5, "数据流"},
                                                    {6, "命令流"}, {7, "媒体流"}, {8, "聊天流"}};
    ASSERT_EQ(recording.streams.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        WORD type = 0;
        // memcpy reads the type without an unaligned access.
        std::memcpy(&type, recording.streams[i].data(), 2);
        EXPECT_EQ(type, streams[i].first);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(recording.streams[i].data() + 2)),
                  qv::Utf8ToGbk(streams[i].second));
    }
    // The first record is the arrangement: the layout state with the video area's size.
    ASSERT_FALSE(recording.records.empty());
    const rectest::Record& first = recording.records.front();
    EXPECT_EQ(first.type, REC_STREAM_COMMAND);
    EXPECT_EQ(first.flag, 1u);
    ASSERT_EQ(first.data.size(), 1248u);
    ST_LAYOUT_STATE state{};
    std::memcpy(&state, first.data.data(), sizeof(state));
    EXPECT_EQ(state.wVideoWidth, 1280 - 205);
    EXPECT_EQ(state.wVideoHeight, 800 - 26 - 81);
    EXPECT_GT(state.wRefHeight, 0);

    // Stopping again only keeps the display off.
    EXPECT_EQ(frame.RecordController().StopRecordConf(), 1);
    EXPECT_EQ(frame.screen.stops, 1);
}

TEST_F(ConfRecording, TheWhiteboardAsMainDisplayIsTheRecordedScreenArea)
{
    frame.SetRoom(101, "Sales");
    // With the whiteboard as main display the recorded area is non-empty and matches the frame's
    // own RecordedScreenArea.
    frame.SetMainDisplay(kShowWhiteboard);
    ASSERT_EQ(frame.RecordController().StartRecordConf(), 1);
    EXPECT_FALSE(frame.screen.started.isEmpty());
    EXPECT_EQ(frame.screen.started, frame.RecordedScreenArea());
    frame.RecordController().StopRecordConf();
}

TEST_F(ConfRecording, WithoutAScreenRecorderTheRecordingRunsWithoutScreenData)
{
    // The maker offers no screen recorder: the recording still starts, the destroyer is never
    // called and the file still holds six streams.
    frame.offerScreen = false;
    frame.SetRoom(101, "Sales");
    ASSERT_EQ(frame.RecordController().StartRecordConf(), 1);
    frame.RecordController().StopRecordConf();
    EXPECT_EQ(frame.screenDestroyed, 0);
    const std::vector<std::string> files = rectest::RecordingsIn(g_clientSettings.recordPath);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(rectest::ReadRecording(files[0]).streams.size(), 6u);
}

// The screen recorder records a place on the screen: while a recording runs, a window
// restored after the desktop moved it while minimised comes back to where it was.
TEST_F(ConfRecording, ARestoredWindowReturnsToItsPlaceWhileRecording)
{
    frame.SetRoom(101, "Sales");
    // Same steps with and without a recording; only the final position check depends on it.
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        if (recording) {
            ASSERT_EQ(frame.RecordController().StartRecordConf(), 1);
        }
        frame.showNormal();
        // Smaller than the test screen, so the place is kept.
        frame.setMinimumSize(0, 0);
        frame.resize(600, 400);
        frame.move(30, 40);
        const QRect placed = frame.frameGeometry();
        ASSERT_EQ(frame.SavedRect(), placed);
        frame.showMinimized();
        // Moving while minimised leaves the saved place unchanged.
        frame.move(-200, 10);  // partly off the screen: not a place to keep
        EXPECT_EQ(frame.SavedRect(), placed);
        frame.showNormal();
        // Only while recording does restoring put the window back at its saved place; otherwise it
        // stays where it was moved.
        EXPECT_EQ(frame.frameGeometry().topLeft(), recording ? placed.topLeft() : QPoint(-200, 10));
        EXPECT_EQ(frame.frameGeometry().size(), placed.size());
        frame.RecordController().StopRecordConf();
    }
}

TEST_F(ConfRecording, TheSizeLimitClosesTheFileAndGoesOnInANewOne)
{
    frame.SetRoom(101, "Sales");
    ASSERT_EQ(frame.RecordController().StartRecordConf(), 1);
    // Start at 09:07:02 plus 3 s gives 09:07:05 for the next file; the second limit in that same
    // second adds "_2" to keep the name unique.
    clock.Advance(3000);  // within one recording second the new file still gets its own name
    frame.RecordController().PostSizeLimit();
    // The new file is started asynchronously, so the file count is polled.
    ASSERT_TRUE(WaitUntil([&] { return rectest::RecordingsIn(g_clientSettings.recordPath).size() == 2; }, 5000));
    EXPECT_TRUE(frame.RecordController().IsRecordingConference());
    frame.RecordController().PostSizeLimit();
    ASSERT_TRUE(WaitUntil([&] { return rectest::RecordingsIn(g_clientSettings.recordPath).size() == 3; }, 5000));
    frame.RecordController().StopRecordConf();
    const std::vector<std::string> files = rectest::RecordingsIn(g_clientSettings.recordPath);
    EXPECT_EQ(std::filesystem::path(files[0]).filename().string(), "Sales_qv20240305090702.qrf");
    EXPECT_EQ(std::filesystem::path(files[1]).filename().string(), "Sales_qv20240305090705.qrf");
    EXPECT_EQ(std::filesystem::path(files[2]).filename().string(), "Sales_qv20240305090705_2.qrf");
    for (const std::string& file : files) {
        const rectest::Recording recording = rectest::ReadRecording(file);
        EXPECT_TRUE(recording.hasHeader) << file;
        EXPECT_EQ(recording.streams.size(), 6u) << file;
        // Each file in the series starts complete: header, six streams and at least one layout
        // record.
        EXPECT_FALSE(recording.OfType(REC_STREAM_COMMAND).empty()) << file;
    }
}

// The recorder reports its limit on the producer's thread that passed it; the new file is
// started on the UI thread, and the recording goes on.
TEST_F(ConfRecording, TheSizeLimitReportedOnAProducersThreadGoesOnInANewFile)
{
    frame.SetRoom(101, "Sales");
    ASSERT_EQ(frame.RecordController().StartRecordConf(), 1);
    clock.Advance(1000);
    // The limit is posted from a separate thread that has already ended, so the UI thread must
    // pick it up on its own.
    std::thread([&] { frame.RecordController().PostSizeLimit(); }).join();
    ASSERT_TRUE(WaitUntil([&] { return rectest::RecordingsIn(g_clientSettings.recordPath).size() == 2; }, 5000));
    EXPECT_TRUE(frame.RecordController().IsRecordingConference());
    EXPECT_TRUE(WaitUntil([&] { return !frame.InfoBar()->RecordingText().empty(); }, 5000));
}

namespace {

// Two members through the reference servers: alice records, bob is seen and chats.
class ConfRecordingLive : public ChairAndMember {
protected:
    void SetUp() override
    {
        // Set before the base SetUp brings the two clients into the room.
        g_clientSettings.recordPath = dir.Path() + "sRec";
        ChairAndMember::SetUp();
    }
};

}  // namespace

TEST_F(ConfRecordingLive, TheRecordingHoldsTheVideoSeenAndTheChatShown)
{
    // A state of 0 means the item is not offered.
    ASSERT_EQ(cmdtest::MenuItemState(*chair, ID_MENU_UNRECORD), 0) << "stop is offered only while recording";
    ASSERT_TRUE(cmdtest::ChooseMenuItem(*chair, ID_MENU_RECORD));
    ASSERT_TRUE(chair->RecordController().IsRecordingConference());
    EXPECT_EQ(cmdtest::MenuItemState(*chair, ID_MENU_RECORD), 0) << "start is offered only while not recording";

    // bob's camera as alice sees it.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const ST_USER_INFO* bob = chair->FindUser(memberId);
            // The low bit of bHasVideo marks a camera.
            return bob && (bob->bHasVideo & 1);
        },
        30000));
    chair->RecvVideo(memberId, true);
    Qdlgbase* window = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = chair->FindVideoWindow(memberId);
            return window && window->HasPicture();
        },
        30000));
    // Letting the picture advance three times gives the recording at least the three frame starts
    // checked below.
    ASSERT_TRUE(videolive::WaitForAdvance(*window, 3));

    ASSERT_TRUE(member->Chat()->SendChat("大家好"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto& lines = chair->Chat()->HistoryLines();
            return !lines.empty() && lines.back().ends_with("大家好");
        },
        10000));
    // The line as shown, compared later with the recorded chat header.
    const std::string shownHeader = chair->Chat()->HistoryLines().back();

    ASSERT_TRUE(cmdtest::ChooseMenuItem(*chair, ID_MENU_UNRECORD));
    ASSERT_FALSE(chair->RecordController().IsRecordingConference());

    const std::vector<std::string> files = rectest::RecordingsIn(g_clientSettings.recordPath);
    ASSERT_EQ(files.size(), 1u);
    const rectest::Recording recording = rectest::ReadRecording(files[0]);
    ASSERT_TRUE(recording.hasHeader);

    // Video packets of bob's camera, as they came from the network; a frame's first packet
    // has flag 1.
    const std::vector<rectest::Record> video = recording.OfType(REC_STREAM_VIDEO);
    ASSERT_FALSE(video.empty());
    int frameStarts = 0;
    for (const rectest::Record& packet : video) {
        ASSERT_GT(packet.data.size(), 3u);
        // The flag mirrors the start bit in byte 3; bytes 1 and 2 hold the sender id low byte
        // first, so id 0x0102 gives 0x02, 0x01.
        EXPECT_EQ(packet.flag, (packet.data[3] & MD_VIDEO_FLAG_START) ? 1u : 0u);
        frameStarts += packet.flag == 1;
        EXPECT_EQ(packet.data[1] | (packet.data[2] << 8), memberId);
    }
    EXPECT_GE(frameStarts, 3);

    // The chat entry: header colour, message colour, header line, text; GBK without NUL.
    const std::vector<rectest::Record> chat = recording.OfType(REC_STREAM_CHAT);
    // The four chat records carry flags 1 to 4 in order.
    ASSERT_EQ(chat.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(chat[i].flag, i + 1);
    EXPECT_EQ(chat[0].data, (std::vector<std::uint8_t>{0x37, 0x37, 0x37, 0x00}));
    EXPECT_EQ(chat[1].data, (std::vector<std::uint8_t>{0, 0, 0xFF, 0})) << "the sender's colour, blue at first";
    const std::string header = qv::GbkToUtf8(chat[2].Text());
    EXPECT_TRUE(header.starts_with("(")) << header;
    EXPECT_TRUE(header.ends_with(") bob 对 所有人 说：")) << header;
    // The shown line is the recorded header, a space and the text.
    EXPECT_EQ(shownHeader, header + " 大家好");
    EXPECT_EQ(chat[3].Text(), qv::Utf8ToGbk("大家好"));

    // Every record of the layout is the full arrangement, at least one a second.
    const std::vector<rectest::Record> layout = recording.OfType(REC_STREAM_COMMAND);
    ASSERT_FALSE(layout.empty());
    for (const rectest::Record& record : layout)
        EXPECT_TRUE(record.data.size() == 1248u || record.data.size() == 56u) << record.data.size();
    // Record times never go backwards.
    for (std::size_t i = 1; i < recording.records.size(); ++i)
        EXPECT_LE(recording.records[i - 1].timeMs, recording.records[i].timeMs);
}

namespace {

// Alice chairs, bob records; in either language.
class RecordFlagNotice : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        g_clientSettings.recordPath = dir.Path() + "sRec";
        ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, chair, member));
        // Alice came in alone: her client allowed recording.
        ASSERT_TRUE(WaitUntil([&] { return member->IsRecordFlagSet() && chair->IsRecordFlagSet(); }));
    }
    // A parameter starting with 'E' selects English; the code names the screenshots.
    QString Language() const { return GetParam()[0] == 'E' ? QStringLiteral("en") : QStringLiteral("zh"); }
    static bool Told(QMainFrame& frame, const char* key)
    {
        return History(frame).find(LoadLangString(key)) != std::string::npos;
    }
    // The prompt pop-up showing the key's text, slid out in full.
    static bool Prompted(QMainFrame& frame, const char* key)
    {
        const CDlgPromptPopup* popup = frame.PromptPopup();
        return popup && popup->Text() == LoadLangString(key) && popup->GetPhase() == 1;
    }

    // The client folder is made for the parameter's language.
    ClientDir dir{GetParam()};
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}, {"bob", "secret2"}};
    std::unique_ptr<QMainFrame> chair, member;
};

}  // namespace

// The chair forbids recording: the member's recording stops, "Record the conference" goes
// grey, and his status line and prompt say that the chair forbade it; allowed again, he
// is told so too. The chair, who did it, is told nothing.
TEST_P(RecordFlagNotice, TheMemberIsToldWhyRecordingIsForbiddenAndWhenItIsAllowedAgain)
{
    // The member gets no screen recorder, so his recording runs without screen data.
    member->RecordController().SetScreenRecorderMaker([] { return nullptr; }, [](IScreenRecorder*) {});
    ASSERT_TRUE(cmdtest::ChooseMenuItem(*member, ID_MENU_RECORD));
    ASSERT_TRUE(member->RecordController().IsRecordingConference());

    ASSERT_TRUE(cmdtest::ChooseMenuItem(*chair, ID_MENU_FORBID_RECORD));
    ASSERT_TRUE(WaitUntil([&] { return !member->IsRecordFlagSet(); }));
    EXPECT_FALSE(member->RecordController().IsRecordingConference());
    EXPECT_EQ(cmdtest::MenuItemState(*member, ID_MENU_RECORD), 0);
    EXPECT_TRUE(Told(*member, "IDS_RECORDFORBIDDEN")) << History(*member);
    ASSERT_TRUE(WaitUntil([&] { return Prompted(*member, "IDS_RECORDFORBIDDEN"); }));
    logintest::SaveShot(member->PromptPopup(), QStringLiteral("record_forbidden_prompt_") + Language());
    member->Chat()->SelectTab(CDlgChat::kSystemTab);
    logintest::SaveShot(member->Chat(), QStringLiteral("record_forbidden_history_") + Language());

    // The chair's own copy of the room's flag comes back from the server apart from the member's.
    ASSERT_TRUE(WaitUntil([&] { return cmdtest::MenuItemState(*chair, ID_MENU_RECOED) == 1; }));
    ASSERT_TRUE(cmdtest::ChooseMenuItem(*chair, ID_MENU_RECOED));
    ASSERT_TRUE(WaitUntil([&] { return member->IsRecordFlagSet(); }));
    EXPECT_TRUE(Told(*member, "IDS_RECORDALLOWED")) << History(*member);
    EXPECT_EQ(cmdtest::MenuItemState(*member, ID_MENU_RECORD), 1);
    // The chair, who changed the flag, gets neither notice.
    EXPECT_FALSE(Told(*chair, "IDS_RECORDFORBIDDEN") || Told(*chair, "IDS_RECORDALLOWED")) << History(*chair);
}

INSTANTIATE_TEST_SUITE_P(Languages, RecordFlagNotice, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) {
                             // Test names come from the index, not from the language strings.
                             return info.index == 0 ? std::string("Chinese") : std::string("English");
                         });
