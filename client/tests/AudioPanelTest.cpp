// The audio panel: its controls, what its buttons and sliders write, what its 100 ms
// poll shows (meters, sliders and buttons following changes made elsewhere, also in the
// desktop's own mixer on a private sound server), the skin switch, and shots in both
// languages. The poll runs on the manual clock of the window timers.

#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <vector>

#include "client/panels/DlgAudioPanel.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/TextFit.h"
#include "common/LangText.h"
#include "common/testing/WaitUntil.h"
#include "platform/IniFile.h"
#include "common/ui/LevelMeter.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinSlider.h"
#include "common/ui/TimerSet.h"
#include "media/sound/VolumeIn.h"
#include "media/sound/VolumeOut.h"
#include "media/sound/tests/EngineBlocks.h"
#include "media/sound/tests/PulseServerTest.h"
#include "platform/Clock.h"

namespace {

// Audio values kept in a table; every write is noted.
class FakeAudio : public IAudioParams {
public:
    // Reads the stored value. An id never set reads 0, because map operator[] inserts a zero
    // entry, and the call still reports success.
    int GetParam(DWORD id, int* value) override
    {
        *value = values[id];
        return 1;
    }
    // Each write is recorded in order before it is stored, so a later poll reads back what the
    // panel wrote.
    int SetParam(DWORD id, int* value) override
    {
        writes.emplace_back(id, *value);
        values[id] = *value;
        return 1;
    }
    // As the tests use them: 5 is the speaker volume, 6 the mic volume, 7 the speaker mute, 8 the
    // mic mute, 101 the mic level and 102 the speaker level.
    std::map<DWORD, int> values;
    // Writes in order as (id, value). Polling alone must leave this empty.
    std::vector<std::pair<DWORD, int>> writes;
};

// Runs once per language in textfit::kLanguages, so the controls and shots are checked in each.
class AudioPanelTest : public ::testing::TestWithParam<textfit::Language> {
protected:
    void SetUp() override
    {
        // The program folder uses the language's name, so the panel loads that language.
        m_dir = std::make_unique<logintest::ProgramDir>(GetParam().name);
        // The manual clock is installed before the panel exists, so the panel's poll timer runs on
        // it and moves only when Poll() advances it.
        CTimerSet::UseManualClock(&m_clock);
        m_panel = std::make_unique<CDlgAudioPanel>(nullptr);
        m_panel->resize(205, 42);
        m_panel->show();
    }
    void TearDown() override
    {
        // The panel is destroyed while the manual clock is still installed, because its timer was
        // registered on that clock.
        m_panel.reset();
        CTimerSet::UseManualClock(nullptr);
        m_dir.reset();
    }
    // Advances exactly one poll period, so each call is one poll.
    void Poll() { CTimerSet::AdvanceManual(CDlgAudioPanel::kPollMs); }
    // The user lets the thumb go at a position.
    static void Release(CSkinSlider* slider, int position)
    {
        // The slider writes to the stream only when the thumb is let go; a plain setValue without
        // this press and release writes nothing.
        slider->setSliderDown(true);
        slider->setValue(position);
        slider->setSliderDown(false);
    }
    QImage Grab()
    {
        // Pending paint events are handled first so the grabbed image shows the current state.
        QApplication::processEvents();
        return m_panel->grab().toImage();
    }

    qv::ManualClock m_clock{0};
    std::unique_ptr<logintest::ProgramDir> m_dir;
    std::unique_ptr<CDlgAudioPanel> m_panel;
};

TEST_P(AudioPanelTest, ControlsSitWhereTheDialogPutsThem)
{
    // Each control's expected rectangle within the 205 x 42 panel, and its control id.
    const struct {
        QWidget* control;
        int id;
        QRect place;
    } controls[] = {
        {m_panel->MicButton(), 1005, {4, 9, 21, 21}},  {m_panel->SpeakerButton(), 1006, {103, 9, 21, 21}},
        {m_panel->MicSlider(), 1001, {24, 8, 73, 12}}, {m_panel->SpeakerSlider(), 1003, {125, 8, 73, 12}},
        {m_panel->MicMeter(), 1002, {23, 28, 73, 9}},  {m_panel->SpeakerMeter(), 1004, {124, 28, 73, 9}},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->geometry(), c.place) << c.id;
        EXPECT_EQ(c.control->property("qvControlId").toInt(), c.id);
    }
    // Both lines start unmuted (a checked button), sliders and meters run 0..100.
    EXPECT_TRUE(m_panel->MicButton()->GetCheck());
    EXPECT_TRUE(m_panel->SpeakerButton()->GetCheck());
    for (CSkinSlider* slider : {m_panel->MicSlider(), m_panel->SpeakerSlider()}) {
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 100);
    }
    for (CLevelMeter* meter : {m_panel->MicMeter(), m_panel->SpeakerMeter()}) {
        EXPECT_EQ(meter->Minimum(), 0);
        EXPECT_EQ(meter->Maximum(), 100);
    }
    // Polling is already running when the panel is shown, before any stream is attached.
    EXPECT_TRUE(m_panel->IsPolling());
    EXPECT_FALSE(m_panel->HasAudioStream());
}

