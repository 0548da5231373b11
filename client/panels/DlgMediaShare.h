#pragma once
// The media-share window (dialog 353), created hidden. The media-stream session comes
// with the streaming library: until then the login and opening a file fail, and
// receiving another member's share is recorded as the window's state.

#include "client/panels/PanelWindow.h"

class IRecordMediaSink;
class IMediaShareHost;
class IStreamNotify;

class CDlgMediaShare : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 353;
    explicit CDlgMediaShare(QWidget* parent);
    ~CDlgMediaShare() override;

    // The feature this panel belongs to (set right after creation).
    void SetHost(IMediaShareHost* host) { m_pHost = host; }
    IMediaShareHost* Host() const { return m_pHost; }
    BOOL LoginMediaServer(const char* address, WORD port, WORD userId, DWORD password, IStreamNotify* notify);
    BOOL LogoutMediaServer();
    BOOL OpenMediaFile() { return FALSE; }
    void CloseMedia() { m_bSending = false; }
    void StartRecvMedia(WORD userId, DWORD) { m_recvUser = userId; }
    void RestartRecvMedia(WORD userId, DWORD) { m_recvUser = userId; }
    void StopRecvMedia() { m_recvUser = 0; }
    bool IsSending() const { return m_bSending; }
    void SetFullScreen(BOOL) {}
    // A conference recording takes the stream that is open now; a share started later is
    // not recorded. No stream opens here before the streaming library does.
    void SetRecordSink(BOOL on, IRecordMediaSink* sink) { m_pRecordSink = on && m_bSending ? sink : nullptr; }

    WORD ReceivedUser() const { return m_recvUser; }
    bool IsLoggedIn() const { return m_bLoggedIn; }

private:
    IMediaShareHost* m_pHost = nullptr;
    bool m_bSending = false;
    bool m_bLoggedIn = false;
    WORD m_recvUser = 0;
    IRecordMediaSink* m_pRecordSink = nullptr;
};
