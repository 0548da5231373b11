#pragma once
// The client's main window (dialog 105): hosts the panels, the seventeen video windows,
// the whiteboard and document list, and routes posted window messages. QMainFrame
// derives from it and fills in the conference hooks.

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "client/panels/ConfEvent.h"
#include "client/main/RecordController.h"
#include "client/main/RoomViewController.h"
#include "client/main/VideoWindowController.h"
#include "client/panels/ICommandTarget.h"
#include "client/video/LayoutSync.h"
#include "client/video/VideoLayout.h"
#include "common/ui/WindowPlace.h"
#include "platform/WinTypes.h"

class CDlgAudioPanel;
class CDlgChat;
class CDlgControlPanel;
class CDlgDevice;
class CDlgFileList;
class CDlgFileTransfer;
class CDlgFullScreenBar;
class CFullScreenBarHost;
class CLayoutPopupHost;
class CDlgInfoBar;
class CDlgLayoutPopup;
class CDlgMediaShare;
class CDlgPromptPopup;
class CPromptPopupHolder;
class CDlgRemoteControl;
class CDlgRoomTransfer;
class CDlgScreenShare;
class CDlgSecondScreen;
class CDlgUserList;
class CDlgUserOnlinePopup;
class CDlgWhiteBoard;
class CTabButton;
class IFileListNotify;
class IWBNotify;
class IConfMediaControl;
class IVideoView;
class Qdlgbase;
class QSystemTrayIcon;
class QTimer;

// Messages other windows of the client post to the main window.
constexpr UINT WM_VIDEO_FULLSCREEN = 0x9409;   // 37897, wParam media id, lParam on
constexpr UINT WM_FULLSCREEN_LAYOUT = 0x8409;  // 33801, lParam on
// Mouse messages in the tray callback's lParam.
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;

