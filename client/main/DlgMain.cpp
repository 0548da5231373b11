#include "client/main/DlgMain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "client/main/ClientSettings.h"
#include "client/panels/DlgAudioPanel.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgPromptPopup.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgRoomTransfer.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/DlgUserOnlinePopup.h"
#include "client/panels/DlgWhiteBoard.h"
#include "client/panels/Qdlgbase.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"
#include "platform/Clock.h"

namespace {
// Layout ids by the "layoutmode" setting, main display by "maindisplay".
int LayoutFromSetting(int mode)
{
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
    switch (display) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 16;
    default: return 2;
    }
}

// Offsets in the 56-byte layout state.
constexpr int kLayoutIdAt = 0;
constexpr int kMainDisplayAt = 1;
constexpr int kChatHiddenAt = 8;
}  // namespace

QDlgMain::QDlgMain(QWidget* parent) : QDialog(parent)
{
    setProperty("qvDialogId", kDialogId);
    setFont(g_fontUI);
    m_layoutState[kLayoutIdAt] = 2;
    m_layoutState[kMainDisplayAt] = 2;
    std::memcpy(m_pendingLayout, m_layoutState, sizeof(m_layoutState));
}

QDlgMain::~QDlgMain() = default;

bool QDlgMain::OnInitDialog()
{
    if (m_bInitDone)
        return true;
    m_bInitDone = true;
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    LocalizeDialog(this, kDialogId);

    for (int i = 0; i < kVideoWindows; ++i) {
        m_pVideoWnd[i] = new Qdlgbase(this);
        m_pVideoWnd[i]->SetIndex(i);
        m_pVideoWnd[i]->show();
    }
    m_pDlgScreenShare = new CDlgScreenShare(this);
    m_pDlgScreenShare->hide();
    m_pDlgRemoteControl = new CDlgRemoteControl(this);
    m_pDlgRemoteControl->hide();
    m_pDlgMediaShare = new CDlgMediaShare(this);
    m_pDlgMediaShare->hide();
    m_pDlgControl = new CDlgControlPanel(this);
    m_wTopMargin = static_cast<WORD>(m_pDlgControl->PanelHeight());

    // The work area's size, within the window's size limits.
    setMinimumSize(920, 690);
    setMaximumSize(1680, 1050);
    QSize size(1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = screen->availableGeometry().size();
    resize(size.boundedTo(QSize(1680, 1050)).expandedTo(QSize(920, 690)));
    move(0, 0);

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
    m_layoutState[2] |= 1;
    m_pOnlinePopup = new CDlgUserOnlinePopup(this);
    m_pOnlinePopup->setGeometry(0, 0, 0, 0);
    m_pOnlinePopup->hide();
    m_pPromptPopup = new CDlgPromptPopup(this);

    WriteTrace("QMainFrame::Init 777\n");
    OnPanelsCreated();
    WriteTrace("QMainFrame::Init 888\n");
    SetTimer(kInitExTimer, 200);

    m_nLayoutId = LayoutFromSetting(g_clientSettings.layoutMode);
    m_nMainDisplay = MainDisplayFromSetting(g_clientSettings.mainDisplay);
    m_bHideChat = g_clientSettings.hideChat != 0;
    m_layoutState[kLayoutIdAt] = static_cast<BYTE>(m_nLayoutId);
    m_layoutState[kMainDisplayAt] = static_cast<BYTE>(m_nMainDisplay);
    m_layoutState[kChatHiddenAt] = m_bHideChat ? 1 : 0;
    RecalcLayout(TRUE);
    m_bInitialised = TRUE;

    WriteTrace("QDlgMain::InitDialog Success !\n");
    setWindowTitle(QString::fromStdString(LoadLangString("IDS_QUVELAN")));
    return true;
}

int QDlgMain::DoModal()
{
    OnInitDialog();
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
    QTimer*& timer = m_timers[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimerFired(id); });
    }
    timer->start(milliseconds);
}

void QDlgMain::KillTimer(UINT id)
{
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
        return;
    }
    DoOnTime();
}

bool QDlgMain::event(QEvent* event)
{
    if (event->type() == CWindowMessageEvent::EventType()) {
        auto* message = static_cast<CWindowMessageEvent*>(event);
        switch (message->Message()) {
        case WM_CONF_EVENT:
            OnConfEvent(static_cast<UINT>(message->WParam()), message->LParam());
            break;
        case WM_CLOSE:
            OnClose();
            break;
        default:
            break;  // 0x501, the recording limit and the hooks have no handler here yet
        }
        return true;
    }
    return QDialog::event(event);
}

void QDlgMain::OnClose()
{
    Release();
    m_bClosed = true;
    done(QDialog::Accepted);
}

void QDlgMain::closeEvent(QCloseEvent* event)
{
    if (!m_bClosed)
        OnClose();
    event->accept();
}

void QDlgMain::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape never end the main window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QDlgMain::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_bHasRelease && m_bInitialised)
        RecalcLayout(TRUE);
}

void QDlgMain::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const COLORREF back = g_SkinInfo.crBack ? g_SkinInfo.crBack : RGB(214, 225, 240);
    painter.fillRect(rect(), QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
}

void QDlgMain::SetMainDisplay(int display)
{
    m_nMainDisplay = display;
    m_layoutState[kMainDisplayAt] = static_cast<BYTE>(display);
    RecalcLayout(FALSE);
}

