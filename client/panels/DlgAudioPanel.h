#pragma once
// The audio panel (dialog 165) in the left column: the microphone's mute button, volume
// slider and capture meter, and the speaker's. It works on the main media control's
// audio stream and polls it every 100 ms, so volume and mute changed in the desktop's
// own mixer show here too. UI thread only; the lock serialises the panel's calls into
// the stream, which the engine's threads also use.

#include <memory>

#include "client/panels/IAudioParams.h"
#include "client/panels/PanelWindow.h"
#include "common/ReleasePtr.h"
#include "platform/Sync.h"

class CAudioStream;
class CLevelMeter;
class CSkinButton;
class CSkinSlider;
class CTimerSet;

class CDlgAudioPanel : public CPanelWindow, public CReleasePtr {
    Q_OBJECT
public:
    static constexpr int kDialogId = 165;
    static constexpr int kPollTimer = 1000;
    static constexpr int kPollMs = 100;
    // Control ids of the dialog.
    static constexpr int kMicSlider = 1001;
    static constexpr int kMicMeter = 1002;
    static constexpr int kSpeakerSlider = 1003;
    static constexpr int kSpeakerMeter = 1004;
    static constexpr int kMicButton = 1005;
    static constexpr int kSpeakerButton = 1006;

    explicit CDlgAudioPanel(QWidget* parent);
    ~CDlgAudioPanel() override;

    // The main frame's media start-up gives the stream, its release clears it (null).
    void SetAudioStream(CAudioStream* stream);
    // The same over any source of the audio values (not owned).
    void SetAudioParams(IAudioParams* params);
    bool HasAudioStream() const { return m_pParams != nullptr; }
    // Stops the poll for good and forgets the stream.
    void StopPolling();
    bool IsPolling() const;
    void UpdateSkin() override;

    CSkinButton* MicButton() const { return m_micButton; }
    CSkinButton* SpeakerButton() const { return m_speakerButton; }
    CSkinSlider* MicSlider() const { return m_micSlider; }
    CSkinSlider* SpeakerSlider() const { return m_speakerSlider; }
    CLevelMeter* MicMeter() const { return m_micMeter; }
    CLevelMeter* SpeakerMeter() const { return m_speakerMeter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer(int id);
    void OnMuteButton(CSkinButton* button, BOOL& muted, DWORD param);
    // Under the lock, with a stream: the stream's mute shown on the button.
    void FollowMute(CSkinButton* button, BOOL& muted, DWORD param);
    void OnSliderReleased(CSkinSlider* slider, DWORD param);
    static void SkinSlider(CSkinSlider* slider, bool reset);

    CSkinButton* m_micButton;
    CSkinButton* m_speakerButton;
    CLevelMeter* m_speakerMeter;
    CLevelMeter* m_micMeter;
    CSkinSlider* m_speakerSlider;
    CSkinSlider* m_micSlider;
    qv::CCriticalSection m_lock;
    IAudioParams* m_pParams = nullptr;
    std::unique_ptr<IAudioParams> m_streamParams;  // over the stream SetAudioStream gave
    int m_nLastMicVolume = 0;
    int m_nLastSpeakerVolume = 0;
    BOOL m_bMicMuted = 0;
    BOOL m_bSpeakerMuted = 0;
    CTimerSet* m_timers;
};
