/*
 * Shows and sets the microphone's and speaker's volume and mute through whatever IAudioParams
 * source the panel holds. A CAudioStream is wrapped in a small adapter that forwards each call. A
 * 100 ms timer reads both volumes, both levels and both mutes under the lock into locals, then
 * moves the meters and sliders outside it. Mute clicks and slider releases write back under the
 * same lock. SetAudioStream or SetAudioParams may swap or clear the source at any time, and every
 * path checks for a null source first, except FollowMute, which runs only inside the poll's null
 * check.
 */
#include "client/panels/DlgAudioPanel.h"

#include <QPainter>
#include <algorithm>
#include <mutex>

#include "client/devices/EngineSlotCall.h"
#include "common/ui/LevelMeter.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinSlider.h"
#include "common/ui/TimerSet.h"
#include "media/control/AudioStream.h"

namespace {

// The stream's class lives in the media library, which keeps its type information to
// itself (see EngineSlotCall.h).
class CStreamParams : public IAudioParams {
public:
    // Forwards each call unchanged to the stream; the adapter keeps the stream's pointer and never
    // deletes it.
    explicit CStreamParams(CAudioStream* stream) : m_stream(stream) {}
    QV_ENGINE_SLOT_CALL int GetParam(DWORD id, int* value) override { return m_stream->GetParam(id, value); }
    QV_ENGINE_SLOT_CALL int SetParam(DWORD id, int* value) override { return m_stream->SetParam(id, value); }

private:
    CAudioStream* m_stream;
};

QColor ToColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The level meters run to 100 at 84 % of the level scale.
int MeterPos(int level)
{
    // Scales by 1.2 and caps at 100: level 50 gives 60, level 84 gives 1008 / 10 = 100, and level
    // 90 gives 108, which is capped to 100.
    return std::min(level * 12 / 10, 100);
}

}  // namespace

CDlgAudioPanel::CDlgAudioPanel(QWidget* parent)
    : CPanelWindow(kDialogId, parent),
      m_micButton(new CSkinButton(false, this)),
      m_speakerButton(new CSkinButton(false, this)),
      m_speakerMeter(new CLevelMeter(this)),
      m_micMeter(new CLevelMeter(this)),
      m_speakerSlider(new CSkinSlider(this)),
      m_micSlider(new CSkinSlider(this)),
      m_timers(new CTimerSet([this](int id) { OnTimer(id); }, this))
{
    const struct {
        QWidget* widget;
        int id;
    } ids[] = {{m_micSlider, kMicSlider},       {m_micMeter, kMicMeter},   {m_speakerSlider, kSpeakerSlider},
               {m_speakerMeter, kSpeakerMeter}, {m_micButton, kMicButton}, {m_speakerButton, kSpeakerButton}};
    for (const auto& entry : ids)
        entry.widget->setProperty("qvControlId", entry.id);

    // A checked button shows the line unmuted.
    m_micButton->SetCheck(true);
    m_speakerButton->SetCheck(true);
    m_speakerButton->SetBitmaps(301, 0, 303, 0, 300, 0, 302);
    m_micButton->SetBitmaps(305, 0, 307, 0, 304, 0, 306);
    SkinSlider(m_micSlider, false);
    SkinSlider(m_speakerSlider, false);
    m_speakerButton->setGeometry(103, 9, 21, 21);
    m_micButton->setGeometry(4, 9, 21, 21);
    for (CSkinSlider* slider : {m_micSlider, m_speakerSlider}) {
        slider->setRange(0, 100);
        slider->setSingleStep(1);
    }
    m_micSlider->setGeometry(24, 8, 73, 12);
    m_speakerSlider->setGeometry(125, 8, 73, 12);
    for (CLevelMeter* meter : {m_micMeter, m_speakerMeter})
        meter->SetRange(0, 100);
    m_micMeter->setGeometry(23, 28, 73, 9);
    m_speakerMeter->setGeometry(124, 28, 73, 9);

    // The last argument is the stream parameter each control writes: 8 and 7 are the mutes OnTimer
    // reads back for the microphone and the speaker, and 6 and 5 are the ids OnTimer reads into
    // micVolume and speakerVolume.
    connect(m_micButton, &QAbstractButton::clicked, this, [this] { OnMuteButton(m_micButton, m_bMicMuted, 8); });
    connect(m_speakerButton, &QAbstractButton::clicked, this,
            [this] { OnMuteButton(m_speakerButton, m_bSpeakerMuted, 7); });
    // Volume is written only when the thumb is released, so a drag makes one write rather than one
    // for every step.
    connect(m_micSlider, &QAbstractSlider::sliderReleased, this, [this] { OnSliderReleased(m_micSlider, 6); });
    connect(m_speakerSlider, &QAbstractSlider::sliderReleased, this, [this] { OnSliderReleased(m_speakerSlider, 5); });
    m_timers->Set(kPollTimer, kPollMs);
}

