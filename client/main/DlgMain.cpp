/*
 * The main conference window as a dialog. OnInitDialog builds the video slots and every panel
 * once, and a 200 ms one-shot timer then finishes setup after the window has shown: InitEx, the
 * layout pop-up and the keyboard hook. Timers are kept in a map by id and all end up in
 * OnTimerFired. Posted window messages arrive in event() and are sent on to the close, hook, tray
 * and full-screen handlers. Full-screen state lives in the process-wide g_bFullScreenLayout and in
 * the member flags for full-screen video and the whiteboard. Closing asks the user, then removes
 * the tray icon and hooks before Release; CloseWindows and DestroySharePanels delete the panels.
 */
#include "client/main/DlgMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/main/FullScreenBarHost.h"
#include "client/main/LayoutPopupHost.h"
#include "client/main/QuvlHk.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgAudioPanel.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgFullScreenBar.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgPromptPopup.h"
#include "client/panels/PromptPopupHolder.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgRoomTransfer.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgSecondScreen.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/DlgUserOnlinePopup.h"
#include "client/panels/DlgWhiteBoard.h"
#include "client/panels/Qdlgbase.h"
#include "client/room/RoomRules.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TabButton.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowPlace.h"
#include "platform/Clock.h"
#include "whiteboard/IQuvlDataCtr.h"

namespace {
// Layout ids by the "layoutmode" setting, main display by "maindisplay".
int LayoutFromSetting(int mode)
{
    // Example: mode 4 gives layout 1 and mode 16 gives 9. Any mode not listed, such as 2, gives 2.
    switch (mode) {
    case 0: return 7;
    case 1: return 0;
    case 4: return 1;
    case 6: return 3;
    case 8: return 4;
    case 9: return 8;
    case 10: return 5;
    case 13: return 6;
    case 16: return 9;
    default: return 2;
    }
}

int MainDisplayFromSetting(int display)
{
    // Example: display 2 gives 8; 0 or any value not listed gives 2.
    switch (display) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 16;
    default: return 2;
    }
}

// Process-wide, as the layout and the control panel read them.
bool g_bFullScreenLayout = false;
// Starts false; OnInitDialog toggles it once, so it is true after initialisation.
bool g_bThickFrame = false;

bool IsVisibleWindow(const QWidget* window)
{
    // A null pointer counts as hidden, so a QPointer whose window was deleted can be tested
    // directly.
    return window && window->isVisible();
}
}  // namespace

QDlgMain::QDlgMain(QWidget* parent) : QDialog(parent)
{
    setProperty("qvDialogId", kDialogId);
    setFont(g_fontUI);
}

QDlgMain::~QDlgMain() = default;

CDlgChat* QDlgMain::Chat() const
{
    return m_pDlgChat;
}

CDlgUserList* QDlgMain::UserList() const
{
    return m_pDlgUserList;
}

CDlgInfoBar* QDlgMain::InfoBar() const
{
    return m_pDlgInfoBar;
}

CDlgControlPanel* QDlgMain::ControlPanel() const
{
    return m_pDlgControl;
}

CDlgPromptPopup* QDlgMain::PromptPopup() const
{
    // Null before OnInitDialog has made the holder and after CloseWindows has reset it.
    return m_pPromptHolder ? m_pPromptHolder->Current() : nullptr;
}

CDlgUserOnlinePopup* QDlgMain::OnlinePopup() const
{
    return m_pOnlinePopup;
}

CDlgFileTransfer* QDlgMain::FileTransfer() const
{
    return m_pDlgFileTransfer;
}

CDlgScreenShare* QDlgMain::ScreenShare() const
{
    return m_pDlgScreenShare;
}

CDlgMediaShare* QDlgMain::MediaShare() const
{
    return m_pDlgMediaShare;
}

CDlgDevice* QDlgMain::Device() const
{
    return m_pDlgDevice;
}

CDlgRemoteControl* QDlgMain::RemoteControl() const
{
    return m_pDlgRemoteControl;
}

CDlgRoomTransfer* QDlgMain::RoomTransfer() const
{
    return m_pDlgRoomTransfer;
}