void QDlgMain::RecalcLayout(BOOL)
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0 || m_pDlgControl == nullptr)
        return;
    const int top = m_wTopMargin, status = m_wStatusHeight, audio = m_wAudioHeight;
    const int left = m_wLeftWidth, chat = m_bHideChat ? 0 : m_wChatHeight;
    m_pDlgControl->setGeometry(0, 0, w, top);
    if (m_pDlgInfoBar)
        m_pDlgInfoBar->setGeometry(0, h - status, w, status);
    if (m_pDlgAudio)
        m_pDlgAudio->setGeometry(0, h - status - audio, left, audio);
    if (m_pDlgUserList)
        m_pDlgUserList->setGeometry(0, top, left, h - status - audio - top);
    if (m_pDlgChat) {
        m_pDlgChat->setGeometry(left, h - status - chat, w - left, chat);
        m_pDlgChat->setVisible(chat > 0);
    }
    // Video area: the main display on the left, four video windows in a column beside
    // it; the twelve layouts of the video area come with the layout work.
    const int areaTop = top, areaHeight = h - status - chat - top, areaLeft = left, areaWidth = w - left;
    const int column = std::max(160, areaWidth / 4);
    const int cell = areaHeight / 4;
    QWidget* mainWindow = m_nMainDisplay == 4 ? m_pWhiteboardWnd : m_pVideoWnd[0];
    if (m_pWhiteboardWnd && mainWindow != m_pWhiteboardWnd)
        m_pWhiteboardWnd->hide();
    if (mainWindow) {
        mainWindow->setGeometry(areaLeft + 2, areaTop + 2, areaWidth - column - 6, areaHeight - 4);
        mainWindow->show();
    }
    int slot = 0;
    for (int i = 0; i < kVideoWindows; ++i) {
        if (m_pVideoWnd[i] == nullptr || m_pVideoWnd[i] == mainWindow)
            continue;
        if (slot < 4) {
            m_pVideoWnd[i]->setGeometry(areaLeft + areaWidth - column - 2, areaTop + 2 + slot * cell, column,
                                        cell - 4);
            m_pVideoWnd[i]->show();
        } else {
            m_pVideoWnd[i]->hide();
        }
        ++slot;
    }
    if (m_pDocListWnd)
        m_pDocListWnd->hide();
    update();
}

Qdlgbase* QDlgMain::AssignVideoWindow(WORD mediaId, DWORD receiveTag)
{
    if (mediaId == 0)
        return nullptr;
    if (Qdlgbase* shown = FindVideoWindow(mediaId))
        return shown;
    for (Qdlgbase* window : m_pVideoWnd) {
        if (window && window->GetMemberID() == 0) {
            window->SetMemberID(mediaId);
            window->SetRecvTag(receiveTag);
            m_layoutState[14 + window->Index() * 2] = static_cast<BYTE>(mediaId & 0xFF);
            m_layoutState[15 + window->Index() * 2] = static_cast<BYTE>(mediaId >> 8);
            return window;
        }
    }
    return nullptr;
}

void QDlgMain::ReleaseVideoWindow(WORD mediaId)
{
    for (Qdlgbase* window : m_pVideoWnd) {
        if (window && window->GetMemberID() == mediaId && mediaId != 0) {
            window->SetMemberID(0);
            m_layoutState[14 + window->Index() * 2] = 0;
            m_layoutState[15 + window->Index() * 2] = 0;
        }
    }
}

Qdlgbase* QDlgMain::FindVideoWindow(WORD mediaId) const
{
    for (Qdlgbase* window : m_pVideoWnd)
        if (window && mediaId != 0 && window->GetMemberID() == mediaId)
            return window;
    return nullptr;
}

Qdlgbase* QDlgMain::VideoWindow(int index) const
{
    return index >= 0 && index < kVideoWindows ? m_pVideoWnd[index] : nullptr;
}

void QDlgMain::SetVideoView(WORD mediaId, const std::string& caption, void* view)
{
    if (Qdlgbase* window = FindVideoWindow(mediaId))
        window->SetView(caption, view);
}

void QDlgMain::ApplyLayoutState(const BYTE* data, int length)
{
    if (data == nullptr || length != 56 || std::memcmp(data, m_layoutState, 56) == 0)
        return;
    // Layout id, main display and chat; the video slots follow with the layout work.
    m_nLayoutId = data[kLayoutIdAt];
    m_nMainDisplay = data[kMainDisplayAt];
    m_bHideChat = data[kChatHiddenAt] == 1;
    std::memcpy(m_layoutState, data, 14);
    RecalcLayout(FALSE);
}

void QDlgMain::ShowPrompt(const std::string& text)
{
    if (m_pPromptPopup)
        m_pPromptPopup->ShowText(text);
}

void QDlgMain::CloseWindows()
{
    auto destroy = [](auto*& window) {
        delete window;
        window = nullptr;
    };
    for (Qdlgbase*& window : m_pVideoWnd)
        destroy(window);
    if (m_pDlgUserList)
        m_pDlgUserList->ClearUsers();
    destroy(m_pDlgUserList);
    destroy(m_pDlgChat);
    destroy(m_pDlgControl);
    destroy(m_pDlgInfoBar);
    destroy(m_pDlgAudio);
    destroy(m_pOnlinePopup);
    destroy(m_pPromptPopup);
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
    m_pWhiteboardWnd = nullptr;
    m_pDocListWnd = nullptr;
}
