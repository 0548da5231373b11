// The player driven as a user drives it: recordings written with the recording writer
// are opened, played on the tests' clock, paused, muted, sought and played to the end;
// what the windows show is checked in pixels and texts.

#include <gtest/gtest.h>

// The media engine names members "slots": before Qt's keyword macros.
#include "media/control/IMediaPlayControl.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/QVMedia.h"
#include "media/control/VideoLocal.h"
#include "media/control/VideoLocalPreview.h"
#include "media/devices/DSCapture.h"
#include "media/video/QuvelanV.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "common/LangText.h"
#include "common/testing/WaitUntil.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/tests/UiTestEnv.h"
#include "outside/recfile/QRecWriter.h"
#include "outside/recfile/RecFormat.h"
#include "outside/screen/IRecordScreenSink.h"
#include "outside/screen/ScreenRecorder.h"
#include "outside/screen/SyntheticScreen.h"
#include "streaming/tests/StreamTestKit.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/Process.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempDir.h"
#include "player/ChatRecordPanel.h"
#include "player/HoverTipListBox.h"
#include "player/PlayerCaptionBar.h"
#include "player/PlayerControlBar.h"
#include "player/PlayerDlg.h"
#include "player/PlayerMessageBox.h"
#include "player/PlayerVideoArea.h"
#include "player/RecordListPanel.h"
#include "player/ScreenPlayDlg.h"
#include "player/VideoCellDlg.h"
#include "player/StreamPlayDlg.h"
#include "player/RecordedLayoutState.h"
#include "media/sound/PulseSoundBackend.h"
#include "media/sound/SoundBackends.h"
#include "media/sound/tests/PrivatePulseServer.h"
#include "streaming/QVStream.h"
#include "streaming/tests/TestClip.h"
#include "testing/servers/stream/StreamServer.h"

namespace {

using Bytes = std::vector<BYTE>;
using qv::test::WaitUntil;

constexpr WORD kAlice = 0x104, kBob = 0x208;
constexpr std::uint32_t kEndMs = 600000;  // far beyond what the waits reach

// ---------------------------------------------------------------- writing recordings

class RecordingFile {
public:
    RecordingFile(const std::string& path, bool header, qv::ManualClock& clock) : m_clock(clock)
    {
        m_clock.SetTick(0);
        m_handle = QRecWriter_Open(path.c_str());
        EXPECT_NE(m_handle, 0u);
        if (header) {
            Bytes block(kRecHeaderSize, 0);
            block[0] = 6;
            std::memcpy(block.data() + 264, "Room", 4);
            QRecWriter_WriteHeader(m_handle, block.data());
        }
        for (WORD type : {2, 3, 5, 6, 7, 8}) {
            Bytes stream(kRecStreamSize, 0);
            stream[0] = static_cast<BYTE>(type);
            QRecWriter_AddStream(m_handle, stream.data());
        }
    }
    ~RecordingFile() { QRecWriter_Close(m_handle); }
    void Write(std::uint32_t at, WORD type, std::uint32_t flag, const void* data, std::size_t length)
    {
        m_clock.SetTick(at);
        EXPECT_NE(QRecWriter_Write(m_handle, type, flag, data, static_cast<std::uint32_t>(length)), 0);
    }
    void Write(std::uint32_t at, WORD type, std::uint32_t flag, const Bytes& data)
    {
        Write(at, type, flag, data.data(), data.size());
    }
    void Write(std::uint32_t at, WORD type, std::uint32_t flag, const std::string& text)
    {
        Write(at, type, flag, text.data(), text.size());
    }

private:
    qv::ManualClock& m_clock;
    QRecWriterHandle m_handle = 0;
};

// A state record as the client writes it: layout, members with captions (UTF-8 here).
Bytes StateRecord(BYTE mode, BYTE content, const std::vector<std::pair<WORD, std::string>>& members)
{
    Bytes r(1248, 0);
    r[0] = mode;
    r[1] = content;
    r[50] = 800 & 0xFF;
    r[51] = 800 >> 8;
    r[52] = 600 & 0xFF;
    r[53] = 600 >> 8;
    for (std::size_t k = 0; k < members.size(); ++k) {
        r[14 + 2 * k] = static_cast<BYTE>(members[k].first);
        r[15 + 2 * k] = static_cast<BYTE>(members[k].first >> 8);
        const std::string gbk = qv::Utf8ToGbk(members[k].second);
        std::memcpy(r.data() + 56 + 70 * k, gbk.data(), std::min<std::size_t>(gbk.size(), 69));
    }
    return r;
}

Bytes Colour(COLORREF c)
{
    return Bytes{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
}

class PacketSink : public IRecordAVSink {
public:
    void WriteVideo(BOOL, const BYTE* p, int n) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_packets.emplace_back(p, p + n);
    }
    void WriteAudio(BOOL, const BYTE*, int) override {}
    std::vector<Bytes> Packets()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_packets;
    }

private:
    std::mutex m_lock;
    std::vector<Bytes> m_packets;
};

// Video packets of Alice's camera: the test-pattern camera encoded by the media engine,
// taken through its record sink. Made once.
const std::vector<Bytes>& AliceVideo()
{
    static const std::vector<Bytes> packets = [] {
        EXPECT_TRUE(QuvelanVInitialize());
        CVideoLocal video;
        PacketSink sink;
        video.SetRecordSink(TRUE, kAlice, &sink);
        CVideoLocalPreview* preview = video.GetPreview();
        EXPECT_TRUE(video.StartCapture(CDSCapture::GetDevicesCount() - 1, 2, 0, 15, 80, 300, 85, 600, 2048, 320, 240));
        EXPECT_TRUE(WaitUntil([&] { return sink.Packets().size() >= 30; }));
        video.StopCapture();
        video.ReleasePreview(preview);
        video.SetRecordSink(FALSE, kAlice, nullptr);
        QuvelanVUninitialize();
        return sink.Packets();
    }();
    return packets;
}