CDlgSecondScreen* QDlgMain::SecondScreen() const
{
    return m_pDlgSecondScreen;
}

CDlgFullScreenBar* QDlgMain::FullScreenBar() const
{
    return m_pFullScreenBar;
}

CDlgLayoutPopup* QDlgMain::LayoutPopup() const
{
    return m_pLayoutPopup;
}

CDlgFileList* QDlgMain::FileList() const
{
    return m_pDlgFileList;
}

CDlgWhiteBoard* QDlgMain::WhiteBoard() const
{
    return m_pDlgWhiteBoard;
}

CTabButton* QDlgMain::TabButton(int id) const
{
    // Any id other than kUserListTab yields the file list tab.
    return id == kUserListTab ? m_pTabUserList.data() : m_pTabFileList.data();
}

bool QDlgMain::OnInitDialog()
{
    // Repeated DoModal or Create calls return at once instead of building every panel again.
    if (m_bInitDone)
        return true;
    m_bInitDone = true;
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    LocalizeDialog(this, kDialogId);
    setWindowIcon(LoadSkinIcon(kTrayIconId));

    for (int i = 0; i < kVideoWindows; ++i) {
        // Each video slot gets its index and a recorder before it is shown.
        m_pVideoWnd[i] = new Qdlgbase(this);
        m_pVideoWnd[i]->SetSlotIndex(i);
        m_pVideoWnd[i]->SetRecorder(CRecordController::MakeWindowRecorder());
        m_pVideoWnd[i]->show();
    }
    // Windows of their own are owned by the main window so that they never outlive it.
    m_pDlgSecondScreen = new CDlgSecondScreen(this);
    m_pDlgSecondScreen->SetShownHandler([this](bool shown) {
        // While the second screen is shown, a 100 ms output timer runs; OnTimerFired sends it on
        // to DoOnTime.
        if (shown)
            SetTimer(kOutputTimer, 100);
        else
            KillTimer(kOutputTimer);
    });
    m_pDlgScreenShare = new CDlgScreenShare(this);
    m_pDlgScreenShare->SetMainWindow(this);
    m_pDlgScreenShare->hide();
    m_pDlgRemoteControl = new CDlgRemoteControl(this);
    m_pDlgRemoteControl->hide();
    // The mouse hook posts WM_MOUSE_HOOK to this window; OnClose turns it off again.
    CQuvlHk::SetMouseHook(this, TRUE, WM_MOUSE_HOOK);
    m_pDlgMediaShare = new CDlgMediaShare(this);
    m_pDlgMediaShare->hide();
    m_pDlgControl = new CDlgControlPanel(this);
    // The top margin is the control panel's height; the toggle then turns g_bThickFrame from false
    // to true.
    m_wTopMargin = static_cast<WORD>(m_pDlgControl->PanelHeight());
    ToggleThickFrame();

    // The work area's size at its top-left corner, within the window's size limits.
    FitToWorkArea();

    m_pDlgChat = new CDlgChat(this);
    m_pDlgInfoBar = new CDlgInfoBar(this);
    m_pDlgAudio = new CDlgAudioPanel(this);
    m_pDlgDevice = new CDlgDevice(this);
    m_pDlgDevice->setWindowFlags(Qt::Window);
    m_pDlgDevice->hide();
    m_pDlgFileTransfer = new CDlgFileTransfer(this);
    m_pDlgFileTransfer->setWindowFlags(Qt::Window);
    m_pDlgFileTransfer->hide();
    m_pDlgRoomTransfer = new CDlgRoomTransfer(this);
    m_pDlgRoomTransfer->setWindowFlags(Qt::Window);
    m_pDlgRoomTransfer->hide();
    m_pDlgUserList = new CDlgUserList(this);
    // The member list flag is set in the layout state as soon as the list exists.
    m_layoutSync.State().bPanelFlags |= kPanelMemberList;
    m_pOnlinePopup = new CDlgUserOnlinePopup(this);
    // Zero size until it is first shown.
    m_pOnlinePopup->setGeometry(0, 0, 0, 0);
    m_pOnlinePopup->hide();
    m_pFullScreenBar = new CDlgFullScreenBar(this);
    // The host is owned here; the bar holds only a raw pointer to it.
    m_pFullScreenBarHost = std::make_unique<CFullScreenBarHost>(*this);
    m_pFullScreenBar->SetHost(m_pFullScreenBarHost.get());
    m_pPromptHolder = std::make_unique<CPromptPopupHolder>(this);
    m_pTabUserList = new CTabButton(this);
    m_pTabUserList->setProperty("qvControlId", kUserListTab);
    m_pTabFileList = new CTabButton(this);
    m_pTabFileList->setProperty("qvControlId", kFileListTab);
    connect(m_pTabUserList, &QAbstractButton::clicked, this, [this] { OnTabCommand(kUserListTab); });
    connect(m_pTabFileList, &QAbstractButton::clicked, this, [this] { OnTabCommand(kFileListTab); });

    WriteTrace("QMainFrame::Init 777\n");
    // OnPanelsCreated runs once all panels exist. The deferred setup waits 200 ms so that it runs
    // after the window has shown.
    OnPanelsCreated();
    WriteTrace("QMainFrame::Init 888\n");
    SetTimer(kInitExTimer, 200);

    ST_LAYOUT_STATE& state = m_layoutSync.State();
    state.bLayoutId = static_cast<BYTE>(LayoutFromSetting(g_clientSettings.layoutMode));
    state.bMainDisplay = static_cast<BYTE>(MainDisplayFromSetting(g_clientSettings.mainDisplay));
    state.bChatHidden = g_clientSettings.hideChat != 0 ? 1 : 0;
    // The remembered chat choice starts equal to the hidden setting.
    state.bChatChoice = state.bChatHidden;
    RecalcLayout(TRUE);
    // Set only after the first RecalcLayout, so resizeEvent does no relayout of its own until this
    // point.
    m_bInitialised = TRUE;

    // The user list tab starts selected.
    m_pTabUserList->Select();
    m_pTabUserList->SetBitmaps(313, 314);
    m_pTabUserList->SetText(LoadLangString("IDS_USERLIST").c_str());
    m_pTabFileList->SetBitmaps(315, 316);
    m_pTabFileList->SetText(LoadLangString("IDS_FILELIST").c_str());

    AddTrayIcon(kTrayIconId);
    setWindowTitle(QString::fromStdString(g_clientSettings.ClientName()));
    raise();

    WriteTrace("QDlgMain::InitDialog Success !\n");
    setWindowTitle(QString::fromStdString(LoadLangString("IDS_QUVELAN")));
    return true;
}

