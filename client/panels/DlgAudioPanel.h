#pragma once
// The audio panel (dialog 165): microphone and speaker controls over the main media
// control's audio stream. The controls come with the audio work; the panel keeps the
// stream it is given and its polling timer's state.

#include "client/panels/PanelWindow.h"

class CDlgAudioPanel : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 165;
    explicit CDlgAudioPanel(QWidget* parent);
    void SetAudioStream(void* stream) { m_pStream = stream; }
    void* AudioStream() const { return m_pStream; }
    void KillTimer() { m_bPolling = false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void* m_pStream = nullptr;
    bool m_bPolling = true;
};