class ScreenSink : public IRecordScreenSink {
public:
    void WriteScreen(DWORD flag, const void* data, WORD length) override
    {
        const auto* p = static_cast<const BYTE*>(data);
        records.emplace_back(static_cast<WORD>(flag), Bytes(p, p + length));
    }
    std::vector<std::pair<WORD, Bytes>> records;
};

// Screen records of a 320 x 240 screen: red left half, green right half.
std::vector<std::pair<WORD, Bytes>> ScreenRecords()
{
    auto screen = std::make_unique<CSyntheticScreen>(320, 240);
    screen->Fill(0, 0, 160, 240, 0xC82828);
    screen->Fill(160, 0, 160, 240, 0x28A03C);
    qv::ManualClock clock;
    CScreenRecorder recorder(std::move(screen), clock, CScreenRecorder::Pace::Manual);
    ScreenSink sink;
    EXPECT_TRUE(recorder.Start(0, 0, 320, 240, &sink));
    EXPECT_TRUE(recorder.Step());
    recorder.Stop();
    return sink.records;
}

// ---------------------------------------------------------------- a play control to count with

class CountingPlayControl : public IMediaPlayControl {
public:
    static inline int created = 0;
    static inline int audio = 0;
    static inline std::map<WORD, int> starts, stops;
    BOOL Init(int) override { return TRUE; }
    void Uninit() override {}
    BOOL StartRecvVideo(WORD id, IVideoRenderTarget*) override
    {
        ++starts[id];
        return TRUE;
    }
    BOOL StopRecvVideo(WORD id) override
    {
        ++stops[id];
        return TRUE;
    }
    IVideoView* GetVideoRemote(WORD) override { return nullptr; }
    void PlayAudioStream(WORD, const BYTE*, WORD) override { ++audio; }
    void PlayVideoStream(WORD, const BYTE*, int) override {}
    static IMediaPlayControl* Create()
    {
        ++created;
        return new CountingPlayControl;
    }
    static void Destroy(IMediaPlayControl* control) { delete control; }
};

// ---------------------------------------------------------------- the fixture

class PlayerFixture : public ::testing::Test {
protected:
    explicit PlayerFixture(const std::string& language = "English") : m_dir(0, language)
    {
        m_recordings = m_dir.Path() + "rec";
        std::filesystem::create_directories(m_recordings);
        qv::IniFile::WriteString("appinfo", "recordpath", m_recordings.c_str(), g_strConfigIni);
        qv::SetDefaultClock(&m_clock);
    }
    ~PlayerFixture() override
    {
        m_player.reset();
        qv::SetDefaultClock(nullptr);
    }
    std::string Path(const std::string& name) const { return m_recordings + "/" + name; }
    void MakePlayer()
    {
        m_player = std::make_unique<CPlayerDlg>(std::string());
        m_player->resize(1005, 690);
        m_player->show();
    }
    // Runs the recording's time forward step by step until done holds.
    bool PlayUntil(const std::function<bool()>& done)
    {
        return WaitUntil(
            [&] {
                m_clock.Advance(5);
                QApplication::processEvents();
                return done();
            },
            60000);
    }
    // A recording of one state record and a last record far away.
    void WriteShortRecording(const std::string& name, bool header)
    {
        RecordingFile file(Path(name), header, m_clock);
        file.Write(0, REC_STREAM_COMMAND, 1, StateRecord(1, 2, {{kAlice, "Alice"}}));
        file.Write(kEndMs, REC_STREAM_COMMAND, 1, StateRecord(1, 2, {{kAlice, "Alice"}}));
    }

    uitest::ProgramDir m_dir;
    qv::ManualClock m_clock;
    std::string m_recordings;
    std::unique_ptr<CPlayerDlg> m_player;
};

class PlayerLanguageTest : public PlayerFixture, public ::testing::WithParamInterface<const char*> {
protected:
    PlayerLanguageTest() : PlayerFixture(GetParam()) {}
};

std::string Shot(const char* what, const std::string& language)
{
    return std::string("player_") + what + (language == "English" ? "_en" : "_zh");
}