int QDlgMain::DoModal()
{
    OnInitDialog();
    // Blocks in exec until OnClose calls done(); Create shows the window modeless instead.
    return exec();
}

bool QDlgMain::Create()
{
    const bool ok = OnInitDialog();
    show();
    return ok;
}

void QDlgMain::SetTimer(UINT id, int milliseconds)
{
    // There is one QTimer per id, made on first use and reused after that. start() restarts an
    // active timer with the new interval.
    QTimer*& timer = m_timers[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimerFired(id); });
    }
    timer->start(milliseconds);
}

void QDlgMain::KillTimer(UINT id)
{
    // An unknown id does nothing; a stopped timer stays in the map for reuse.
    auto timer = m_timers.find(id);
    if (timer != m_timers.end() && timer->second)
        timer->second->stop();
}

bool QDlgMain::IsTimerRunning(UINT id) const
{
    auto timer = m_timers.find(id);
    return timer != m_timers.end() && timer->second && timer->second->isActive();
}

void QDlgMain::OnTimerFired(UINT id)
{
    if (id == kInitExTimer) {
        // Runs once, after the window has shown itself.
        KillTimer(kInitExTimer);
        InitEx();
        if (QWidget* focus = QApplication::focusWidget())
            WriteTrace("Focus wnd Name:%s\n", focus->windowTitle().toUtf8().constData());
        // Built only once and only if Release has not run yet, so a close during the delay creates
        // nothing.
        if (m_pLayoutPopup == nullptr && !m_bHasRelease) {
            m_pLayoutPopup = new CDlgLayoutPopup(this);
            m_pLayoutPopupHost = std::make_unique<CLayoutPopupHost>(*this);
            m_pLayoutPopup->SetHost(m_pLayoutPopupHost.get());
        }
        // The keyboard hook posts WM_KEYBOARD_HOOK; OnClose removes it.
        if (!m_bHasRelease && CQuvlHk::SetkeyboardHook(this, TRUE, WM_KEYBOARD_HOOK))
            WriteTrace("CMainFrame::Create SetkeyboardHook() Success \n");
        m_bClosing = FALSE;
        return;
    }
    if (id == kScreenShareRelayoutTimer) {
        // One-shot, like the init timer.
        KillTimer(kScreenShareRelayoutTimer);
        RelayoutScreenShare();
        return;
    }
    // Every other id, the output timer included, goes to DoOnTime.
    DoOnTime();
}

