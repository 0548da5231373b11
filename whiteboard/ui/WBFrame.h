#pragma once
// The whiteboard frame window: the toolbar with its tool palette, colour button and zoom
// and page combos, the strip of page tabs (one per open view, at most three), the view
// area, and the drawing settings every view shares. It turns commands into settings, view
// operations and whiteboard records, applies the session's records as they arrive after
// a login, enforces the right to draw and implements IWBFrame for the client.
//
// Views are the canvases of the view manager; a tab's key is its view id. The record
// writers send only while drawing is allowed.
//
// UI thread, except OnLoginAccepted and OnRecordsQueued, which the command thread calls and
// which only post.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ui/WindowCommand.h"
#include "platform/Clock.h"
#include "whiteboard/CmdMgr.h"
#include "whiteboard/IQuvlDataCtr.h"
#include "whiteboard/IWBFrame.h"
#include "whiteboard/IDocConvertSink.h"
#include "whiteboard/IWBFrameLink.h"
#include "whiteboard/IWBTransferFrame.h"
#include "whiteboard/WBDrawSettings.h"
#include "whiteboard/WBRecordDrain.h"
#include "whiteboard/WBRecords.h"
#include "whiteboard/WBOpenView.h"
#include "whiteboard/ui/ToolPalette.h"
#include "whiteboard/ui/WBSkinImages.h"

class CColorButton;
class CDlgConvertProgress;
class CDocConverter;
class CFileTrsMgr;
class CTransferDialogs;
class CSkinComboBox;
class CWBTabBar;
class CWBToolBar;
class CWBView;
class CWBViewManView;
class QMenu;

// Command ids of the frame.
namespace WBCmd {
constexpr int kNew = 32771, kOpen = 32808, kSave = 32811;
constexpr int kDeleteRect = 32775, kSelect = 32779, kPaletteTool = 32810;
constexpr int kColor = 32782, kFont = 32784, kProperties = 32809;
constexpr int kZoomCombo = 32805, kPrevPage = 32790, kPageCombo = 32791, kNextPage = 32792;
constexpr int kFullScreen = 32814, kClose = 32815;
constexpr int kApplyZoom = 5800, kPenDefaults = 5801;
constexpr int kZoomFirst = 5825, kZoomLast = 6200;
constexpr int kLineStyleFirst = 5782, kLineStyleLast = 5786;
constexpr int kFillFirst = 5787, kFillLast = 5793;
}  // namespace WBCmd

// The frame takes WM_COMMAND, the colour button's WM_COLORBUTTON_CHANGE and the progress
// dialog's cancel message, and sends WM_WB_FULLSCREEN; the command thread and the
// converter thread reach it through queued calls.
constexpr int kWBConvertTimer = 1001;  // watches the converter's shared value
constexpr int kWBConvertTimerMs = 100;