// A whole conference recording plays back: layout, captions, video, screen and chat show;
// a seek clears the chat and replays it; the end stops the player.
TEST_P(PlayerLanguageTest, RecordingPlaysBackToTheEnd)
{
    const bool chinese = std::string(GetParam()) != "English";
    const std::string alice = chinese ? "张三" : "Alice", bob = chinese ? "李四" : "Bob";
    const std::string message = chinese ? "大家好，开始开会。" : "Hello all, let us begin.";
    const std::vector<Bytes>& video = AliceVideo();
    ASSERT_FALSE(video.empty());
    {
        RecordingFile file(Path("meeting.qrf"), true, m_clock);
        // Mode 7: the shared screen as main area, the two members in the strip, the chat below.
        const Bytes state = StateRecord(7, 2, {{kAlice, alice}, {kBob, bob}});
        file.Write(0, REC_STREAM_COMMAND, 1, state);
        for (const auto& [id, record] : ScreenRecords())
            file.Write(5, REC_STREAM_DATA, id, record);
        std::uint32_t at = 10;
        for (const Bytes& packet : video)
            file.Write(at += 40, REC_STREAM_VIDEO, (packet[3] >> 1) & 1, packet);
        file.Write(100, REC_STREAM_CHAT, 1, Colour(0x373737));
        file.Write(100, REC_STREAM_CHAT, 2, Colour(RGB(200, 0, 0)));
        file.Write(100, REC_STREAM_CHAT, 3, qv::Utf8ToGbk("(2026-12-15 09:00:00) " + alice + ":"));
        file.Write(100, REC_STREAM_CHAT, 4, qv::Utf8ToGbk(message));
        file.Write(1000, REC_STREAM_COMMAND, 1, state);
        file.Write(kEndMs, REC_STREAM_COMMAND, 1, state);
    }
    MakePlayer();
    m_player->RecordList()->Refresh(true);
    ASSERT_EQ(m_player->RecordList()->List()->count(), 1);
    uitest::SaveShot(m_player.get(), QString::fromStdString(Shot("stopped", GetParam())));

    m_player->ControlBar()->OpenPath(Path("meeting.qrf"));
    ASSERT_EQ(m_player->State(), CPlayerDlg::kPlaying);
    EXPECT_EQ(m_player->Duration(), kEndMs);
    CPlayerVideoArea* area = m_player->VideoArea();
    QTextEdit* chat = area->ChatPanel()->View();
    ASSERT_TRUE(PlayUntil([&] {
        return chat->toPlainText().contains(QString::fromStdString(message)) && area->Cell(0)->IsAttached() &&
               area->Cell(0)->PictureCount() > 2 && area->ScreenHost()->PictureCount() > 0;
    })) << chat->toPlainText().toStdString()
        << " pictures " << area->Cell(0)->PictureCount();
    EXPECT_TRUE(area->isVisible());
    EXPECT_FALSE(m_player->RecordList()->isVisible());
    EXPECT_EQ(area->Cell(0)->Caption(), alice);
    EXPECT_EQ(area->Cell(0)->GetMember(), kAlice);
    EXPECT_EQ(area->Cell(1)->Caption(), bob);
    EXPECT_TRUE(area->ChatPanel()->isVisible());
    EXPECT_TRUE(area->ScreenHost()->isVisible());
    // The cell shows the camera's picture, not the grey under it.
    QApplication::processEvents();
    const QImage cell = uitest::Grab(area->Cell(0));
    int changed = 0;
    for (int y = 2; y < cell.height() - 2; y += 4)
        for (int x = 2; x < cell.width() - 2; x += 4)
            changed += QColor(cell.pixel(x, y)) != QColor(229, 229, 229) ? 1 : 0;
    EXPECT_GT(changed, (cell.width() / 4) * (cell.height() / 4) / 2);
    // The screen host shows the recorded screen: red on the left, green on the right.
    const QImage screen = area->ScreenHost()->Picture();
    ASSERT_EQ(screen.size(), QSize(320, 240));
    EXPECT_EQ(QColor(screen.pixel(80, 120)), QColor(0xC8, 0x28, 0x28));
    EXPECT_EQ(QColor(screen.pixel(240, 120)), QColor(0x28, 0xA0, 0x3C));
    const QImage host = uitest::Grab(area->ScreenHost());
    EXPECT_EQ(QColor(host.pixel(host.width() / 4, host.height() / 2)).red(), 0xC8);
    uitest::SaveShot(m_player.get(), QString::fromStdString(Shot("playing", GetParam())));

    // Seeking clears the chat; the lines after the new position come again.
    m_player->SeekTo(0);
    EXPECT_TRUE(chat->toPlainText().isEmpty());
    m_player->Play();
    ASSERT_TRUE(PlayUntil([&] { return chat->toPlainText().contains(QString::fromStdString(message)); }));

    // The end: stopped, times at 0, the recordings panel back.
    m_clock.Advance(kEndMs);
    ASSERT_TRUE(PlayUntil([&] { return m_player->State() == CPlayerDlg::kStopped; }));
    EXPECT_EQ(m_player->Duration(), 0u);
    EXPECT_EQ(m_player->Position(), 0u);
    EXPECT_TRUE(m_player->RecordList()->isVisible());
    EXPECT_FALSE(area->isVisible());
    EXPECT_EQ(area->Cell(0)->GetMember(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, PlayerLanguageTest, ::testing::Values("English", "Simplified Chinese"));

// Without a header block the format is taken from the first state record; with one, from
// the header.
TEST_F(PlayerFixture, StateFormatComesFromTheHeaderOrTheFirstRecord)
{
    WriteShortRecording("plain.qrf", false);
    WriteShortRecording("headed.qrf", true);
    MakePlayer();
    CPlayerVideoArea* area = m_player->VideoArea();
    m_player->OpenRecording(Path("plain.qrf").c_str());
    EXPECT_EQ(area->StateFormat(), 1);
    ASSERT_TRUE(PlayUntil([&] { return area->StateFormat() == 6; }));
    EXPECT_EQ(area->Current()[0], 1);
    // A later 56-byte record does not fit format 6 and changes nothing.
    Bytes other(56, 0);
    other[0] = 9;
    area->ApplyStateRecord(other.data(), 56);
    EXPECT_EQ(area->Current()[0], 1);

    m_player->OpenRecording(Path("headed.qrf").c_str());
    EXPECT_EQ(area->StateFormat(), 6);
}

// Play while paused resumes with the same play objects; Play after Stop makes new ones.
// Muting drops audio records as they come; unmuting plays the next one.
TEST_F(PlayerFixture, PauseResumeAndMute)
{
    CPlayerVideoArea::SetPlayControlMaker({CountingPlayControl::Create, CountingPlayControl::Destroy});
    WriteShortRecording("a.qrf", true);
    MakePlayer();
    CountingPlayControl::created = 0;
    m_player->OpenRecording(Path("a.qrf").c_str());
    EXPECT_EQ(CountingPlayControl::created, 1);
    m_player->Pause();
    EXPECT_EQ(m_player->State(), CPlayerDlg::kPaused);
    m_player->Play();
    EXPECT_EQ(m_player->State(), CPlayerDlg::kPlaying);
    EXPECT_EQ(CountingPlayControl::created, 1);

    CPlayerVideoArea* area = m_player->VideoArea();
    const BYTE packet[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    CountingPlayControl::audio = 0;
    m_player->OnRecord(REC_STREAM_AUDIO, 1, packet, sizeof packet, 10);
    m_player->ToggleMute();
    EXPECT_TRUE(m_player->IsMuted());
    m_player->OnRecord(REC_STREAM_AUDIO, 1, packet, sizeof packet, 20);
    m_player->ToggleMute();
    m_player->OnRecord(REC_STREAM_AUDIO, 1, packet, sizeof packet, 30);
    EXPECT_EQ(CountingPlayControl::audio, 2);
    EXPECT_EQ(m_player->Position(), 30u);
    // Paused: records are dropped.
    m_player->Pause();
    m_player->OnRecord(REC_STREAM_AUDIO, 1, packet, sizeof packet, 40);
    EXPECT_EQ(CountingPlayControl::audio, 2);

    m_player->Stop();
    EXPECT_EQ(area->PlayControl(), nullptr);
    m_player->Play();
    EXPECT_EQ(CountingPlayControl::created, 2);
    m_player->Stop();
    CPlayerVideoArea::SetPlayControlMaker({QVMedia_CreateMediaPlayControl, QVMedia_DestroyMediaPlayControl});
}

// Layout states move members between cells: an exchange swaps the cells without stopping
// either video, a member who leaves the ids is stopped, a zoom covers the area and zoom 0
// restores the layout.
TEST_F(PlayerFixture, LayoutStatesMoveMembersBetweenCells)
{
    CPlayerVideoArea::SetPlayControlMaker({CountingPlayControl::Create, CountingPlayControl::Destroy});
    CountingPlayControl::starts.clear();
    CountingPlayControl::stops.clear();
    {
        CPlayerVideoArea area(nullptr);
        area.resize(1205, 600);
        area.CreatePlayObjects(0);
        const QRect main(305, 0, 400, 300);  // mode 1, an 800 x 600 area: mX 100
        auto apply = [&](const Bytes& record) {
            area.ApplyStateRecord(record.data(), static_cast<WORD>(record.size()));
        };
        auto cellOf = [&](WORD m) {
            for (int k = 0; k < CPlayerVideoArea::kCells; ++k)
                if (area.Cell(k)->GetMember() == m)
                    return area.Cell(k);
            return static_cast<CVideoCellDlg*>(nullptr);
        };

        apply(StateRecord(1, 2, {{kAlice, "Alice"}, {kBob, "Bob"}}));
        ASSERT_EQ(area.Cell(0)->GetMember(), kAlice);
        EXPECT_EQ(area.Cell(1)->GetMember(), kBob);
        EXPECT_EQ(area.Cell(0)->geometry(), main);
        EXPECT_EQ(CountingPlayControl::starts[kAlice], 1);
        EXPECT_EQ(CountingPlayControl::starts[kBob], 1);
        CVideoCellDlg* bobCell = area.Cell(1);
        const QRect bobRect = bobCell->geometry();

        apply(StateRecord(1, 2, {{kBob, "Bob"}, {kAlice, "Alice"}}));
        EXPECT_EQ(area.Cell(0), bobCell);
        EXPECT_EQ(bobCell->geometry(), main);
        EXPECT_EQ(cellOf(kAlice)->geometry(), bobRect);
        EXPECT_EQ(CountingPlayControl::stops[kAlice] + CountingPlayControl::stops[kBob], 0);
        EXPECT_EQ(CountingPlayControl::starts[kAlice] + CountingPlayControl::starts[kBob], 2);

        Bytes bobOnly = StateRecord(1, 2, {{kBob, "Bob"}});
        apply(bobOnly);
        EXPECT_EQ(CountingPlayControl::stops[kAlice], 1);
        EXPECT_EQ(cellOf(kAlice), nullptr);
        EXPECT_EQ(area.Cell(0)->GetMember(), kBob);

        bobOnly[48] = static_cast<BYTE>(kBob);
        bobOnly[49] = static_cast<BYTE>(kBob >> 8);
        apply(bobOnly);
        EXPECT_EQ(bobCell->geometry(), QRect(100, 0, 1005, 600));
        EXPECT_TRUE(area.Cell(1)->isHidden());
        bobOnly[48] = bobOnly[49] = 0;
        apply(bobOnly);
        EXPECT_EQ(bobCell->geometry(), main);
        area.DestroyPlayObjects();
    }
    CPlayerVideoArea::SetPlayControlMaker({QVMedia_CreateMediaPlayControl, QVMedia_DestroyMediaPlayControl});
}

// A chat body of 1,023 bytes is shown; one of 1,024 bytes is dropped.
TEST_F(PlayerFixture, ChatBodiesUpToTheLimit)
{
    CPlayerVideoArea area(nullptr);
    QTextEdit* view = area.ChatPanel()->View();
    const std::string shown(1023, 'a'), dropped(1024, 'b');
    area.DispatchRecord(REC_STREAM_CHAT, 4, shown.data(), static_cast<WORD>(shown.size()));
    area.DispatchRecord(REC_STREAM_CHAT, 4, dropped.data(), static_cast<WORD>(dropped.size()));
    QApplication::processEvents();
    EXPECT_EQ(view->toPlainText().toStdString(), shown);

    // Parts 3 and 4 come out as two lines in the colours parts 1 and 2 gave.
    area.ClearChat();
    const Bytes header = Colour(RGB(1, 2, 3)), text = Colour(RGB(200, 10, 20));
    const std::string line = qv::Utf8ToGbk("(2026-12-15 09:00:00) 张三:"), message = qv::Utf8ToGbk("你好");
    area.DispatchRecord(REC_STREAM_CHAT, 1, header.data(), 4);
    area.DispatchRecord(REC_STREAM_CHAT, 2, text.data(), 4);
    area.DispatchRecord(REC_STREAM_CHAT, 3, line.data(), static_cast<WORD>(line.size()));
    area.DispatchRecord(REC_STREAM_CHAT, 4, message.data(), static_cast<WORD>(message.size()));
    area.DispatchRecord(REC_STREAM_CHAT, 1, header.data(), 3);  // too short for a colour: dropped
    QApplication::processEvents();
    QTextDocument* doc = view->document();
    ASSERT_EQ(doc->blockCount(), 2);
    EXPECT_EQ(doc->firstBlock().text(), QString::fromUtf8("(2026-12-15 09:00:00) 张三:"));
    EXPECT_EQ(doc->lastBlock().text(), QString::fromUtf8("你好"));
    EXPECT_EQ(doc->firstBlock().begin().fragment().charFormat().foreground().color(), QColor(1, 2, 3));
    EXPECT_EQ(doc->lastBlock().begin().fragment().charFormat().foreground().color(), QColor(200, 10, 20));
}

// Full screen hides both bars; Esc pressed anywhere in the program leaves it.
TEST_F(PlayerFixture, EscapeLeavesFullScreen)
{
    MakePlayer();
    const QRect before = m_player->geometry();
    m_player->ToggleFullScreen(true);
    EXPECT_TRUE(m_player->IsFullScreen());
    EXPECT_FALSE(m_player->CaptionBar()->isVisible());
    EXPECT_FALSE(m_player->ControlBar()->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_player->RecordList()->List(), &escape);
    QApplication::processEvents();
    EXPECT_FALSE(m_player->IsFullScreen());
    EXPECT_EQ(m_player->geometry(), before);
    EXPECT_TRUE(m_player->CaptionBar()->isVisible());
    // Outside full screen Esc does nothing.
    QApplication::sendEvent(m_player->RecordList()->List(), &escape);
    QApplication::processEvents();
    EXPECT_FALSE(m_player->IsFullScreen());
}

// Stopping while the reader waits for a free state buffer does not hang: the wait gives up.
TEST_F(PlayerFixture, StopFreesAStateRecordWaitingForABuffer)
{
    CPlayerVideoArea area(nullptr);
    const Bytes state = StateRecord(1, 2, {});
    for (int i = 0; i < CPlayerVideoArea::kStateBuffers; ++i)
        area.DispatchRecord(REC_STREAM_COMMAND, 1, state.data(), static_cast<WORD>(state.size()));
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        area.DispatchRecord(REC_STREAM_COMMAND, 1, state.data(), static_cast<WORD>(state.size()));
        returned = true;
    });
    area.StopQueue();
    reader.join();
    EXPECT_TRUE(returned);
}

// The recordings panel lists recordings and WMV files by name, without folders.
TEST_F(PlayerFixture, RecordingsPanelListsFilesByName)
{
    std::ofstream(Path("b.qrf")) << "x";
    std::ofstream(Path("a.wmv")) << "x";
    std::filesystem::create_directory(Path("c.qrf"));
    CRecordListPanel panel(nullptr);
    panel.SetFolder(m_recordings);
    panel.Refresh(false);
    ASSERT_EQ(panel.List()->count(), 2);
    EXPECT_EQ(panel.List()->item(0)->text(), "a.wmv");
    EXPECT_EQ(panel.List()->item(1)->text(), "b.qrf");
    panel.SetFolder(m_recordings + "/missing");
    panel.Refresh(false);
    EXPECT_EQ(panel.List()->count(), 0);
}

TEST(PlayerWindow, TimesAndRestoreRectangle)
{
    EXPECT_EQ(CPlayerControlBar::TimeText(3723000), "01:02:03");
    EXPECT_EQ(CPlayerControlBar::TimeText(0), "00:00:00");
    EXPECT_EQ(CPlayerDlg::RestoreRectFor(QRect(0, 0, 1024, 738)), QRect(112, 69, 800, 600));
    EXPECT_EQ(CPlayerDlg::RestoreRectFor(QRect(0, 0, 790, 738)), QRect(0, 0, 790, 738));
}

// The recordings folder is the one the client records into: its own setting (relative to
// the program folder as the client reads it), else the configuration ini's, else "sRec".
TEST(PlayerRecordPath, TheClientsRecordFolderIsListed)
{
    const struct {
        const char* client;  // [appinfo] recordpath of Quvelan.ini; null: no such file
        const char* config;  // the same key in Vemoloni.ini; null: none
        const char* folder;  // relative to the program folder, or absolute
    } rows[] = {
        {nullptr, nullptr, "sRec"},         {"", nullptr, "sRec"},          {"meetings/", nullptr, "meetings"},
        {"/srv/rec", "/other", "/srv/rec"}, {nullptr, "/other/", "/other"},
    };
    for (const auto& row : rows) {
        qv::test::TempDir dir;
        if (row.client)
            qv::IniFile::WriteString("appinfo", "recordpath", row.client, dir / "Quvelan.ini");
        if (row.config)
            qv::IniFile::WriteString("appinfo", "recordpath", row.config, dir / "Vemoloni.ini");
        const std::string expected = row.folder[0] == '/' ? row.folder : dir / row.folder;
        EXPECT_EQ(CPlayerControlBar::RecordPathFor(dir.Path()), expected) << (row.client ? row.client : "-");
    }
}

class PlayerDemoRecordings : public PlayerLanguageTest {};

// The demo's recordings, named as the client names them in its default folder, are
// listed by the player's panel as it starts; the panel's picture in both languages.
TEST_P(PlayerDemoRecordings, ThePanelListsTheClientsRecordings)
{
    // No folder of the player's own: the client's settings decide.
    qv::IniFile::WriteString("appinfo", "recordpath", nullptr, g_strConfigIni);
    qv::IniFile::WriteString("appinfo", "Version", "1.0.0.1", m_dir.Path() + "Quvelan.ini");
    const std::string folder = m_dir.Path() + "sRec";
    std::filesystem::create_directories(folder);
    const char* names[] = {"会议室一_qv20261215094512.qrf", "会议室一_qv20261215101733.qrf",
                           "Free room_qv20261215100208.qrf"};
    for (const char* name : names) {
        RecordingFile file(folder + "/" + name, true, m_clock);
        file.Write(0, REC_STREAM_COMMAND, 1, StateRecord(1, 2, {{kAlice, "alice"}}));
    }
    MakePlayer();
    EXPECT_EQ(m_player->ControlBar()->GetRecordPath(), folder);
    QListWidget* list = m_player->RecordList()->List();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text().toStdString(), names[2]);
    EXPECT_EQ(list->item(1)->text().toStdString(), names[0]);
    EXPECT_EQ(list->item(2)->text().toStdString(), names[1]);
    EXPECT_TRUE(m_player->RecordList()->isVisible());
    uitest::SaveShot(m_player.get(), QString::fromStdString(Shot("recordings", GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Languages, PlayerDemoRecordings, ::testing::Values("English", "Simplified Chinese"));

// The control bar shows the position first, then the total.
TEST_F(PlayerFixture, PositionComesBeforeTheTotalAndNeverPassesIt)
{
    {
        RecordingFile file(Path("short.qrf"), true, m_clock);
        file.Write(0, REC_STREAM_COMMAND, 1, StateRecord(1, 2, {{kAlice, "Alice"}}));
        file.Write(16000, REC_STREAM_COMMAND, 1, StateRecord(1, 2, {{kAlice, "Alice"}}));
        file.Write(25000, REC_STREAM_COMMAND, 1, StateRecord(1, 2, {{kAlice, "Alice"}}));
    }
    MakePlayer();
    CPlayerControlBar* bar = m_player->ControlBar();
    m_player->ControlBar()->OpenPath(Path("short.qrf"));
    ASSERT_EQ(m_player->State(), CPlayerDlg::kPlaying);
    ASSERT_TRUE(PlayUntil([&] { return m_player->Position() >= 16000; }));
    EXPECT_EQ(bar->PositionText(), "00:00:16");
    EXPECT_EQ(bar->DurationText(), " / 00:00:25");
}

// A playback without any sound device says once why it is silent, and plays on.
TEST_F(PlayerFixture, WithoutASoundDeviceThePlayerSaysWhyItIsSilent)
{
    WriteShortRecording("a.qrf", true);
    const auto boxes = [] {
        int n = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<CPlayerMessageBox*>(window); box && box->Result() == 0) {
                EXPECT_EQ(box->MessageText()->text().toStdString(), LoadLangString("IDS_PLAYER_NOSOUND"));
                ++n;
            }
        return n;
    };
    for (const int devices : {1, 0}) {
        CPlayerDlg::SetSoundDeviceCounter([devices] { return devices; });
        MakePlayer();
        for (int i = 0; i < 2; ++i) {
            m_player->ControlBar()->OpenPath(Path("a.qrf"));
            EXPECT_EQ(m_player->State(), CPlayerDlg::kPlaying);
        }
        EXPECT_EQ(boxes(), devices == 0 ? 1 : 0) << devices << " devices";
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<CPlayerMessageBox*>(window))
            box->OkButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(boxes(), 0);
    CPlayerDlg::SetSoundDeviceCounter(nullptr);
}

// Started from a shell without a display, as the client is, the player runs offscreen
// instead of failing to start, and opens the recording it was given.
TEST_F(PlayerFixture, TheProgramRunsWithoutADisplay)
{
    const std::string built = std::string(QV_TEST_RUN_DIR) + "/QPlayer";
    if (!std::filesystem::exists(built))
        GTEST_SKIP() << "no program at " << built;
    WriteShortRecording("demo.qrf", true);
    // The program's folder is its file's: a copy makes the test folder its program folder.
    const std::string program = m_dir.Path() + "QPlayer";
    std::filesystem::copy_file(built, program, std::filesystem::copy_options::overwrite_existing);
    int pid = -1;
    {
        qv::test::ScopedEnv env({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}});
        qv::SpawnOptions options;
        options.quiet = true;
        pid = qv::SpawnProcess(program, {Path("demo.qrf")}, options);
    }
    ASSERT_GT(pid, 0);
    const std::string log = m_dir.Path() + "log/QPlayer.log";
    const bool opened =
        WaitUntil([&] { return qv::test::ReadFile(log).find("demo.qrf: opened") != std::string::npos; }, 60000);
    const bool running = qv::ProcessExists(pid) && !qv::WaitProcess(pid, 0).has_value();
    qv::TerminateProcess(pid);
    qv::WaitProcess(pid, 30000);
    EXPECT_TRUE(opened) << qv::test::ReadFile(log);
    EXPECT_TRUE(running);
}

// A path longer than the reader's 259 bytes is refused, not cut.
TEST_F(PlayerFixture, OverlongPathIsRefused)
{
    MakePlayer();
    const std::string path = "/" + std::string(300, 'a') + ".qrf";
    m_player->OpenRecording(path.c_str());
    EXPECT_EQ(m_player->State(), CPlayerDlg::kStopped);
    EXPECT_EQ(m_player->Duration(), 0u);
}

// ---------------------------------------------------------------- a recorded media share

// What a conference recording takes of a shared media file: the sharer's stream header
// and pieces, each with the time it came.
class MediaRecords : public IRecordMediaSink {
public:
    struct Record {
        std::chrono::steady_clock::time_point at;
        DWORD flag;
        Bytes data;
    };
    void WriteMedia(DWORD header, const void* data, DWORD length) override
    {
        const auto* p = static_cast<const BYTE*>(data);
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.push_back({std::chrono::steady_clock::now(), header, Bytes(p, p + length)});
    }
    std::vector<Record> Records()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_records;
    }

private:
    std::mutex m_lock;
    std::vector<Record> m_records;
};