bool QDlgMain::event(QEvent* event)
{
    // Every posted message is consumed here, including unhandled codes, so QDialog never sees one.
    if (event->type() == CWindowMessageEvent::EventType()) {
        auto* message = static_cast<CWindowMessageEvent*>(event);
        switch (message->Message()) {
        case WM_CLOSE: OnClose(); break;
        case WM_KEYBOARD_HOOK: OnKeyHook(message->WParam(), message->LParam()); break;
        case WM_MOUSE_HOOK: OnMouseHook(message->WParam(), message->LParam()); break;
        case WM_TRAY_NOTIFY: OnTrayNotify(message->LParam()); break;
        case WM_DOCTREE_USED:
            // The document tree switches the main display to the whiteboard, then gives it focus.
            if (MainDisplay() != kMainDisplayWhiteboard)
                SetMainDisplay(kMainDisplayWhiteboard);
            if (m_pWhiteboardWnd && MainDisplay() == kMainDisplayWhiteboard)
                m_pWhiteboardWnd->setFocus();
            break;
        case WM_VIDEO_FULLSCREEN:
            // WParam is the video id, cut to a WORD; LParam is on or off.
            m_bFullScreenVideo = message->LParam() != 0;
            ShowVideoFullScreen(static_cast<WORD>(message->WParam()), m_bFullScreenVideo);
            break;
        case WM_FULLSCREEN_LAYOUT:
            // Toggles only when the requested state differs from the current one, so repeated
            // posts change nothing.
            if ((message->LParam() != 0) != g_bFullScreenLayout)
                ToggleFullScreenLayout();
            break;
        case WM_WB_FULLSCREEN: OnWhiteboardFullScreen(); break;
        default: break;  // 0x501 is not handled here
        }
        return true;
    }
    return QDialog::event(event);
}

void QDlgMain::OnClose()
{
    // A second close while the question is open is ignored.
    if (m_bClosing || m_bClosed)
        return;
    // The flag guards the question and is cleared at the end either way. A declined close leaves
    // the window open and a later close asks again.
    m_bClosing = TRUE;
    if (IsVisibleWindow(m_pLayoutPopup))
        m_pLayoutPopup->hide();
    if (IsVisibleWindow(m_pDlgDevice))
        m_pDlgDevice->hide();
    // CloseWithoutAsking skips the question entirely.
    const bool close = CloseWithoutAsking() ||
                       ShowClientQuestion(LoadLangString("IDS_EXITTITLE"), LoadLangString("IDS_EXIT"), this) == IDOK;
    if (close) {
        // The tray icon and both hooks are switched off, with a null window and FALSE, before the
        // teardown.
        RemoveTrayIcon(kTrayIconId);
        CQuvlHk::SetkeyboardHook(nullptr, FALSE, 0);
        CQuvlHk::SetMouseHook(nullptr, FALSE, 0);
        OnDestroy();
        // Set only after OnDestroy; closeEvent reads it to decide whether to accept.
        m_bClosed = true;
        done(QDialog::Accepted);
    }
    m_bClosing = FALSE;
}

void QDlgMain::OnDestroy()
{
    // The prompt closes before Release; the layout pop-up is deleted last, and a null pointer
    // makes that delete do nothing.
    if (m_pPromptHolder)
        m_pPromptHolder->Close(nullptr);
    Release();
    delete m_pLayoutPopup.data();
}

