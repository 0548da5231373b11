#pragma once
// What the main camera's and the extra cameras' media-control objects share: the
// session with the audio/video server, the data link, the login answer, and the
// data link's callbacks. The two classes differ in the messages they handle and in what
// they tell the client.

#include <atomic>
#include <string>

#include "media/control/IConfMediaControl.h"
#include "media/control/IConfMediaNotify.h"
#include "media/link/IMediaStreamSink.h"
#include "media/link/StreamControl.h"
#include "media/packets/MediaSender.h"
#include "media/session/MdMessage.h"
#include "media/session/MediaSession.h"

// Timing and ports of one object; tests shorten the real waits and drive the clock.
struct ST_MEDIA_CONTROL_OPTIONS {
    ST_MD_SESSION_OPTIONS session;
    ST_STREAM_OPTIONS stream;
};

class CMediaControlBase : public IConfMediaControl,
                          public IMediaStreamSink,
                          public IMediaSender,
                          protected IMdSessionHandler {
public:
    ~CMediaControlBase() override;

    // Before LoginMediaServer.
    void SetOptions(const ST_MEDIA_CONTROL_OPTIONS& options);

    void SetNotify(IConfMediaNotify* pNotify) override { m_pNotify = pNotify; }
    BOOL LoginMediaServer(WORD wLocalMediaID, const char* szMediaServerIP, WORD wMediaServerPort,
                          DWORD dwMediaPassword) override;
    BOOL LogoutMediaServer() override;
    BOOL SetTcpRelay(BOOL bRelay) override;
    void CloseSocket() override;
    BOOL IsReady() override { return TRUE; }

    // IMediaStreamSink
    BOOL Send(const BYTE* pData, int nLength) override;
    void OnLinkResult(BOOL bUdp) override;

    // IMediaSender
    BOOL SendPacket(const BYTE* pPacket, int nLength) override;

    WORD LocalMediaID() const { return m_session.LocalMediaID(); }
    CStreamControl& StreamControl() { return m_streamControl; }
    const CMediaSession& Session() const { return m_session; }

protected:
    CMediaControlBase(bool bFull, const char* szClass);

    // A server message other than the login answer and the video send answers; false
    // when this class does not handle its id.
    virtual bool HandleMessage(const ST_MD_MESSAGE& msg) = 0;
    // Whether this class reads messages of this id at all.
    virtual bool HandlesId(WORD wCmdID) const = 0;
    // The session logged in again after a reconnect.
    virtual void OnRelogin() {}
    // Ends both threads; derived destructors call it while their members still live.
    void Shutdown();
    // Whether the caller runs on the session or the data-link thread (inside a
    // notification): szCall, which would wait for that thread, is then refused and logged.
    bool OnOwnThread(const char* szCall) const;

    BOOL SendMessage(const CMdMessage::Bytes& message);
    IConfMediaNotify* Notify() const { return m_pNotify; }
    bool IsStopping() const { return m_session.IsStopping(); }
    const char* ClassName() const { return m_strClass.c_str(); }

    CMediaSession m_session;
    CStreamControl m_streamControl;

private:
    // IMdSessionHandler
    void ProcessRecvData(const BYTE* pData, int nLength) override;
    void OnSessionDown() override;
    void OnLoginAnswer(const ST_MD_MESSAGE& msg);

    const bool m_bFull;
    const std::string m_strClass;
    std::atomic<IConfMediaNotify*> m_pNotify{nullptr};
    std::atomic<bool> m_bFirstLogin{false};
};