// Alice shares a clip made at test time (frame numbers in the picture, a beep at the start
// of every second) through the reference media-stream server while bob watches; what her
// recording sink takes in `seconds` of it comes back.
std::vector<MediaRecords::Record> RecordSharedClip(const std::string& clip, int seconds)
{
    constexpr DWORD kPassword = 1004;
    CStreamServer server(kPassword);
    EXPECT_TRUE(server.Start());
    LoginCounter aliceLogins, bobLogins;
    QVSTREAM_HANDLE alice = QVStream_Create(&aliceLogins);
    QVSTREAM_HANDLE bob = QVStream_Create(&bobLogins);
    EXPECT_TRUE(QVStream_Connect(alice, "127.0.0.1", server.Port(), kAlice, kPassword));
    EXPECT_TRUE(QVStream_Connect(bob, "127.0.0.1", server.Port(), kBob, kPassword));
    EXPECT_TRUE(WaitUntil([&] { return aliceLogins.Count() == 1 && bobLogins.Count() == 1; }));
    EXPECT_TRUE(QVStream_SetPlayer(bob, nullptr, -1));
    EXPECT_TRUE(QVStream_ReqStartRecMediaData(bob, TRUE, kAlice, kPassword));
    MediaRecords records;
    QVStream_SetRecordSink(alice, TRUE, &records);
    ST_STREAM_OPEN_PARAM open;
    open.dwMode = STREAM_OPEN_FILE;
    for (std::size_t i = 0; i < clip.size() && i < 255; ++i)
        open.szPath[i] = static_cast<wchar_t>(clip[i]);
    EXPECT_TRUE(QVStream_OpenMedia(alice, &open));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto got = records.Records();
            return got.size() > 1 && got.back().at - got.front().at >= std::chrono::seconds(seconds);
        },
        60000));
    QVStream_SetRecordSink(alice, FALSE, nullptr);
    QVStream_CloseMedia(alice);
    for (QVSTREAM_HANDLE* handle : {&alice, &bob}) {
        QVStream_Disconnect(*handle);
        QVStream_Destroy(handle);
    }
    server.Stop();
    return records.Records();
}