void QDlgMain::closeEvent(QCloseEvent* event)
{
    // The title bar's close button goes through the same question. If the user declines, the event
    // is ignored and the window stays open.
    if (!m_bClosed)
        OnClose();
    if (m_bClosed)
        event->accept();
    else
        event->ignore();
}

void QDlgMain::keyPressEvent(QKeyEvent* event)
{
    // Enter, Escape and Alt never end the main window nor open a menu.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape ||
        event->key() == Qt::Key_Alt) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QDlgMain::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Relayout is skipped after release, before init finishes, in full-screen video, while
    // minimised, or before the tabs exist.
    RefitOnceDecorated();
    if (!m_bHasRelease && m_bInitialised && !m_bFullScreenVideo && !isMinimized() && m_pTabUserList)
        RecalcLayout(TRUE);
}

void QDlgMain::FitToWorkArea()
{
    // Recorded so RefitOnceDecorated can tell whether the fit happened before the frame was
    // decorated.
    m_fittedMargins = FrameMarginsOf(this);
    FitFrameInto(this, MainWindowArea(WorkAreaOf(this), QSize(kMinFrameWidth, kMinFrameHeight)),
                 QSize(kMinFrameWidth, kMinFrameHeight), QSize(kMaxFrameWidth, kMaxFrameHeight));
}

void QDlgMain::RefitOnceDecorated()
{
    // The window system adds the title bar and borders after the first show: the frame,
    // not only the client area, has to fit the work area.
    if (!m_bInitDone || m_bHasRelease || isMaximized() || isFullScreen() || g_bFullScreenLayout || m_bFullScreenVideo ||
        m_fittedMargins != FrameMargins{})
        return;
    // After this refit the recorded margins are non-zero, so the early return above keeps it from
    // ever running twice.
    if (FrameMarginsOf(this) != FrameMargins{})
        FitToWorkArea();
}

void QDlgMain::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    RefitOnceDecorated();
    // Kept for restoring the window after a screen recording minimised it.
    const QRect frame = frameGeometry();
    // With no primary screen the limit is 32768 by 32768, so only negative positions are rejected.
    QSize screen(1 << 15, 1 << 15);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->size();
    // Saved only when the frame is strictly smaller than the screen. Example: a 1920-wide frame on
    // a 1920-wide screen is not kept.
    if (frame.width() < screen.width() && frame.height() < screen.height() && frame.left() >= 0 && frame.top() >= 0)
        m_savedRect = frame;
}

void QDlgMain::OnKeyHook(WPARAM wParam, LPARAM lParam)
{
    // Only key-down messages are handled; lParam carries the virtual key.
    if (wParam != WM_KEYDOWN_HOOK)
        return;
    const int key = static_cast<int>(lParam);
    if (key == VK_PRIOR || key == VK_NEXT) {
        // Page keys reach the whiteboard only when it is both the whiteboard window and the main
        // display.
        if (m_pDlgWhiteBoard && m_pWhiteboardWnd == m_pDlgWhiteBoard && MainDisplay() == kMainDisplayWhiteboard) {
            m_pDlgWhiteBoard->setFocus();
            m_pDlgWhiteBoard->OnKey(key);
        }
        return;
    }
    if (key == VK_ESCAPE) {
        // One step per press: the layout pop-up, then the device dialog. Otherwise, with manage
        // right, full-screen video ends before the full-screen layout does.
        if (IsVisibleWindow(m_pLayoutPopup))
            m_pLayoutPopup->hide();
        else if (IsVisibleWindow(m_pDlgDevice))
            m_pDlgDevice->hide();
        else if (HasManageRight()) {
            if (m_bFullScreenVideo) {
                m_bFullScreenVideo = FALSE;
                ShowVideoFullScreen(0, FALSE);
            } else if (g_bFullScreenLayout) {
                SetWhiteboardFullScreen(FALSE);
                ToggleFullScreenLayout();
            }
        }
        return;
    }
    // Handled keys are F1 to F10, keys 166 to 182, and Ctrl with an arrow, numpad 1 to 3, '1' or
    // '2'. F8 hides only the layout pop-up; any other handled key hides only the device dialog.
    const bool control = CQuvlHk::IsControlDown();
    const bool function = key >= VK_F1 && key <= VK_F10;
    const bool mediaKey = key >= 166 && key <= 182;
    const bool withControl = control && ((key >= VK_LEFT && key <= VK_DOWN) ||
                                         (key >= VK_NUMPAD1 && key <= VK_NUMPAD3) || key == '1' || key == '2');
    if (!function && !mediaKey && !withControl)
        return;
    if (key == VK_F8) {
        if (IsVisibleWindow(m_pLayoutPopup))
            m_pLayoutPopup->hide();
    } else if (IsVisibleWindow(m_pDlgDevice)) {
        m_pDlgDevice->hide();
    }
}

