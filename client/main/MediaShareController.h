#pragma once
// The media share: this client's own share announced to the room (TD_MEDIA_SHARE and the
// room's private record), another member's share received, and the media-stream session's
// reports. The panel (CDlgMediaShare) plays and receives; this controller holds the share's
// state once. The session's reports arrive on its threads and are queued to the UI thread
// as typed calls; everything else runs on the UI thread.

#include <QObject>
#include <QPointer>

#include "client/main/IShareHost.h"
#include "client/panels/IMediaShareHost.h"
#include "client/room/MediaShareRelay.h"
#include "streaming/QVStream.h"

class CDlgMediaShare;
class CRoom;
class IConfCommand;

class CMediaShareController final : public IMediaShareHost, public IStreamNotify, private IMediaShareRelayReceiver {
public:
    // Registers TD_MEDIA_SHARE on the room's table.
    CMediaShareController(IShareHost& host, IConfCommand& command, CRoom& room);
    ~CMediaShareController();
    CMediaShareController(const CMediaShareController&) = delete;
    CMediaShareController& operator=(const CMediaShareController&) = delete;

    void AttachPanel(CDlgMediaShare* panel);
    // The media-stream session: logged in after the room's other servers, out at release.
    void Login();
    void Logout();
    // A presenter change: another member's share is no longer received.
    void StopReceiving();
    // The room's media-share record changed (arrived 0) or a member came: a newcomer who
    // is logged in and receives nothing follows the record once it names the presenter.
    void FollowRoomRecord(WORD arrived = 0);
    // A conference recording takes the stream open now (null: detached).
    void SetRecordSink(BOOL on, IRecordMediaSink* sink);
    bool IsSharing() const { return m_state != 0; }

    // IMediaShareHost.
    BOOL StartMediaShare() override;
    void StopMediaShare() override;
    int MediaShareState() const override { return m_state; }
    bool IsPresenter() const override;
    void ToggleFullScreen() override { m_host.ToggleShareFullScreen(); }
    // IStreamNotify (the session's threads).
    void OnNetEvent(int event, int value) override;

private:
    void OnMediaShare(const ShareAnnouncement& announcement) override;
    void OnStreamEvent(int event);

    IShareHost& m_host;
    IConfCommand& m_command;
    CRoom& m_room;
    CMediaShareRelay m_relay;
    QPointer<CDlgMediaShare> m_panel;
    BYTE m_state = 0;
    bool m_loggedIn = false;        // into the media-stream server, since its first report
    ShareAnnouncement m_announced;  // a share announced before the session could receive it
    QObject m_context;
};