// The player on a sound server of the test's own whose only playback device is the pipe
// sink the test hears: the stream playback plays on the first device.
class PlayerShareTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        if (!PrivatePulseServer::Available())
            GTEST_SKIP() << "the pulseaudio program is not installed (scripts/setup-deps.sh installs it)";
        m_clip = m_dir.Path() + "shared.mkv";
        ASSERT_TRUE(WriteTestClip(m_clip, TestClipSpec{.seconds = 6}));
    }
    void StartSound()
    {
        std::string error;
        ASSERT_TRUE(m_sound.Start(error)) << error;
        ASSERT_EQ(m_sound.Pactl("unload-module module-null-sink"), 0);
        const std::vector<SoundDeviceInfo> devices = m_backend.PlaybackDevices();
        ASSERT_FALSE(devices.empty());
        ASSERT_EQ(devices[0].name, "pipe_out");
        SetDefaultSoundBackend(&m_backend);
    }
    void TearDown() override
    {
        m_player.reset();
        SetDefaultSoundBackend(nullptr);
        m_sound.Stop();
    }
    // Runs the recording's time as fast as real time (the stream's sound plays in real
    // time) until done holds; after a stall of a loaded machine it goes on from where it
    // was, so the records do not come in one burst the stream's bounded buffers drop.
    bool PlayInRealTime(const std::function<bool()>& done)
    {
        auto last = std::chrono::steady_clock::now();
        return WaitUntil(
            [&] {
                const auto passed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - last);
                m_clock.Advance(static_cast<std::uint32_t>(std::min<long long>(passed.count(), 20)));
                last += passed;
                QApplication::processEvents();
                return done();
            },
            60000);
    }
    // Beeps (after at least half a second of quiet) in what the pipe sink played.
    int BeepsHeard()
    {
        int beeps = 0;
        std::size_t quiet = PrivatePulseServer::kRate;
        for (short sample : m_sound.Played()) {
            if (std::abs(sample) <= 8000) {
                ++quiet;
                continue;
            }
            beeps += quiet >= PrivatePulseServer::kRate / 2 ? 1 : 0;
            quiet = 0;
        }
        return beeps;
    }

    std::string m_clip;
    PrivatePulseServer m_sound;
    CPulseSoundBackend m_backend;
};