void QDlgMain::OnMouseHook(WPARAM wParam, LPARAM lParam)
{
    if (wParam != WM_MOUSEMOVE || isMinimized() || m_pDlgRemoteControl == nullptr)
        return;
    CDlgRemoteControl* remote = m_pDlgRemoteControl;
    if (!remote->isVisible() || !remote->isMaximized() || remote->IsToolBarDocked())
        return;
    // y is the high word of lParam, read as a signed 16-bit value so positions above the screen
    // stay negative: 0xFFF6 becomes -10.
    const int y = static_cast<std::int16_t>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
    // The client rectangle's top: the strip along the top of the screen the window fills.
    const int top = remote->rect().top();
    // At exactly top + 20 the toolbar is left as it is.
    if (y < top + 20)
        remote->ShowToolBar(1);
    else if (y > top + 20)
        remote->ShowToolBar(0);
}

void QDlgMain::OnTabCommand(int id)
{
    // Tab 1 is the user list and tab 2 is the file list; clicking the tab already selected does
    // nothing.
    const int tab = id == kUserListTab ? 1 : 2;
    if (tab == m_nCurrentTab || m_pTabUserList == nullptr || m_pTabFileList == nullptr)
        return;
    m_nCurrentTab = tab;
    (tab == 1 ? m_pTabFileList : m_pTabUserList)->Deselect();
    (tab == 1 ? m_pTabUserList : m_pTabFileList)->Select();
    RecalcLayout(FALSE);
}

void QDlgMain::AddTrayIcon(int iconId)
{
    // The flag is set even when no tray exists or the icon is already made.
    m_bTrayIcon = true;
    if (m_pTrayIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_pTrayIcon = new QSystemTrayIcon(LoadSkinIcon(iconId), this);
    m_pTrayIcon->setToolTip(QString::fromStdString(g_clientSettings.ClientName()));
    // Activations are posted back as WM_TRAY_NOTIFY with a mouse message, which event() hands to
    // OnTrayNotify.
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            PostWindowMessage(this, WM_TRAY_NOTIFY, kTrayIconId, WM_LBUTTONDOWN);
        else if (reason == QSystemTrayIcon::DoubleClick)
            PostWindowMessage(this, WM_TRAY_NOTIFY, kTrayIconId, WM_LBUTTONDBLCLK);
        else if (reason == QSystemTrayIcon::Context)
            PostWindowMessage(this, WM_TRAY_NOTIFY, kTrayIconId, WM_RBUTTONDOWN);
    });
    m_pTrayIcon->show();
}

void QDlgMain::RemoveTrayIcon(int)
{
    m_bTrayIcon = false;
    delete m_pTrayIcon;
    m_pTrayIcon = nullptr;
}

