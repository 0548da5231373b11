#pragma once
// Conference recording and the video windows' recorders. A conference recording runs
// exactly while this controller holds a conference recorder: the media controls, the
// screen recorder and the media share write into it from their own threads and are
// detached before it is closed; the chat and the window's arrangement write into it on the
// UI thread. The recorder's size limit, reached on a producer's thread, comes back to the
// UI thread as a queued call that goes on in a new file.
//
// UI thread only, except PostSizeLimit.

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "client/panels/IChatRecord.h"
#include "client/panels/IConfRecorder.h"
#include "client/panels/IVideoRecorder.h"
#include "client/video/LayoutState.h"
#include "confmgr/ConfProtocol.h"

class CAudioStream;
class CConfRecorder;
class CDlgInfoBar;
class CMediaShareController;
class IConfMediaControl;
class IScreenRecorder;
class Qdlgbase;
class QWidget;

// What a recording takes from the window and the conference.
class IRecordHost {
public:
    // The room recorded; null outside a room.
    virtual const ST_CONFERENCE_INFO* RecordedRoom() const = 0;
    // Media control index (0 the main camera's, 1..3 further cameras); null where none.
    virtual IConfMediaControl* MediaControlAt(int index) const = 0;
    // The arrangement record (kLayoutRecordSize bytes).
    virtual void FillLayoutRecord(BYTE* out) const = 0;
    // The main display's area in screen coordinates for the screen recorder.
    virtual QRect RecordedScreenArea() const = 0;
    // The layout state takes the sizes the player scales by.
    virtual void PrepareRecordLayout() = 0;
    virtual Qdlgbase* VideoWindow(int index) const = 0;
    virtual CDlgInfoBar* InfoBar() const = 0;
    virtual void ShowPrompt(const std::string& text) = 0;

protected:
    ~IRecordHost() = default;
};

// Where the window's arrangement goes while a recording runs.
class ILayoutRecord {
public:
    // After every change of the arrangement: the layout record and the screen recorder's area.
    virtual void RecordArrangement() = 0;
    // A presenter's layout state as it was applied.
    virtual void RecordLayoutState(const ST_LAYOUT_STATE& state) = 0;

protected:
    ~ILayoutRecord() = default;
};

class CRecordController final : public IChatRecord, public ILayoutRecord {
public:
    // The desktop's screen recorder by default; tests hand in their own.
    using ScreenRecorderMaker = std::function<IScreenRecorder*()>;
    using ScreenRecorderEnder = std::function<void(IScreenRecorder*)>;

    // parent: the window the record folder's message box belongs to.
    CRecordController(IRecordHost& host, CMediaShareController& mediaShare, QWidget* parent);
    ~CRecordController();
    CRecordController(const CRecordController&) = delete;
    CRecordController& operator=(const CRecordController&) = delete;

    // Conference recording: one file holding every packet, the screen area, the layout and
    // the chat. 1 started; 0 when no file could be made (the folder's failure was shown).
    int StartRecordConf();
    // Always 1; the status display is off afterwards.
    int StopRecordConf();
    // The recording's path in the record folder, or empty (after telling the user) when
    // the folder cannot be made.
    std::string MakeRecordFilePath();
    bool IsRecordingConference() const { return m_pConfRecorder != nullptr; }
    // The recorder's size limit: from any thread; the UI thread stops the recording and
    // starts it again in a new file.
    void PostSizeLimit();
    // The room's record flag or the own user type changed: the conference recording stops
    // when recording is no longer allowed; every window recording stops.
    void OnRecordRightChanged(bool mayRecord);
    // The room's record flag as the chair set it, seen by a member who is chair or not:
    // the key of the notice that tells a member who is not chair why "Record the
    // conference" went off (the flag cleared), and that it is back once he was told so;
    // null when there is nothing to tell (the client's own flag when it came in alone).
    const char* RecordFlagNotice(bool flagSet, bool chair);
    // Once a second from the poll: a running recording gets the arrangement again.
    void OnPollTick();
    void SetScreenRecorderMaker(ScreenRecorderMaker make, ScreenRecorderEnder end);
    // Where the arrangement's records go (null: nowhere) and the screen recorder that
    // follows the main display's area (null: none); a recording attaches its own.
    void SetConfRecorder(IConfRecorder* recorder, IScreenRecorder* screen);

    // The video windows' recorders: one per window; the main camera's sound feeds them
    // while the media runs.
    static std::unique_ptr<IVideoRecorder> MakeWindowRecorder();
    static void AttachWindowSound(CAudioStream* audio);
    static void DetachWindowSound();

    // IChatRecord.
    void RecordChatParam(DWORD headerColour, DWORD textColour) override;
    void RecordChatText(DWORD part, const std::string& gbkText) override;
    // ILayoutRecord.
    void RecordArrangement() override;
    void RecordLayoutState(const ST_LAYOUT_STATE& state) override;

private:
    void WriteLayoutRecord();
    void StopWindowRecordings();

    IRecordHost& m_host;
    CMediaShareController& m_mediaShare;
    QWidget* m_parent;
    std::unique_ptr<CConfRecorder> m_pConfRecorder;
    IScreenRecorder* m_pScreenRecorder = nullptr;
    ScreenRecorderMaker m_makeScreenRecorder;
    ScreenRecorderEnder m_endScreenRecorder;
    IConfRecorder* m_pArrangement = nullptr;
    IScreenRecorder* m_pAreaRecorder = nullptr;
    std::uint32_t m_lastLayoutRecord = 0;
    bool m_toldForbidden = false;
    // Queued calls from other threads run in this object's context and go with it.
    QObject m_context;
};
