#include "whiteboard/ui/WBFrame.h"

#include <QMetaObject>
#include <QPainter>

#include "common/TraceLog.h"
#include "whiteboard/ui/WBModule.h"

CWBFrame::CWBFrame(QWidget* parent, qv::IClock* clock)
    : QWidget(parent), m_clock(clock ? *clock : qv::DefaultClock())
{
    m_recordTimer.setInterval(kRecordTimerMs);
    connect(&m_recordTimer, &QTimer::timeout, this, [this] { m_drain.Poll(); });
    m_skin.Reload();
}

void CWBFrame::paintEvent(QPaintEvent*)
{
    // With no board open the whole area shows the skin's list colour.
    if (m_board.ViewCount() != 0) return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(GetRValue(g_crWBBack), GetGValue(g_crWBBack), GetBValue(g_crWBBack)));
}

CWBFrame::~CWBFrame() { Release(); }

void CWBFrame::SetCmdMgr(CCmdMgr* cmd)
{
    m_cmd = cmd;
    m_records.SetSender(cmd);
    m_drain.SetQueue(cmd ? &cmd->WBDataQueue() : nullptr);
}

void CWBFrame::Release()
{
    m_recordTimer.stop();
    m_drain.Stop();
    m_board.CloseAll();
}

void CWBFrame::GetWindowRect(WBRect* rect)
{
    if (!rect) return;
    const QRect g = geometry();
    *rect = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CWBFrame::MoveWindow(const WBRect* rect)
{
    if (!rect) return;
    setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    m_lastRect = *rect;
}

void CWBFrame::EnableDraw(BOOL enable) { m_records.SetDrawRight(enable != 0); }

void CWBFrame::OnHookKey(int vk)
{
    if (!DrawAllowed()) return;
    WBBoardView* view = m_board.ActiveView();
    if (!view) return;
    if (vk == 0x21 && view->currentPage > 0) GoToPage(static_cast<WORD>(view->currentPage - 1));
    if (vk == 0x22 && view->currentPage + 1u < view->pages.size()) GoToPage(static_cast<WORD>(view->currentPage + 1));
}

void CWBFrame::SetPointerSync(BOOL on) { m_records.SetPointerSync(on != 0); }

void CWBFrame::OnLoginAccepted()
{
    m_drain.Hold();
    QMetaObject::invokeMethod(this, &CWBFrame::OnLoginMessage, Qt::QueuedConnection);
}

void CWBFrame::OnLoginMessage()
{
    g_TraceLog.Write("CWBFrame::WindowProc() clear all wb Data\n");
    m_board.CloseAll();
    m_drain.Start();
    m_drain.Release();
    m_recordTimer.start();
}

int CWBFrame::DrainRecords()
{
    int applied = 0;
    while (m_drain.IsRunning() && m_drain.ApplyPending()) ++applied;
    return applied;
}

bool CWBFrame::SendOp(const std::vector<BYTE>& op)
{
    if (op.empty()) return false;
    const DWORD view = m_board.ActiveViewId();
    m_records.SendViewData(view, op.data(), static_cast<WORD>(op.size()));
    return true;
}

DWORD CWBFrame::NewWhiteboard(const std::string& name, LONG pageWidth, LONG pageHeight, WORD pages)
{
    if (!DrawAllowed()) return 0;
    WBOpenView info;
    // Ids are made locally; the high half keeps two members' views apart.
    info.viewId = (m_clock.TickMs() << 16) ^ (++m_viewCounter) ^ (m_meetingId << 8);
    info.name = name;
    info.pageWidth = pageWidth;
    info.pageHeight = pageHeight;
    info.pageCount = pages;
    info.zoomNumerator = m_records.ZoomNumerator();
    info.zoomDenominator = m_records.ZoomDenominator();
    if (!m_board.CreateView(info)) return 0;
    m_records.SendOpenView(info);
    m_records.SendSelectView(info.viewId);
    return info.viewId;
}

bool CWBFrame::AddObject(WORD page, std::unique_ptr<CDrawObj> obj)
{
    if (!DrawAllowed()) return false;
    return SendOp(m_board.AddObject(m_board.ActiveViewId(), page, std::move(obj)));
}

bool CWBFrame::MoveObjects(WORD page, LONG dx, LONG dy, const std::vector<LONG>& ids)
{
    if (!DrawAllowed()) return false;
    return SendOp(m_board.MoveObjects(m_board.ActiveViewId(), page, dx, dy, ids));
}

bool CWBFrame::DeleteObjects(WORD page, const std::vector<LONG>& ids)
{
    if (!DrawAllowed()) return false;
    return SendOp(m_board.DeleteObjects(m_board.ActiveViewId(), page, ids));
}

bool CWBFrame::GoToPage(WORD page)
{
    if (!DrawAllowed()) return false;
    const DWORD id = m_board.ActiveViewId();
    if (!m_board.OnPage(id, page)) return false;
    m_records.SendPage(id, page);
    return true;
}

bool CWBFrame::SetZoom(WORD numerator, WORD denominator)
{
    if (!DrawAllowed() || denominator == 0) return false;
    m_records.SetZoom(numerator, denominator);
    m_board.OnZoom(numerator, denominator);
    m_records.SendZoom(numerator, denominator);
    return true;
}