// Writes a recording of the records RecordSharedClip took, in the stream host's layout.
void WriteShareRecording(const std::string& path, qv::ManualClock& clock,
                         const std::vector<MediaRecords::Record>& records)
{
    RecordingFile file(path, true, clock);
    file.Write(0, REC_STREAM_COMMAND, 1, StateRecord(1, layout_state::kContentStream, {{kAlice, "Alice"}}));
    for (const auto& record : records) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.at - records.front().at);
        file.Write(10 + static_cast<std::uint32_t>(ms.count()), REC_STREAM_MEDIA, record.flag, record.data);
    }
    file.Write(kEndMs, REC_STREAM_COMMAND, 1, StateRecord(1, layout_state::kContentStream, {{kAlice, "Alice"}}));
}

// A recording made while alice shared a media file plays the share: the stream host shows
// the clip's pictures, whose frame numbers advance, and the clip's beeps are heard.
TEST_F(PlayerShareTest, ARecordedShareShowsItsPicturesAndPlaysItsSound)
{
    const auto records = RecordSharedClip(m_clip, 4);
    ASSERT_GT(records.size(), 30u);
    ASSERT_EQ(records.front().flag, 1u) << "the header comes first";
    WriteShareRecording(Path("share.qrf"), m_clock, records);
    ASSERT_NO_FATAL_FAILURE(StartSound());
    MakePlayer();
    m_player->ControlBar()->OpenPath(Path("share.qrf"));
    ASSERT_EQ(m_player->State(), CPlayerDlg::kPlaying);
    CStreamPlayDlg* host = m_player->VideoArea()->StreamHost();
    std::vector<int> frames;
    ASSERT_TRUE(PlayInRealTime([&] {
        const QImage picture = host->Picture();
        if (!picture.isNull()) {
            const int frame = ReadFrameNumber(picture.constBits(), picture.width(), picture.height(),
                                              static_cast<int>(picture.bytesPerLine()));
            if (frame >= 0 && (frames.empty() || frame != frames.back()))
                frames.push_back(frame);
        }
        return frames.size() >= 20 && BeepsHeard() >= 2;
    })) << "pictures "
        << host->PictureCount() << ", frames read " << frames.size() << ", beeps " << BeepsHeard();
    EXPECT_TRUE(host->isVisible());
    EXPECT_FALSE(host->HasNoVideo());
    EXPECT_GT(frames.back(), frames.front() + 15) << "the frame numbers advance";
    int backwards = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        backwards += frames[i] < frames[i - 1] ? 1 : 0;
    EXPECT_EQ(backwards, 0);
    // The host paints the stream's picture.
    QApplication::processEvents();
    const QImage shown = uitest::Grab(host);
    int dark = 0;
    for (int x = 0; x < shown.width(); x += 2)
        dark += qGray(shown.pixel(x, 1)) < 64 ? 1 : 0;
    EXPECT_GT(dark, 0) << "the frame-number blocks along the top";
}