class QDlgMain : public QDialog,
                 public ICommandTarget,
                 private ILayoutSyncView,
                 protected IRecordHost,
                 protected IRoomViewHost,
                 protected IVideoAreaHost {
    Q_OBJECT
public:
    static constexpr int kDialogId = 105;
    static constexpr int kVideoWindows = 17;
    static constexpr UINT kPollTimer = 100;
    static constexpr UINT kInitExTimer = 1023;
    static constexpr UINT kScreenShareRelayoutTimer = 9899;
    static constexpr UINT kOutputTimer = 10000;
    static constexpr int kUserListTab = 1096;
    static constexpr int kFileListTab = 1097;
    static constexpr int kTrayIconId = 128;
    // The window's frame size limits.
    static constexpr int kMinFrameWidth = 920, kMinFrameHeight = 690;
    static constexpr int kMaxFrameWidth = 1680, kMaxFrameHeight = 1050;

    explicit QDlgMain(QWidget* parent = nullptr);
    ~QDlgMain() override;

    // Builds the panels and video windows, calls OnPanelsCreated (the main frame's Init)
    // and starts timer 1023; runs once.
    bool OnInitDialog();
    // Initialises and runs the window modally until it closes.
    int DoModal();
    // Initialises and shows the window without a modal loop (tests, the offscreen run).
    bool Create();
    bool IsInitialised() const { return m_bInitialised; }
    bool IsClosed() const { return m_bClosed; }

    // Whether the member list shows the camera as broadcast (false without a list); the
    // layout sync asks it too.
    bool IsVideoBroadcast(WORD mediaId) override;
    virtual void SendLayoutState() {}
    virtual void DoOnTime() {}
    virtual void InitEx() {}
    virtual void Release() {}
    virtual BOOL HasManageRight() const { return FALSE; }
    // Set when the program itself closes the window (lost link, removal, room switch):
    // closing then asks nothing.
    virtual bool CloseWithoutAsking() const { return false; }
    // Called by OnInitDialog once every panel and video window exists.
    virtual void OnPanelsCreated() {}

    // Commands of the menus, panels, pop-ups and video windows (DlgMainCommands.cpp): the
    // window's own ones here; the main frame carries out the conference ones and hands the
    // rest down.
    void OnCommand(UINT id, UINT code) override;
    // Language switch by name ("English", "Simplified Chinese", ...): nothing when it is
    // the current one or no language file carries it; otherwise stored and every window's
    // texts reloaded at once.
    void SwitchLanguage(const std::string& name);
    void RelocalizePanels();
    // Skin switch by index 1..17: nothing when it is the current one; otherwise stored in
    // the configuration and every window repainted with it.
    void SwitchSkin(int index);
    void ApplySkin();
    // Opens a folder in the desktop's file manager; a test may put another opener in place.
    using FolderOpener = std::function<bool(const std::string& folder)>;
    static void SetFolderOpener(FolderOpener opener);
    static bool OpenFolder(const std::string& folder);
    // The About command: the program that owns this window shows its box.
    void SetAboutHandler(std::function<void()> handler) { m_onAbout = std::move(handler); }

    // Timers by id, on the UI thread: 100 polls, 1023 runs InitEx once.
    void SetTimer(UINT id, int milliseconds);
    void KillTimer(UINT id);
    bool IsTimerRunning(UINT id) const;

    // Video windows: the window already showing the camera, else the first empty one
    // takes it; null when none is free.
    Qdlgbase* AssignVideoWindow(WORD mediaId, DWORD receiveTag);
    void ReleaseVideoWindow(WORD mediaId);
    Qdlgbase* FindVideoWindow(WORD mediaId) const;
    Qdlgbase* VideoWindow(int index) const override;
    void SetVideoView(WORD mediaId, const std::string& caption, IVideoView* view, IConfMediaControl* control);
    // Applies a presenter's 56-byte layout state; refused states change nothing.
    void ApplyLayoutState(const BYTE* data, int length) override;
    void SetWhiteboardWnd(QWidget* window) { m_pWhiteboardWnd = window; }
    void SetDocListWnd(QWidget* window)
    {
        m_pDocListWnd = window;
        m_layoutSync.State().bPanelFlags |= kPanelDocumentList;
    }

    // The video area: the current layout re-applied; a layout chosen (a layout command);
    // after every change of the arrangement (a presenter sends it).
    void RecalcLayout(BOOL repaint);
    void SetLayout(int layoutId);
    void OnLayoutChanged();
    // The arrangement record of a conference recording: the layout state, then the
    // seventeen windows' captions (kLayoutRecordSize bytes).
    void FillLayoutRecord(BYTE* out) const override;
    // At the start of a recording: the layout state takes the work area's height and the
    // video area's size, so the player can scale what it replays.
    void PrepareRecordLayout() override;
    // The main display's area in screen coordinates for the screen recorder: empty at the
    // client origin while a video window or the media share is the main display.
    QRect RecordedScreenArea() const override;
    // Back to the video main display in the five-window layout with the chat shown.
    void ResetMainDisplay();
    // Timer 9899: a screen share this client sends is laid out again.
    void RelayoutScreenShare();
    // The screen-share window's capture frame: hidden entirely (TRUE) or restored with the
    // frame undone (FALSE), on presenter changes.
    void HideScreenFrame(BOOL hide) override;
    // Commands 32872 and 32915 (presenter only): cameras that are not broadcast are sent
    // as empty slots, or no longer.
    void ToggleClearAbsent();
    bool IsClearAbsent() const { return m_layoutSync.IsClearAbsent(); }
    void InvalidateSplitter();
    // The second monitor: its mode (0 none), whether one is known, and the output commands
    // 32875, 32879 (video), 32876 (whiteboard), 32877 (screen share), 32878 (media share).
    int GetOutputMode() const;
    bool HasSecondMonitor() const;
    void OnOutputCommand(UINT id);
    const LayoutGeometry& Geometry() const { return m_geometry; }
    const ST_LAYOUT_STATE& LayoutState() const override { return m_layoutSync.State(); }
    CLayoutSync& LayoutSync() { return m_layoutSync; }
    // Exchanges two windows' places and slots (drag and drop, a presenter's state).
    void SwapVideoWindows(Qdlgbase* a, Qdlgbase* b);
    Qdlgbase* VideoWindowFromPoint(const QPoint& global) const;
    void BeginVideoDrag(Qdlgbase* source) override;
    void EndVideoDrag(const QPoint& global);
    bool IsVideoDragging() const { return !m_pDragSource.isNull(); }
    QWidget* MainDisplayWindow() const { return m_pMainDisplayWnd; }
    // The split bar between the main display and the chat.
    void MoveSplitter(int dy);
    void ApplySplitPosition() override;
    void SaveSplitPosition();
    void ToggleChat();
    void SetChatHidden(BOOL hide);
    void InvalidateEmptyWindows();
    void CloseWindows();
    // The whiteboard host and the document list of room confId, created once with their
    // sinks; ended by DestroySharePanels (whiteboard first).
    void CreateSharePanels(IWBNotify* whiteboardSink, IFileListNotify* documentSink, DWORD confId);
    void DestroySharePanels();

    // The hooks' messages: key downs (wParam 2, lParam virtual key) and mouse moves
    // (lParam the screen position, y in the high word).
    void OnKeyHook(WPARAM wParam, LPARAM lParam);
    void OnMouseHook(WPARAM wParam, LPARAM lParam);
    // The side tabs: 1096 members, 1097 documents.
    void OnTabCommand(int id);
    int CurrentTab() const { return m_nCurrentTab; }
    CTabButton* TabButton(int id) const;
    // The notification-area icon; without a system tray the icon is only remembered.
    void AddTrayIcon(int iconId);
    void RemoveTrayIcon(int iconId);
    bool HasTrayIcon() const { return m_bTrayIcon; }
    void OnTrayNotify(LPARAM mouseMessage);
    void ToggleThickFrame();
    static bool IsThickFrame();
    // Grows the window so its client area covers the screen, or back to the work area.
    void SetWindowFullScreen(QWidget* window, BOOL on);
    void ShowVideoFullScreen(WORD mediaId, BOOL on);
    // The full-screen layout switch: window, flag, margins, then the bar.
    void ToggleFullScreenLayout();
    static bool IsFullScreenLayout();
    // The bar and the stacking of the full-screen layout, and the whiteboard's share of it.
    void ShowFullScreenBar(BOOL on);
    // The whiteboard's full-screen request (WM_WB_FULLSCREEN).
    void OnWhiteboardFullScreen();
    // Puts the saved layout back when the whiteboard had the full screen, then takes on.
    void SetWhiteboardFullScreen(BOOL on);
    BOOL IsWhiteboardFullScreen() const { return m_bWBFullScreen; }
    // Leaves full-screen video and then the full-screen layout, where they are on.
    void LeaveFullScreen() override;
    // Full-screen video ends, where it is on (its member left).
    void EndFullScreenVideo() override;
    // Shows a window of its own centred on the main window.
    void ShowCentred(QWidget* window);
    BOOL IsFullScreenVideo() const { return m_bFullScreenVideo; }
    const QRect& SavedRect() const { return m_savedRect; }

    int LayoutId() const { return m_layoutSync.State().bLayoutId; }
    int MainDisplay() const override { return m_layoutSync.State().bMainDisplay; }
    void SetMainDisplay(int display) override;
    bool IsChatHidden() const { return m_layoutSync.State().bChatHidden == 1; }

    CDlgChat* Chat() const;
    CDlgUserList* UserList() const override;
    CDlgInfoBar* InfoBar() const override;
    CDlgControlPanel* ControlPanel() const override;
    CDlgPromptPopup* PromptPopup() const;
    CDlgUserOnlinePopup* OnlinePopup() const override;
    CDlgFileTransfer* FileTransfer() const;
    CDlgScreenShare* ScreenShare() const;
    CDlgMediaShare* MediaShare() const;
    CDlgDevice* Device() const;
    // A screen broadcast or a media share runs (sent or shown here).
    virtual bool IsScreenBroadcasting() const { return false; }
    virtual bool IsMediaSharing() const { return false; }
    CDlgRemoteControl* RemoteControl() const;
    CDlgRoomTransfer* RoomTransfer() const;
    CDlgSecondScreen* SecondScreen() const;
    CDlgFullScreenBar* FullScreenBar() const;
    CDlgLayoutPopup* LayoutPopup() const;
    CDlgFileList* FileList() const override;
    CDlgWhiteBoard* WhiteBoard() const override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // WM_CLOSE and the window's own close: asks unless CloseWithoutAsking, then releases
    // and ends the window.
    void OnClose();
    // The end of the window: pop-ups closed, the main frame released.
    void OnDestroy();
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The main frame's part of the synchronisation: relay the state, ask for a camera.
    virtual void RelayLayoutState(const ST_LAYOUT_STATE&) {}
    void RequestVideo(WORD, bool) override {}
    virtual BOOL IsLayoutPresenter() const { return FALSE; }
    virtual BOOL IsOwnPresenter() { return FALSE; }
    void ShowPrompt(const std::string& text) override;

    // Panels and windows, owned by this dialog (their Qt parent) and ended only here;
    // null where not created or already ended.
    QPointer<CDlgControlPanel> m_pDlgControl;
    QPointer<CDlgScreenShare> m_pDlgScreenShare;
    QPointer<CDlgRemoteControl> m_pDlgRemoteControl;
    QPointer<CDlgInfoBar> m_pDlgInfoBar;
    QPointer<CDlgAudioPanel> m_pDlgAudio;
    QPointer<CDlgFileList> m_pDlgFileList;
    QPointer<CDlgWhiteBoard> m_pDlgWhiteBoard;
    QPointer<CDlgChat> m_pDlgChat;
    QPointer<CDlgUserList> m_pDlgUserList;
    QPointer<CDlgDevice> m_pDlgDevice;
    QPointer<Qdlgbase> m_pVideoWnd[kVideoWindows];
    QPointer<QWidget> m_pWhiteboardWnd;
    QPointer<QWidget> m_pDocListWnd;
    QPointer<CDlgMediaShare> m_pDlgMediaShare;
    QPointer<CDlgFileTransfer> m_pDlgFileTransfer;
    QPointer<CDlgRoomTransfer> m_pDlgRoomTransfer;
    std::function<void()> m_onAbout;
    QPointer<CDlgUserOnlinePopup> m_pOnlinePopup;
    std::unique_ptr<CPromptPopupHolder> m_pPromptHolder;
    std::unique_ptr<CFullScreenBarHost> m_pFullScreenBarHost;  // outlives the bar
    std::unique_ptr<CLayoutPopupHost> m_pLayoutPopupHost;      // outlives the chooser
    QPointer<CDlgSecondScreen> m_pDlgSecondScreen;
    QPointer<CDlgFullScreenBar> m_pFullScreenBar;
    QPointer<CDlgLayoutPopup> m_pLayoutPopup;
    QPointer<CTabButton> m_pTabUserList;
    QPointer<CTabButton> m_pTabFileList;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    bool m_bTrayIcon = false;
    int m_nCurrentTab = 1;
    BOOL m_bFullScreenVideo = FALSE;
    QRect m_savedRect;
    BOOL m_bClosing = FALSE;
    BOOL m_bWBFullScreen = FALSE;
    BOOL m_bLayoutSaved = FALSE;
    int m_nSavedLayoutId = 0;

    WORD m_wTopMargin = 81;
    WORD m_wStatusHeight = 26;
    WORD m_wAudioHeight = 42;
    WORD m_wLeftWidth = 205;
    WORD m_wChatHeight = 210;
    CLayoutSync m_layoutSync{*this};
    LayoutGeometry m_geometry;
    QPointer<QWidget> m_pMainDisplayWnd;
    QPointer<Qdlgbase> m_pDragSource;
    // Where the arrangement goes while a recording runs (set by the main frame).
    ILayoutRecord* m_pLayoutRecord = nullptr;
    bool m_bSplitDragging = false;
    int m_nSplitStartY = 0, m_nSplitY = 0;
    BOOL m_bHasRelease = FALSE;
    BOOL m_bInitialised = FALSE;
    bool m_bClosed = false;

private:
    // ILayoutSyncView.
    void SendLayout(const ST_LAYOUT_STATE& state) override { RelayLayoutState(state); }
    WORD WindowMember(int slot) override;
    void SwapVideoWindows(int slotA, int slotB) override;
    void ApplyFullScreenState(const ST_LAYOUT_STATE& state) override;
    void RelayoutMainDisplay(bool chatHidden) override;
    void SwitchFullScreenVideo(WORD mediaId, bool on) override;
    void RecordLayoutState(const ST_LAYOUT_STATE& state) override;
    // Moves the panels and windows into the geometry; true when video window 0 is the
    // main display.
    void PlaceWindows(const LayoutGeometry& g);
    bool PlaceMainDisplay(const LayoutRect& rect);
    // The screen share as main display: its capture area, and the capture frame for the
    // presenter or the window for everybody else.
    void PlaceScreenShare(const LayoutRect& rect);
    // After the split bar moved the screen share: the capture area follows.
    void FollowScreenShareArea();
    void PlaceSidePanel(const LayoutRect& side);
    QRect SplitStrip() const;
    void OnTimerFired(UINT id);
    // The frame, title bar included, at the work area's top-left corner and no larger
    // than the work area (nor than the size limits).
    void FitToWorkArea();
    // Fits again once, when the window system has given the window its frame.
    void RefitOnceDecorated();
    FrameMargins m_fittedMargins;
    std::map<UINT, QTimer*> m_timers;
    bool m_bInitDone = false;
};