CDlgAudioPanel::~CDlgAudioPanel() = default;

void CDlgAudioPanel::SkinSlider(CSkinSlider* slider, bool reset)
{
    // A reskin resets the thumb bitmap in place; only the first skinning also turns on the percent
    // tip.
    if (reset)
        slider->ResetThumbBitmap(123, 9, 12);
    else
        slider->SetThumbBitmap(123, 9, 12);
    slider->SetChannelBitmaps(310, 311);
    if (!reset)
        slider->ShowPercentTip(true);
}

void CDlgAudioPanel::SetAudioStream(CAudioStream* stream)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    // The previous adapter is destroyed and m_pParams re-pointed in the same locked step, so no
    // caller under the lock sees the freed adapter; a null stream leaves the panel without a
    // source.
    m_streamParams = stream ? std::make_unique<CStreamParams>(stream) : nullptr;
    m_pParams = m_streamParams.get();
}

void CDlgAudioPanel::SetAudioParams(IAudioParams* params)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    // Drops any owned adapter so m_pParams cannot point at a destroyed wrapper; the given source
    // stays the caller's.
    m_streamParams.reset();
    m_pParams = params;
}

void CDlgAudioPanel::StopPolling()
{
    // The timer is killed before the source is cleared, so no later tick reads from it; nothing in
    // the panel starts it again.
    m_timers->Kill(kPollTimer);
    SetAudioParams(nullptr);
}

bool CDlgAudioPanel::IsPolling() const
{
    return m_timers->IsRunning(kPollTimer);
}

void CDlgAudioPanel::OnMuteButton(CSkinButton* button, BOOL& muted, DWORD param)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    // A checked button means unmuted, so the check is the inverse of the flag. The stream gets 1
    // for muted and 0 for unmuted. The flag and the button flip even when there is no source.
    muted = !muted;
    button->SetCheck(!muted);
    if (m_pParams != nullptr) {
        int value = muted;
        m_pParams->SetParam(param, &value);
    }
}

void CDlgAudioPanel::FollowMute(CSkinButton* button, BOOL& muted, DWORD param)
{
    int mute = 0;
    // The caller holds the lock and has checked m_pParams. Only a change reported by the stream
    // touches the button: the desktop mixer muting the microphone turns mute from 0 to 1 and
    // unchecks the button.
    m_pParams->GetParam(param, &mute);
    if (mute != muted) {
        button->SetCheck(!mute);
        muted = mute;
    }
}

void CDlgAudioPanel::OnSliderReleased(CSkinSlider* slider, DWORD param)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    if (m_pParams == nullptr)
        return;
    // The position lies in the 0..100 range the constructor gave both sliders.
    int position = slider->value();
    m_pParams->SetParam(param, &position);
}

void CDlgAudioPanel::OnTimer(int)
{
    int micVolume = 0;
    int captureLevel = 0;
    int speakerVolume = 0;
    int playLevel = 0;
    {
        std::lock_guard<qv::CCriticalSection> lock(m_lock);
        if (m_pParams != nullptr) {
            m_pParams->GetParam(6, &micVolume);
            m_pParams->GetParam(101, &captureLevel);
            m_pParams->GetParam(5, &speakerVolume);
            m_pParams->GetParam(102, &playLevel);
            FollowMute(m_speakerButton, m_bSpeakerMuted, 7);
            FollowMute(m_micButton, m_bMicMuted, 8);
        }
    }
    m_speakerMeter->SetPos(MeterPos(playLevel));
    m_micMeter->SetPos(MeterPos(captureLevel));
    // Comparing with the last polled value rather than the slider's own means a slider the user
    // has moved is overwritten only when the stream's volume itself changes.
    if (speakerVolume != m_nLastSpeakerVolume) {
        m_speakerSlider->setValue(speakerVolume);
        m_speakerSlider->update();
        m_nLastSpeakerVolume = speakerVolume;
    }
    if (micVolume != m_nLastMicVolume) {
        m_micSlider->setValue(micVolume);
        m_micSlider->update();
        m_nLastMicVolume = micVolume;
    }
}

void CDlgAudioPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The panel is filled with the skin's audio colour, with a one-pixel line down its right edge.
    painter.fillRect(rect(), ToColor(g_SkinInfo.crAudio));
    painter.setPen(ToColor(g_SkinInfo.crLine));
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

void CDlgAudioPanel::UpdateSkin()
{
    // Buttons reload their bitmaps and sliders are reskinned in reset mode, so the tip is left as
    // it was.
    for (CSkinButton* button : {m_speakerButton, m_micButton}) {
        button->LoadBitmaps();
        button->update();
    }
    for (CSkinSlider* slider : {m_micSlider, m_speakerSlider}) {
        SkinSlider(slider, true);
        slider->update();
    }
    update();
}