TEST_P(AudioPanelTest, WithoutStreamButtonsToggleAndTheControlsShowNothing)
{
    m_panel->MicButton()->click();
    EXPECT_FALSE(m_panel->MicButton()->GetCheck());
    m_panel->SpeakerButton()->click();
    EXPECT_FALSE(m_panel->SpeakerButton()->GetCheck());
    m_panel->MicButton()->click();
    EXPECT_TRUE(m_panel->MicButton()->GetCheck());
    m_panel->MicSlider()->setValue(40);
    Poll();
    // With no stream the meters read 0.
    EXPECT_EQ(m_panel->MicMeter()->GetPos(), 0);
    EXPECT_EQ(m_panel->SpeakerMeter()->GetPos(), 0);
    // The slider only moves when the polled value changes: 0 was the last one.
    EXPECT_EQ(m_panel->MicSlider()->value(), 40);

    // A stream that went away drops the meters and sliders to 0.
    FakeAudio audio;
    // The speaker volume is 30, the mic volume 40, and the mic and speaker levels 50 and 60.
    audio.values = {{5, 30}, {6, 40}, {101, 50}, {102, 60}};
    m_panel->SetAudioParams(&audio);
    Poll();
    EXPECT_EQ(m_panel->SpeakerSlider()->value(), 30);
    // Taking the stream away makes the next poll set the sliders and meters to 0.
    m_panel->SetAudioParams(nullptr);
    Poll();
    EXPECT_EQ(m_panel->SpeakerSlider()->value(), 0);
    EXPECT_EQ(m_panel->MicSlider()->value(), 0);
    EXPECT_EQ(m_panel->MicMeter()->GetPos(), 0);
    EXPECT_EQ(m_panel->SpeakerMeter()->GetPos(), 0);
}

TEST_P(AudioPanelTest, MetersShowTheLevelsScaledUpByTwelveTenths)
{
    FakeAudio audio;
    m_panel->SetAudioParams(&audio);
    const struct {
        int level;
        int meter;
    } cases[] = {{0, 0}, {9, 10}, {50, 60}, {83, 99}, {84, 100}, {100, 100}};
    for (const auto& c : cases) {
        audio.values[101] = c.level;
        // The speaker level runs opposite to the mic level, so both meters are exercised by the
        // same cases.
        audio.values[102] = 100 - c.level;
        Poll();
        EXPECT_EQ(m_panel->MicMeter()->GetPos(), c.meter) << c.level;
        EXPECT_EQ(m_panel->SpeakerMeter()->GetPos(), std::min((100 - c.level) * 12 / 10, 100)) << c.level;
    }
    // Polling only reads; it never writes to the stream.
    EXPECT_TRUE(audio.writes.empty());
}

TEST_P(AudioPanelTest, ChangesMadeElsewhereShowWithinOnePoll)
{
    FakeAudio audio;
    m_panel->SetAudioParams(&audio);
    // A mute of 1 shows as an unchecked button: the speaker is muted and the mic is not.
    audio.values = {{5, 35}, {6, 70}, {7, 1}, {8, 0}};
    Poll();
    EXPECT_EQ(m_panel->SpeakerSlider()->value(), 35);
    EXPECT_EQ(m_panel->MicSlider()->value(), 70);
    EXPECT_FALSE(m_panel->SpeakerButton()->GetCheck());
    EXPECT_TRUE(m_panel->MicButton()->GetCheck());
    audio.values[7] = 0;
    audio.values[8] = 1;
    Poll();
    EXPECT_TRUE(m_panel->SpeakerButton()->GetCheck());
    EXPECT_FALSE(m_panel->MicButton()->GetCheck());
    EXPECT_TRUE(audio.writes.empty());
}

