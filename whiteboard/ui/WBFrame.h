#pragma once
// The whiteboard frame window, as far as this library builds it so far: a stand-in that
// holds the board (views, pages, objects, zoom) without canvases, applies the session's
// records every 10 ms on the UI thread, and turns local changes into records while it has
// the right to draw. The toolbar, tabs, canvases and transfer dialogs replace the stand-in
// parts later; its IWBFrame face and its record handling stay.
//
// UI thread, except OnLoginAccepted, which the command thread calls and which only posts.

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "whiteboard/CmdMgr.h"
#include "whiteboard/IWBFrame.h"
#include "whiteboard/IWBFrameLink.h"
#include "whiteboard/WBBoardModel.h"
#include "whiteboard/WBRecordDrain.h"
#include "whiteboard/WBRecords.h"
#include "whiteboard/ui/WBSkinImages.h"

class CWBFrame : public QWidget, public IWBFrame, public IWBFrameLink {
    Q_OBJECT
public:
    static constexpr int kRecordTimerMs = 10;

    explicit CWBFrame(QWidget* parent, qv::IClock* clock = nullptr);
    ~CWBFrame() override;

    void SetCmdMgr(CCmdMgr* cmd);
    void SetMeetingId(DWORD meetingId) { m_meetingId = meetingId; }
    // The frame's own release: stops the record timer and closes every view.
    void Release();

    // IWBFrame
    QWidget* GetHwnd() override { return this; }
    void GetWindowRect(WBRect* rect) override;
    void MoveWindow(const WBRect* rect) override;
    void ShowWindow(BOOL show) override { setVisible(show != 0); }
    void EnableDraw(BOOL enable) override;
    void OnHookKey(int vk) override;
    void SetPointerSync(BOOL on) override;

    // IWBFrameLink (command thread)
    void OnLoginAccepted() override;

    CWBBoardModel& Board() { return m_board; }
    bool DrawAllowed() const { return m_records.DrawRight(); }
    // True once a login answer was handled (views cleared, records applied from then on).
    bool RecordsFlowing() const { return m_drain.IsRunning(); }
    // Local actions on the active view; each applies here and sends its record while
    // drawing is allowed. NewWhiteboard returns the new view id (0 when refused).
    DWORD NewWhiteboard(const std::string& name, LONG pageWidth, LONG pageHeight, WORD pages);
    bool AddObject(WORD page, std::unique_ptr<CDrawObj> obj);
    bool MoveObjects(WORD page, LONG dx, LONG dy, const std::vector<LONG>& ids);
    bool DeleteObjects(WORD page, const std::vector<LONG>& ids);
    bool GoToPage(WORD page);
    bool SetZoom(WORD numerator, WORD denominator);
    // Applies every queued record block now (for the frame's timer and for tests).
    int DrainRecords();
    // The skin pictures, loaded at creation and again on a skin change.
    bool ReloadSkinImages() { return m_skin.Reload(); }
    const CWBSkinImages& SkinImages() const { return m_skin; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnLoginMessage();
    bool SendOp(const std::vector<BYTE>& op);

    qv::IClock& m_clock;
    CWBBoardModel m_board;
    CWBRecords m_records{m_board};
    CWBRecordDrain m_drain{m_records, m_clock};
    QTimer m_recordTimer;
    CCmdMgr* m_cmd = nullptr;
    DWORD m_meetingId = 0;
    DWORD m_viewCounter = 0;
    WBRect m_lastRect;
    CWBSkinImages m_skin;
};