class CWBFrame : public QWidget,
                 public IWBFrame,
                 public IWBFrameLink,
                 public IWBTransferFrame,
                 private IWBRecordTarget,
                 private IDocConvertSink {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 3;
    // Item heights of the owner-drawn property menu: its submenus' items, and its own.
    static constexpr int kPropertyItemHeight = 22;
    static constexpr int kPropertyTopItemHeight = 22;
    static constexpr int kPaneId = 0xE900;
    // The zoom combo's least width.
    static constexpr int kZoomComboWidth = 78;
    // The palette's cells, in order.
    static constexpr int kPaletteCells[13] = {32793, 32780, 32794, 32795, 32797, 32800, 32801,
                                              32798, 32799, 32802, 32806, 32804, 32807};
    // Asks the user to close the current view; true for OK.
    using ConfirmClose = std::function<bool()>;
    // Asks for a file to open (save false) or save (save true), starting at name; empty when cancelled.
    using FileChooser = std::function<std::string(bool save, const std::string& name)>;
    // Shows a message under the whiteboard's title.
    using Message = std::function<void(const std::string& text)>;

    explicit CWBFrame(QWidget* parent, qv::IClock* clock = nullptr);
    ~CWBFrame() override;

    void SetCmdMgr(CCmdMgr* cmd);
    // Where records go without a session (tests); SetCmdMgr sets the session's.
    void SetRecordSender(IWBDataSender* sender) { m_records.SetSender(sender); }
    void SetMeetingId(DWORD meetingId) { m_meetingId = meetingId; }
    // The page-file service that moves the boards' page pictures; the frame gives it the
    // transfer windows. nullptr lets go.
    void SetFileTrsMgr(CFileTrsMgr* files);
    CFileTrsMgr* FileTrsMgr() const { return m_files; }
    CDocConverter* Converter() const { return m_converter.get(); }
    CDlgConvertProgress* ConvertProgress() const { return m_progress; }
    bool ConvertTimerRunning() const { return m_convertTimer.isActive(); }
    // The frame's own release: stops applying records, closes every view, removes the tabs
    // and empties the temporary folder.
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
    // Posts one drain to the UI thread unless one is already on its way.
    void OnRecordsQueued() override;

    // The close prompt; 1 when the current view was closed, 0 when cancelled.
    int CloseWhiteBoard() override;
    // Opens a whiteboard file or a picture as a new view and announces it; 1 on success.
    // A damaged whiteboard file opens with the pages that could be read, and says so.
    // Any other document is converted first and opened when its pages exist (1 when the
    // conversion started).
    int OpenLocalFile(const char* path, const BYTE* folderKey, int wbCopy) override;
    void UploadToFolder(const char* path, const BYTE* folderKey, int wbCopy) override;
    // A document of the shared folder: shown at once and announced, its pages downloaded.
    int OpenServerFile(const ST_WB_SERVER_FILE* file) override;
    // Saves the active view as a whiteboard file; false without a view or on failure.
    bool SaveActiveView(const std::string& path);

    // What the page-file service and the document converter meet the frame at.
    // A view's page pictures are on the file server: the open-view record goes out now
    // (while drawing is allowed) with the key, password and file-server list, then the
    // select record.
    void AnnounceUploadedView(DWORD viewId, const BYTE* key, DWORD password, BYTE copyFlag,
                              const char* serverList) override;
    void SetViewUpload(DWORD viewId, CFileSendJob* job) override;
    void SetViewDownload(DWORD viewId, CFileRecJob* job) override;
    void SetViewPagesMissing(DWORD viewId, MissingReason reason) override;
    // A conversion ended with page pictures: a new board of them, shown and announced
    // (its pictures go up through the page-file service first); 0 when none was made.
    DWORD OpenConvertedPages(const std::string& title, const std::vector<std::string>& pictures);
    DWORD ActiveViewId() override;
    // -1 when there is no such view.
    int CurrentPage(DWORD viewId) override;
    int PageCount(DWORD viewId) override;
    void RepaintView(DWORD viewId) override;

    // Commands, as the toolbar, menus and keys send them.
    void OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    void UpdateCommandUI();
    // Language and skin changes.
    void OnLanguageChanged();
    void ReloadSkin();
    // The control that stands over a toolbar button and carries its tooltip, or null.
    QWidget* ToolTipControl(int id) const;
    // The property menu as it is built before it is shown.
    QMenu* BuildPropertyMenu();
    // The full-screen button's check state (IQuvlDataCtr::SetFullScreen).
    void SetFullScreenCheck(bool on);

    void SetConfirmClose(ConfirmClose confirm) { m_confirmClose = std::move(confirm); }
    void SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    void SetMessage(Message message) { m_message = std::move(message); }

    CWBViewManView* ViewManager() const { return m_viewMan; }
    // The view of the current tab, or null.
    CWBView* ActiveView() const;
    ST_WB_DRAW_SETTINGS& Settings() { return m_settings; }
    bool DrawAllowed() const { return m_records.DrawRight(); }
    bool RecordsFlowing() const { return m_drain.IsRunning(); }
    const std::string& TempFolder() const { return m_tempFolder; }
    CWBToolBar* ToolBar() const { return m_toolbar; }
    CWBTabBar* TabBar() const { return m_tabs; }
    CSkinComboBox* ZoomCombo() const { return m_zoomCombo; }
    CSkinComboBox* PageCombo() const { return m_pageCombo; }
    CColorButton* ColorButton() const { return m_colorButton; }
    CToolPalette& Palette() { return m_palette; }

    // Local actions; each sends its record while drawing is allowed. NewWhiteboard makes
    // an empty one-page board (an empty title takes the numbered default) and returns its
    // id, 0 when refused.
    DWORD NewWhiteboard(const std::string& title = {});
    bool GoToPage(int page);
    bool SetZoom(int numerator, int denominator);
    // Applies one block of received records at once (the drain's work; tests).
    std::size_t ApplyRecords(const BYTE* data, std::size_t n) { return m_records.ApplyRecords(data, n); }
    // Applies every queued record block now (tests; the posted drain takes a queue's worth
    // at a time).
    int DrainRecords();
    const CWBSkinImages& SkinImages() const { return m_skin; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // IWBRecordTarget: records from the others, applied to the board and shown.
    void OnViewData(DWORD viewId, const BYTE* op, WORD n) override;
    void OnOpenView(const WBOpenView& view) override;
    void OnCloseView(DWORD viewId) override;
    void OnSelectView(DWORD viewId) override;
    void OnZoom(WORD numerator, WORD denominator) override;
    bool OnPage(DWORD viewId, WORD page) override;
    void OnPointer(DWORD viewId, const BYTE* op) override;
    // IDocConvertSink (the converter's worker): posted on as message 3030.
    void OnConvertEnd(CDocConverter* converter, const DocConvertResult& result) override;

    // Starts a conversion of the document; the box of a running one when busy.
    bool StartConversion(const std::string& path);
    // On the UI thread, queued by OnConvertEnd.
    void OnConvertMessage(const DocConvertResult& result);
    void OnConvertTimer();
    // The pages exist: a board of them, or an upload into the shared folder.
    void ConversionDone();
    void ShowConvertFailure(const DocConvertResult& result);
    void Tell(const std::string& text);
    // Stops the page transfer of a view that is about to close.
    void CancelTransfer(DWORD viewId);
    void StartDownload(CWBView* view, const WBOpenView& record);
    void StoreContext(const BYTE* folderKey, int wbCopy);

    void CreateControls();
    // Fills the zoom combo in the current language, as wide as its entries need, at the
    // board's zoom.
    void FillZoomCombo();
    // Selects the zoom combo's entry of the board's zoom.
    void ShowZoom();
    void OnLoginMessage(DWORD session);
    // The toolbar's tooltips in the current language.
    void SetToolTips();
    // Logins sent so far (0 without a session object).
    DWORD CurrentSession() const;
    // Announces a board and notes the session its records went out in.
    void SendOpenView(CWBView* view, const WBOpenView& record);
    bool SendOp(const std::vector<BYTE>& op);
    void OnTool(int id);
    int OnTabNotify(int code);
    // Closes the view of the current tab and sends its close record (room for a new view
    // and the close prompt); under the view-close lock.
    void CloseCurrentView();
    // Shows a view that was just made here or announced by another member: tab, page
    // combo, the view manager's selection.
    void ShowView(CWBView* view);
    // Shows a board made here and tells the others (pages with pictures go up through the
    // page-file service first).
    void AnnounceView(CWBView* view);
    WBOpenView OpenViewRecordOf(CWBView* view) const;
    void ActivateCurrentTab();
    void RefreshPageCombo();
    void AfterLastTabGone();
    void ChangePage(int delta);
    // Makes room for a view: with three tabs the current view is closed.
    void MakeRoom();

    qv::IClock& m_clock;
    ST_WB_DRAW_SETTINGS m_settings;
    CWBRecords m_records{*this};
    CWBRecordDrain m_drain{m_records, m_clock};
    std::atomic<bool> m_drainPosted{false};
    CCmdMgr* m_cmd = nullptr;
    DWORD m_meetingId = 0;
    WBRect m_lastRect{};
    CWBSkinImages m_skin;
    CWBToolBar* m_toolbar = nullptr;
    CWBTabBar* m_tabs = nullptr;
    CWBViewManView* m_viewMan = nullptr;
    CColorButton* m_colorButton = nullptr;
    CSkinComboBox* m_zoomCombo = nullptr;
    CSkinComboBox* m_pageCombo = nullptr;
    QPointer<QMenu> m_propertyMenu;
    CToolPalette m_palette;
    std::mutex m_viewCloseLock;  // guards closing the current view
    std::string m_tempFolder;
    BYTE m_wbCopy = 1;
    CFileTrsMgr* m_files = nullptr;
    std::unique_ptr<CTransferDialogs> m_transferWindows;
    std::unique_ptr<CDocConverter> m_converter;
    CDlgConvertProgress* m_progress = nullptr;  // a child, deleted with the frame
    QTimer m_convertTimer;
    bool m_openAfterConvert = false;
    BYTE m_folderKey[16] = {};
    ConfirmClose m_confirmClose;
    FileChooser m_fileChooser;
    Message m_message;
    bool m_filling = false;  // combos being refilled: their signals are not commands
};