TEST_P(AudioPanelTest, ButtonsAndReleasedSlidersWriteTheStream)
{
    FakeAudio audio;
    m_panel->SetAudioParams(&audio);
    m_panel->MicButton()->click();
    m_panel->SpeakerButton()->click();
    Release(m_panel->MicSlider(), 55);
    Release(m_panel->SpeakerSlider(), 20);
    m_panel->MicSlider()->setValue(90);  // moved, not released: nothing written
    m_panel->MicButton()->click();
    // Mic mute, then speaker mute, then the two released volumes, then the mic unmute. The
    // unreleased move to 90 is missing from the list.
    const std::vector<std::pair<DWORD, int>> expected = {{8, 1}, {7, 1}, {6, 55}, {5, 20}, {8, 0}};
    EXPECT_EQ(audio.writes, expected);

    // The next poll reads back what the panel wrote: its own clicks are not undone.
    Poll();
    EXPECT_TRUE(m_panel->MicButton()->GetCheck());
    EXPECT_FALSE(m_panel->SpeakerButton()->GetCheck());
    EXPECT_EQ(m_panel->SpeakerSlider()->value(), 20);
}

TEST_P(AudioPanelTest, StoppedPollingStaysStoppedWhenAStreamComes)
{
    FakeAudio audio;
    audio.values = {{5, 35}, {101, 50}};
    // Polling is stopped before any stream exists, to show that attaching one later does not
    // restart it.
    m_panel->StopPolling();
    EXPECT_FALSE(m_panel->IsPolling());
    m_panel->SetAudioParams(&audio);
    for (int i = 0; i < 5; ++i)
        Poll();
    EXPECT_EQ(m_panel->SpeakerSlider()->value(), 0);
    EXPECT_EQ(m_panel->MicMeter()->GetPos(), 0);
}

TEST_P(AudioPanelTest, SkinSwitchRepaintsInTheNewColours)
{
    FakeAudio audio;
    audio.values = {{5, 60}, {6, 75}, {7, 0}, {8, 1}, {101, 70}, {102, 40}};
    m_panel->SetAudioParams(&audio);
    Poll();
    const QString language = GetParam().shot;
    for (int skin : {0, 1}) {
        // The skin index is written to the config ini, which LoadSkin reads. UpdateSkin then makes
        // the panel repaint in that skin's colours.
        qv::IniFile::WriteInt("Skins", "Skin", skin, g_strConfigIni);
        LoadSkin();
        m_panel->UpdateSkin();
        const QImage shot = Grab();
        // A free corner in the panel colour, the right edge in the line colour.
        EXPECT_EQ(shot.pixelColor(1, 40),
                  QColor(GetRValue(g_SkinInfo.crAudio), GetGValue(g_SkinInfo.crAudio), GetBValue(g_SkinInfo.crAudio)))
            << skin;
        EXPECT_EQ(shot.pixelColor(204, 20),
                  QColor(GetRValue(g_SkinInfo.crLine), GetGValue(g_SkinInfo.crLine), GetBValue(g_SkinInfo.crLine)))
            << skin;
        // The meters are lit up to their positions.
        EXPECT_EQ(m_panel->MicMeter()->LitWidth(), 84 * 73 / 100);
        logintest::SaveShot(m_panel.get(), QStringLiteral("audio_panel_skin%1_%2").arg(skin).arg(language));
    }
}

// Each instance is named by the language's shot name.
INSTANTIATE_TEST_SUITE_P(Languages, AudioPanelTest, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });

// The audio values as the engine gives them: mixer volumes in percent of the line's
// range, the speaker line's mute.
class MixerAudio : public IAudioParams {
public:
    MixerAudio(CVolumeIn& in, CVolumeOut& out) : m_in(in), m_out(out) {}
    // Only the two volumes and the speaker mute are served. Any other id, including the level ids
    // and the mic mute, returns 0 and leaves the value untouched.
    int GetParam(DWORD id, int* value) override
    {
        switch (id) {
        case 5: *value = Percent(m_out); return 1;
        case 6: *value = Percent(m_in); return 1;
        case 7: *value = m_out.GetMute(); return 1;
        default: return 0;
        }
    }
    // A percentage maps onto the line's own range as min + (max - min) * percent / 100; the test's
    // numbers fit a line running 0..65536, where 25 gives 16384.
    int SetParam(DWORD id, int* value) override
    {
        CVolumeLine* line = id == 5 ? static_cast<CVolumeLine*>(&m_out) : id == 6 ? &m_in : nullptr;
        if (line != nullptr) {
            line->SetCurrentVolume(static_cast<unsigned>(line->GetMinVolume() +
                                                         (line->GetMaxVolume() - line->GetMinVolume()) * *value / 100));
            return 1;
        }
        // For the speaker mute, SetMute's result is passed on as the success flag; every other id
        // fails.
        return id == 7 ? m_out.SetMute(*value) : 0;
    }

private:
    // A line with no range reads as 0 rather than dividing by zero. On 0..65536, 32768 reads as
    // 50.
    static int Percent(CVolumeLine& line)
    {
        const int range = line.GetMaxVolume() - line.GetMinVolume();
        return range > 0 ? (line.GetCurrentVolume() - line.GetMinVolume()) * 100 / range : 0;
    }
    CVolumeIn& m_in;
    CVolumeOut& m_out;
};