// Sought back from 4 s into a recorded share to 0.5 s, the pictures go back with the sound
// at once (within a key-frame interval, 2 s, and the sound's lead), not only once the sound
// has passed the old place again.
TEST_F(PlayerShareTest, BackFromASeekThePicturesMoveAtOnce)
{
    const auto records = RecordSharedClip(m_clip, 5);
    ASSERT_GT(records.size(), 30u);
    WriteShareRecording(Path("seek.qrf"), m_clock, records);
    ASSERT_NO_FATAL_FAILURE(StartSound());
    MakePlayer();
    m_player->ControlBar()->OpenPath(Path("seek.qrf"));
    ASSERT_EQ(m_player->State(), CPlayerDlg::kPlaying);
    CStreamPlayDlg* host = m_player->VideoArea()->StreamHost();
    auto shownFrame = [&] {
        const QImage picture = host->Picture();
        return picture.isNull() ? -1
                                : ReadFrameNumber(picture.constBits(), picture.width(), picture.height(),
                                                  static_cast<int>(picture.bytesPerLine()));
    };
    // The clip numbers 30 frames a second.
    int before = -1;
    ASSERT_TRUE(PlayInRealTime([&] {
        before = std::max(before, shownFrame());
        return before >= 120;
    })) << "frame "
        << before;

    m_player->SeekTo(500);
    m_player->Play();
    const std::uint32_t sought = m_clock.TickMs();
    int back = -1, moved = -1;
    std::uint32_t took = 0;
    ASSERT_TRUE(PlayInRealTime([&] {
        const int frame = shownFrame();
        if (frame >= 0 && frame < before - 60 && back < 0)
            back = frame;
        else if (back >= 0 && frame > back && frame < before - 30)
            moved = frame;
        took = m_clock.TickMs() - sought;
        return moved >= 0 || took > 3500;
    }));
    EXPECT_GE(moved, 0) << "pictures after the seek: first " << back << ", frame before it " << before << ", after "
                        << took << " ms";
    EXPECT_LE(took, 3500u);
}

}  // namespace
