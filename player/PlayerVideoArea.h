#pragma once
// The video area (dialog 129): seventeen video cells, the screen and stream hosts, the
// chat-record panel and a recordings panel in the left strip, placed by the recorded
// layout; it owns the play objects and routes every record of a recording to them.
//
// Threads: DispatchRecord runs on the recording reader's thread; it only feeds the play
// objects (safe from any thread), queues layout states into m_queue and queues chat lines
// to the UI thread. Everything else runs on the UI thread. The play objects are made and
// freed only while the reader delivers nothing (before Play, after Pause has returned).

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "player/IStreamPlayback.h"
#include "player/LayoutGeometry.h"
#include "player/RecordedLayoutState.h"
#include "whiteboard/BufferQueue.h"

class CChatRecordPanel;
class CRecordListPanel;
class CScreenPlayDlg;
class CStreamPlayDlg;
class CVideoCellDlg;
class IMediaPlayControl;
class IScreenPlay;

class CPlayerVideoArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 129;
    static constexpr int kCells = 17;
    static constexpr int kStateBuffers = 1000, kStateBufferSize = 1000;
    static constexpr int kChatLimit = 1024;
    static constexpr int kDrainMs = 20;
    static constexpr COLORREF kScreenBackground = 0x00DFB3A2;

    // Makes and frees the media play control (the media engine's exports by default).
    struct PlayControlMaker {
        IMediaPlayControl* (*create)();
        void (*destroy)(IMediaPlayControl*);
    };
    static void SetPlayControlMaker(const PlayControlMaker& maker);

    explicit CPlayerVideoArea(QWidget* parent);
    ~CPlayerVideoArea() override;

    // Where the recordings panel of the strip takes its folder and sends its choice.
    CRecordListPanel* RecordList() const { return m_recordList; }

    void CreatePlayObjects(int device);
    void DestroyPlayObjects();
    // Reader's thread.
    int DispatchRecord(WORD type, WORD id, const void* data, WORD length);
    // Makes a waiting state record give up (the reader is about to be paused).
    void StopQueue();
    void ResumeQueue();
    void DrainStateQueue();
    void ApplyStateRecord(const void* data, WORD length);
    void ApplyLayoutState(const LayoutState& s);
    void SetLayoutMode(BYTE mode);
    void ShowOverlays(bool show);
    void ClearChat();

    void SetMuted(bool muted) { m_muted = muted; }
    bool IsMuted() const { return m_muted; }
    void SetStateFormat(int format) { m_states.SetFormat(format); }
    int StateFormat() const { return m_states.Format(); }

    IMediaPlayControl* PlayControl() const { return m_playControl; }
    IScreenPlay* ScreenPlay() const { return m_screenPlay; }
    CVideoCellDlg* Cell(int k) const { return m_cells[static_cast<std::size_t>(k)]; }
    CScreenPlayDlg* ScreenHost() const { return m_screenHost; }
    CStreamPlayDlg* StreamHost() const { return m_streamHost; }
    CChatRecordPanel* ChatPanel() const { return m_chat; }
    const LayoutState& Current() const { return m_current; }
    const CLayoutGeometry& Geometry() const { return m_geo; }

signals:
    void FullScreenRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CLayoutGeometry::Input MakeInput() const;
    void PlaceWindows();
    void ReassignCells();
    void MoveMember(int k, WORD oldId, WORD newId);
    void SwapCells(int i, int j);
    void AttachMember(WORD m);
    void ReleaseMember(WORD m);
    int FindCell(WORD m) const;
    void ApplySplit();
    void ZoomMember(WORD m);
    void OnChatPart(int generation, BYTE part, COLORREF color, const std::string& text);

    std::array<CVideoCellDlg*, kCells> m_cells{};
    CScreenPlayDlg* m_screenHost;
    CStreamPlayDlg* m_streamHost;
    CChatRecordPanel* m_chat;
    CRecordListPanel* m_recordList;
    QTimer m_drainTimer;

    IMediaPlayControl* m_playControl = nullptr;
    IScreenPlay* m_screenPlay = nullptr;
    std::unique_ptr<IStreamPlayback> m_stream;
    std::atomic<bool> m_muted{false};
    CBufferQueue m_queue{kStateBuffers, kStateBufferSize};
    char m_chatText[kChatLimit] = {};  // reader's thread: the last chat body
    std::atomic<int> m_chatGeneration{0};

    CRecordedLayoutState m_states;  // UI thread
    LayoutState m_current{};
    LayoutState m_pending{};
    CLayoutGeometry m_geo;
    int m_chatPlacement = 0;
    bool m_repaint = false;
    bool m_initialised = false;
};