// Runs against a private sound server from PulseServerTest, which provides m_server and m_backend.
class AudioPanelMixerTest : public PulseServerTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because it starts the server that the devices are opened on.
        PulseServerTest::SetUp();
        m_dir = std::make_unique<logintest::ProgramDir>("English");
        CTimerSet::UseManualClock(&m_clock);
    }
    void TearDown() override
    {
        CTimerSet::UseManualClock(nullptr);
        m_dir.reset();
    }

    qv::ManualClock m_clock{0};
    std::unique_ptr<logintest::ProgramDir> m_dir;
};

TEST_F(AudioPanelMixerTest, DesktopMixerChangesShowWithinAPollAndThePanelsReachTheMixer)
{
    CVolumeIn in;
    CVolumeOut out;
    // The devices are found by name among those the backend lists on the private server.
    ASSERT_EQ(in.Open(IndexOf(m_backend.CaptureDevices(), "pipe_in")), 1);
    ASSERT_EQ(out.Open(IndexOf(m_backend.PlaybackDevices(), "pipe_out"), 0), 1);
    MixerAudio audio(in, out);
    CDlgAudioPanel panel(nullptr);
    panel.resize(205, 42);
    panel.show();
    panel.SetAudioParams(&audio);

    // pactl as the desktop's volume control: each change shows at the next poll once the
    // server has told the mixers of it (its change event).
    ASSERT_EQ(m_server.Pactl("set-sink-volume pipe_out 32768"), 0);
    ASSERT_EQ(m_server.Pactl("set-source-volume pipe_in 49152"), 0);
    // The poll reads the volume objects, so the test waits until they have seen the server's
    // change before advancing.
    ASSERT_TRUE(qv::test::WaitUntil([&] { return out.GetCurrentVolume() == 32768 && in.GetCurrentVolume() == 49152; }));
    CTimerSet::AdvanceManual(CDlgAudioPanel::kPollMs);
    // 32768 and 49152 show as 50 and 75 percent.
    EXPECT_EQ(panel.SpeakerSlider()->value(), 50);
    EXPECT_EQ(panel.MicSlider()->value(), 75);
    ASSERT_EQ(m_server.Pactl("set-sink-mute pipe_out 1"), 0);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return out.GetMute() == 1; }));
    CTimerSet::AdvanceManual(CDlgAudioPanel::kPollMs);
    EXPECT_FALSE(panel.SpeakerButton()->GetCheck());

    // The panel's own changes reach the desktop's mixer.
    panel.SpeakerButton()->click();
    // Pressing, moving and releasing the thumb is what makes the panel write the volume.
    panel.SpeakerSlider()->setSliderDown(true);
    panel.SpeakerSlider()->setValue(25);
    panel.SpeakerSlider()->setSliderDown(false);
    std::string text;
    ASSERT_EQ(m_server.Pactl("get-sink-mute pipe_out", &text), 0);
    EXPECT_NE(text.find("no"), std::string::npos) << text;
    ASSERT_EQ(m_server.Pactl("get-sink-volume pipe_out", &text), 0);
    // 25 % of the line's range reaches the mixer as 16384.
    EXPECT_NE(text.find("16384"), std::string::npos) << text;
    CTimerSet::AdvanceManual(CDlgAudioPanel::kPollMs);
    // The next poll reads back the unmuted state and the volume of 25 the panel set.
    EXPECT_TRUE(panel.SpeakerButton()->GetCheck());
    EXPECT_EQ(panel.SpeakerSlider()->value(), 25);
    logintest::SaveShot(&panel, QStringLiteral("audio_panel_mixer_en"));
}

}  // namespace