void QDlgMain::OnTrayNotify(LPARAM mouseMessage)
{
    if (mouseMessage != WM_LBUTTONDOWN && mouseMessage != WM_LBUTTONDBLCLK && mouseMessage != WM_RBUTTONDOWN)
        return;
    // A minimised window is restored, any other one shown, then raised and activated.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void QDlgMain::ToggleThickFrame()
{
    // Qt windows always have a sizing frame; only the flag the control panel reads flips.
    g_bThickFrame = !g_bThickFrame;
}

bool QDlgMain::IsThickFrame()
{
    return g_bThickFrame;
}

bool QDlgMain::IsFullScreenLayout()
{
    return g_bFullScreenLayout;
}

void QDlgMain::SetWindowFullScreen(QWidget* window, BOOL on)
{
    if (window == nullptr)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    if (on) {
        // The client area (the geometry without the frame) covers the screen; the size
        // limits hold for the user's dragging only.
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window->setGeometry(QRect(QPoint(0, 0), screen->size()));
    } else {
        // The main window refits to the work area. Any other window gets the work area cut to 1680
        // by 1050 at its top-left; for example, a 1920 by 1040 area becomes 1680 by 1040.
        if (window == this) {
            FitToWorkArea();
            return;
        }
        const QRect work = screen->availableGeometry();
        window->setGeometry(work.intersected(QRect(work.topLeft(), QSize(1680, 1050))));
    }
}

void QDlgMain::EndFullScreenVideo()
{
    if (m_bFullScreenVideo) {
        m_bFullScreenVideo = FALSE;
        ShowVideoFullScreen(0, FALSE);
    }
}

void QDlgMain::LeaveFullScreen()
{
    EndFullScreenVideo();
    if (g_bFullScreenLayout)
        ToggleFullScreenLayout();
}

void QDlgMain::ShowCentred(QWidget* window)
{
    if (window == nullptr)
        return;
    window->show();
    QRect placed = window->frameGeometry();
    placed.moveCenter(frameGeometry().center());
    window->move(placed.topLeft());
}

void QDlgMain::ToggleFullScreenLayout()
{
    // The geometry uses the state to come, and the flag is flipped right after, so RecalcLayout
    // sees both agree.
    SetWindowFullScreen(this, !g_bFullScreenLayout);
    g_bFullScreenLayout = !g_bFullScreenLayout;
    // The margins follow the flag; the control panel hides while it is on.
    RecalcLayout(TRUE);
    ShowFullScreenBar(g_bFullScreenLayout ? TRUE : FALSE);
}

void QDlgMain::ShowFullScreenBar(BOOL on)
{
    const ST_LAYOUT_STATE& state = m_layoutSync.State();
    // Entering full screen in layout 0 while the layout state's full-screen value is set counts as
    // whiteboard full screen, with 0 saved.
    if (LayoutId() == 0 && state.dwFullScreen != 0 && !m_bWBFullScreen) {
        m_nSavedLayoutId = 0;
        m_bWBFullScreen = TRUE;
    }
    if (m_pDlgWhiteBoard && m_pDlgMediaShare) {
        m_pDlgWhiteBoard->SetFullScreen(m_bWBFullScreen);
        m_pDlgMediaShare->SetFullScreen(m_bWBFullScreen);
    }
    // A screen share shown alone stays below the windows the user shares.
    const bool below = on && MainDisplay() == kShowScreenShare && (LayoutId() == 0 || LayoutId() == 7);
    const bool top = on && !below;
    // Qt hides a widget whose window flags change, so a shown window is shown again.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, top);
        if (shown)
            show();
    }
    if (m_pFullScreenBar == nullptr)
        return;
    if (on) {
        m_pFullScreenBar->ShowBar();
        m_pFullScreenBar->raise();
    } else {
        m_pFullScreenBar->hide();
    }
}

void QDlgMain::SetWhiteboardFullScreen(BOOL on)
{
    // The saved layout id comes back whenever whiteboard full screen was on, whatever the new
    // value.
    if (m_bWBFullScreen)
        m_layoutSync.State().bLayoutId = static_cast<BYTE>(m_nSavedLayoutId);
    m_bWBFullScreen = on;
}

void QDlgMain::OnWhiteboardFullScreen()
{
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    // Leaving restores the layout saved on entry. Entering saves the current layout and switches
    // to layout 0 before the toggle.
    if (m_bWBFullScreen) {
        if (m_bLayoutSaved)
            state.bLayoutId = static_cast<BYTE>(m_nSavedLayoutId);
        m_bLayoutSaved = FALSE;
    } else {
        // The switch below then turns the full-screen layout on again, in the single layout.
        if (state.dwFullScreen != 0 && state.bLayoutId != 0)
            g_bFullScreenLayout = false;
        m_nSavedLayoutId = state.bLayoutId;
        state.bLayoutId = 0;
        m_bLayoutSaved = TRUE;
    }
    m_bWBFullScreen = !m_bWBFullScreen;
    ToggleFullScreenLayout();
}

void QDlgMain::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A zero skin background falls back to RGB(214, 225, 240).
    const COLORREF back = g_SkinInfo.crBack ? g_SkinInfo.crBack : RGB(214, 225, 240);
    painter.fillRect(rect(), QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
}

void QDlgMain::ShowPrompt(const std::string& text)
{
    if (m_pPromptHolder)
        m_pPromptHolder->ShowText(text);
}

void QDlgMain::CreateSharePanels(IWBNotify* whiteboardSink, IFileListNotify* documentSink, DWORD confId)
{
    // Each panel is made once and later calls keep it. The file list gets the whiteboard's
    // transfer manager only when a whiteboard exists.
    if (m_pDlgWhiteBoard == nullptr) {
        m_pDlgWhiteBoard = new CDlgWhiteBoard(this);
        m_pDlgWhiteBoard->SetNotify(whiteboardSink);
        SetWhiteboardWnd(m_pDlgWhiteBoard);
    }
    if (m_pDlgFileList == nullptr) {
        m_pDlgFileList = new CDlgFileList(confId, this);
        m_pDlgFileList->SetNotify(documentSink);
        if (m_pDlgWhiteBoard)
            m_pDlgFileList->SetFileTrsMgr(m_pDlgWhiteBoard->GetFileTrsMgr());
        SetDocListWnd(m_pDlgFileList);
        m_pDlgFileList->hide();
    }
}

void QDlgMain::DestroySharePanels()
{
    // Deleting through data() does nothing when the panel is already gone; the raw window pointers
    // are cleared with it.
    delete m_pDlgWhiteBoard.data();
    m_pWhiteboardWnd = nullptr;
    WriteTrace("QMainFrame::WBRelease 3\n");
    delete m_pDlgFileList.data();
    m_pDocListWnd = nullptr;
    WriteTrace("QMainFrame::WBRelease 4\n");
}

void QDlgMain::CloseWindows()
{
    // Deletes the window and nulls its QPointer, so each step is harmless when the window is
    // already gone.
    auto destroy = [](auto& window) {
        delete window.data();
        window = nullptr;
    };
    for (QPointer<Qdlgbase>& window : m_pVideoWnd)
        destroy(window);
    // The list's users are cleared before the list itself is deleted.
    if (m_pDlgUserList)
        m_pDlgUserList->ClearUsers();
    destroy(m_pDlgUserList);
    destroy(m_pDlgSecondScreen);
    destroy(m_pDlgChat);
    destroy(m_pDlgControl);
    destroy(m_pDlgInfoBar);
    destroy(m_pDlgAudio);
    destroy(m_pOnlinePopup);
    destroy(m_pFullScreenBar);
    m_pPromptHolder.reset();
    WriteTrace("QMainFrame::Release 8-1,%u\n", qv::GetTickCount());
    destroy(m_pDlgDevice);
    WriteTrace("QMainFrame::Release 8-2,%u\n", qv::GetTickCount());
    destroy(m_pDlgScreenShare);
    WriteTrace("QMainFrame::Release 8-3,%u\n", qv::GetTickCount());
    destroy(m_pDlgRemoteControl);
    WriteTrace("QMainFrame::Release 8-4,%u\n", qv::GetTickCount());
    destroy(m_pDlgFileTransfer);
    WriteTrace("QMainFrame::Release 8-5,%u\n", qv::GetTickCount());
    destroy(m_pDlgMediaShare);
    WriteTrace("QMainFrame::Release 8-6,%u\n", qv::GetTickCount());
    destroy(m_pDlgRoomTransfer);
    WriteTrace("QMainFrame::Release 8-7,%u\n", qv::GetTickCount());
    // The whiteboard and document panels themselves are left to DestroySharePanels; only the
    // pointers to them are cleared here.
    m_pWhiteboardWnd = nullptr;
    m_pDocListWnd = nullptr;
}
