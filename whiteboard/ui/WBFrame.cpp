#include "whiteboard/ui/WBFrame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <cstring>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/ColorButton.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/TextCodec.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/ui/WBModule.h"
#include "whiteboard/ui/WBTabBar.h"
#include "whiteboard/ui/WBTempFolder.h"
#include "whiteboard/ui/WBToolBar.h"

namespace {

QColor Color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
QString Lang(const char* key) { return QString::fromStdString(LoadLangString(key)); }

// Tool command -> tool number.
struct ToolCommand {
    int id;
    int tool;
};
constexpr ToolCommand kToolCommands[] = {
    {32775, kToolDeleteRect}, {32779, kToolSelect}, {32793, kToolIcon},     {32780, kToolLine},
    {32794, kToolArrow},      {32795, kToolRect},   {32797, kToolRectFill}, {32798, kToolRoundRect},
    {32799, kToolRoundRectFill}, {32800, kToolEllipse}, {32801, kToolEllipseFill}, {32807, kToolText},
    {32802, kToolPolygon},    {32804, kToolPen},    {32806, kToolPencil},
};

int ToolOf(int id)
{
    for (const auto& t : kToolCommands) {
        if (t.id == id) return t.tool;
    }
    return -1;
}

// Pen widths of the property menu.
constexpr int kPenWidths[] = {1, 2, 3, 4, 6, 8, 10};

// The property menu's items: (command, key) per submenu.
struct MenuItem {
    int id;
    const char* key;
};
constexpr MenuItem kPenItems[] = {{5771, "IDS_PENPIX1"}, {5772, "IDS_PENPIX2"}, {5773, "IDS_PENPIX3"},
                                  {5774, "IDS_PENPIX4"}, {5776, "IDS_PENPIX6"}, {5778, "IDS_PENPIX8"},
                                  {5780, "IDS_PENPIX10"}};
constexpr MenuItem kLineItems[] = {{5782, "IDS_SOLID"}, {5783, "IDS_DASH"}, {5784, "IDS_DOT"},
                                   {5785, "IDS_SOLIDDOT"}, {5786, "IDS_SOLIDDOT2"}};
constexpr MenuItem kFillItems[] = {{5787, "IDS_FULL"}, {5791, "IDS_R45"}, {5788, "IDS_L45"}, {5789, "IDS_CROSS"},
                                   {5790, "IDS_CROSS45"}, {5792, "IDS_HOR"}, {5793, "IDS_VER"}};

// Picture and whiteboard files the frame opens itself.
bool IsLocalBoardFile(const std::string& ext)
{
    for (const char* e : {"bmp", "jpg", "jpeg", "emf", "cur", "wmf", "gif", "qwb", "png"}) {
        if (ext == e) return true;
    }
    return false;
}

// The view area: the whiteboard background while no view is shown.
class CWBViewArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Color(g_crWBBack));
    }
};

}  // namespace

CWBFrame::CWBFrame(QWidget* parent, qv::IClock* clock)
    : QWidget(parent), m_clock(clock ? *clock : qv::DefaultClock())
{
    m_recordTimer.setInterval(kRecordTimerMs);
    connect(&m_recordTimer, &QTimer::timeout, this, [this] { m_drain.Poll(); });
    m_settings.send = [this](DWORD viewId, const BYTE* op, WORD n) { m_records.SendViewData(viewId, op, n); };
    m_skin.Reload();
    CreateControls();
    m_tempFolder = CWBTempFolder::ProcessFolder();
    // The pages of the last run are no longer anybody's.
    QTimer::singleShot(10, this, [this] { CWBTempFolder::Empty(m_tempFolder); });
    m_records.SetDrawRight(true);
    UpdateCommandUI();
}

CWBFrame::~CWBFrame() { Release(); }

void CWBFrame::CreateControls()
{
    m_toolbar = new CWBToolBar(this, m_skin);
    m_toolbar->SetCommand([this](int id) { OnCommand(id); });
    m_toolbar->HideButton(WBCmd::kOpen, g_nOpenFile == 0);
    m_toolbar->HideButton(WBCmd::kSave, g_nSaveFile == 0);
    m_palette.SetCommands({std::begin(kPaletteCells), std::end(kPaletteCells)});
    m_palette.SetImages(m_skin.Palette());
    m_palette.SetRows(2);
    m_palette.SetCommand([this](int id, int) { OnCommand(id); });
    for (int id : kPaletteCells) m_toolbar->HideButton(id, true);
    m_toolbar->SetDropDownButton(WBCmd::kPaletteTool);
    m_toolbar->SetDropDown([this](int id) {
        const QRect r = m_toolbar->ButtonRect(id);
        m_palette.Popup(m_toolbar->mapToGlobal(r.bottomLeft()).x(), m_toolbar->mapToGlobal(r.bottomLeft()).y() + 1,
                        this);
    });
    m_toolbar->SetButtonImage(WBCmd::kPaletteTool, CWBToolBar::ImageIndexOf(32806));

    m_colorButton = new CColorButton(m_toolbar);
    m_colorButton->setProperty("ctrlId", WBCmd::kColor);
    m_colorButton->SetColor(m_settings.crColor);
    m_colorButton->SetNotifyWindow(this);

    m_zoomCombo = new CSkinComboBox(m_toolbar, false);
    m_zoomCombo->setProperty("ctrlId", WBCmd::kZoomCombo);
    m_zoomCombo->setFont(g_fontUI);
    m_toolbar->SetControl(WBCmd::kZoomCombo, 78, m_zoomCombo);
    FillZoomCombo();
    connect(m_zoomCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (!m_filling) OnCommand(WBCmd::kZoomCombo);
    });

    m_pageCombo = new CSkinComboBox(m_toolbar, false);
    m_pageCombo->setProperty("ctrlId", WBCmd::kPageCombo);
    m_pageCombo->setFont(g_fontUI);
    m_pageCombo->addItem(QStringLiteral("1/1"));
    m_pageCombo->setCurrentIndex(0);
    m_toolbar->SetControl(WBCmd::kPageCombo, 65, m_pageCombo);
    connect(m_pageCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (!m_filling) OnCommand(WBCmd::kPageCombo);
    });
    // The colour swatch sits over its button: inset 4 at the sides, 18 down from... the
    // toolbar is one row high here, so it keeps 3 pixels at top and bottom.
    const QRect colorRect = m_toolbar->ButtonRect(WBCmd::kColor);
    m_colorButton->setGeometry(colorRect.adjusted(4, 3, -4, -3));
    m_toolbar->CheckButton(WBCmd::kFullScreen, false);

    m_tabs = new CWBTabBar(this);
    m_tabs->SetNotify([this](int code) { return OnTabNotify(code); });
    m_viewArea = new CWBViewArea(this);
    m_viewArea->setProperty("ctrlId", kPaneId);
}

void CWBFrame::FillZoomCombo()
{
    m_filling = true;
    m_zoomCombo->clear();
    m_zoomCombo->addItem(Lang("IDS_BEST_DISPLAY_MODE"));
    for (const char* z : {"25%", "50%", "75%", "100%", "125%", "150%"}) {
        m_zoomCombo->addItem(Lang("IDS_ZOOM_SCALE") + QString::fromLatin1(z));
    }
    m_zoomCombo->setCurrentIndex(0);
    m_zoomCombo->setEnabled(DrawAllowed());
    m_filling = false;
}

void CWBFrame::resizeEvent(QResizeEvent*)
{
    m_toolbar->setGeometry(0, 0, width(), CWBToolBar::kHeight);
    const QRect colorRect = m_toolbar->ButtonRect(WBCmd::kColor);
    m_colorButton->setGeometry(colorRect.adjusted(4, 3, -4, -3));
    const int top = CWBToolBar::kHeight;
    m_tabs->setGeometry(0, top, width(), CWBTabBar::kHeight);
    const int viewTop = top + CWBTabBar::kHeight;
    m_viewArea->setGeometry(0, viewTop, width(), std::max(0, height() - viewTop - 1));
}

void CWBFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_tabs->GetTabCount() == 0) {
        painter.fillRect(QRect(0, CWBToolBar::kHeight, width(), height() - CWBToolBar::kHeight), Color(g_crWBBack));
    }
    painter.setPen(Color(g_SkinInfo.crLine));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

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
    if (m_tabs) m_tabs->RemoveAllTabs();
    if (!m_tempFolder.empty()) CWBTempFolder::Empty(m_tempFolder);
}

// ---------------------------------------------------------------- IWBFrame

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

void CWBFrame::EnableDraw(BOOL enable)
{
    const bool on = enable != 0;
    if (on == DrawAllowed()) return;
    m_records.SetDrawRight(on);
    m_zoomCombo->setEnabled(on);
    m_colorButton->setEnabled(on);
    m_pageCombo->setEnabled(on && m_tabs->GetTabCount() > 0);
    m_tabs->setEnabled(on);
    m_toolbar->FullScreenButton()->setEnabled(on);
    UpdateCommandUI();
}

void CWBFrame::OnHookKey(int vk)
{
    if (!DrawAllowed()) return;
    if (vk == 0x21) OnCommand(WBCmd::kPrevPage);
    if (vk == 0x22) OnCommand(WBCmd::kNextPage);
}

void CWBFrame::SetPointerSync(BOOL on)
{
    m_settings.bPointerSync = on != 0;
    m_records.SetPointerSync(on != 0);
}

void CWBFrame::SetFullScreenCheck(bool on)
{
    if (m_toolbar->FullScreenButton()->GetCheck() != on) m_toolbar->FullScreenButton()->SetCheck(on);
}

// ---------------------------------------------------------------- session

void CWBFrame::OnLoginAccepted()
{
    m_drain.Hold();
    PostWindowMessage(this, WM_WB_LOGIN, 0, 0);
}

bool CWBFrame::event(QEvent* e)
{
    if (e->type() != CWindowMessageEvent::EventType()) return QWidget::event(e);
    const auto* msg = static_cast<CWindowMessageEvent*>(e);
    switch (msg->Message()) {
    case WM_WB_LOGIN:
        OnLoginMessage();
        break;
    case WM_COLORBUTTON_CHANGE:
        m_settings.crColor = static_cast<COLORREF>(msg->WParam());
        break;
    default:
        break;
    }
    return true;
}

void CWBFrame::OnLoginMessage()
{
    g_TraceLog.Write("CWBFrame::WindowProc() clear all wb Data\n");
    m_tabs->RemoveAllTabs();
    m_board.CloseAll();
    AfterLastTabGone();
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

// ---------------------------------------------------------------- records from the others

void CWBFrame::OnViewData(DWORD viewId, const BYTE* op, WORD n)
{
    m_board.OnViewData(viewId, op, n);
    m_viewArea->update();
}

void CWBFrame::OnOpenView(const WBOpenView& view)
{
    // A board that is open already is only brought forward: making room first would close
    // another board for nothing.
    if (view.HasKey()) {
        if (WBBoardView* existing = m_board.FindViewByKey(view.key)) {
            const DWORD id = existing->info.viewId;
            m_board.OnSelectView(id);
            m_tabs->SelectTabByKey(static_cast<int>(id));
            RefreshPageCombo();
            m_records.SendSelectView(id);
            return;
        }
    }
    MakeRoom();
    if (!m_board.CreateView(view)) return;
    if (view.zoomDenominator) {
        m_settings.nZoomNumerator = view.zoomNumerator;
        m_settings.nZoomDenominator = view.zoomDenominator;
        m_board.OnZoom(view.zoomNumerator, view.zoomDenominator);
    }
    ShowView(view.viewId, view.name);
    // Page pictures come through the page-file service once it downloads them.
}

void CWBFrame::OnCloseView(DWORD viewId)
{
    m_tabs->RemoveTab(static_cast<int>(viewId));
    m_board.OnCloseView(viewId);
    if (m_tabs->GetTabCount() == 0) AfterLastTabGone();
    m_viewArea->update();
}

void CWBFrame::OnSelectView(DWORD viewId)
{
    if (!m_board.FindView(viewId)) return;
    m_board.OnSelectView(viewId);
    m_tabs->SelectTabByKey(static_cast<int>(viewId));
    RefreshPageCombo();
    m_viewArea->update();
}

void CWBFrame::OnZoom(WORD numerator, WORD denominator)
{
    m_settings.nZoomNumerator = numerator;
    m_settings.nZoomDenominator = denominator;
    m_board.OnZoom(numerator, denominator);
    m_filling = true;
    if (numerator / 25 < m_zoomCombo->count()) m_zoomCombo->setCurrentIndex(numerator / 25);
    m_filling = false;
    m_viewArea->update();
}

bool CWBFrame::OnPage(DWORD viewId, WORD page)
{
    if (!m_board.OnPage(viewId, page)) return false;
    if (m_board.ActiveViewId() == viewId) {
        m_filling = true;
        m_pageCombo->setCurrentIndex(page);
        m_filling = false;
    } else {
        g_TraceLog.Write("SetCurPage Failed (pActiveView != pView) pageindex=%d\n", page);
    }
    m_viewArea->update();
    return true;
}

void CWBFrame::OnPointer(DWORD viewId, const BYTE* op)
{
    m_board.OnPointer(viewId, op);
    m_viewArea->update();
}

// ---------------------------------------------------------------- views and tabs

std::string CWBFrame::DefaultTitle()
{
    // The language text holds "%d" where the number of boards made so far goes; it is
    // not used as a format, so a text from the file cannot read the stack.
    std::string title = LoadLangString("IDS_WB");
    const std::string number = std::to_string(m_viewCounter);
    const std::size_t at = title.find("%d");
    if (at == std::string::npos) title += number;
    else title.replace(at, 2, number);
    return title;
}

void CWBFrame::ShowView(DWORD viewId, const std::string& label)
{
    m_pageCombo->setEnabled(DrawAllowed());
    m_tabs->AddTab(QString::fromStdString(label), static_cast<int>(viewId));
    m_tabs->SelectTabByKey(static_cast<int>(viewId));
    m_board.OnSelectView(viewId);
    RefreshPageCombo();
    m_toolbar->CloseButton()->setEnabled(DrawAllowed());
    UpdateCommandUI();
    update();
    m_viewArea->update();
}

void CWBFrame::RefreshPageCombo()
{
    WBBoardView* view = m_board.ActiveView();
    if (!view) return;
    m_filling = true;
    m_pageCombo->clear();
    const int n = static_cast<int>(view->pages.size());
    for (int i = 1; i <= n; ++i) m_pageCombo->addItem(QStringLiteral("%1/%2").arg(i).arg(n));
    m_pageCombo->setCurrentIndex(view->currentPage);
    m_filling = false;
}

void CWBFrame::AfterLastTabGone()
{
    m_tabs->hide();
    m_pageCombo->setEnabled(false);
    m_toolbar->CloseButton()->setEnabled(false);
    UpdateCommandUI();
    update();
}

void CWBFrame::CloseCurrentView()
{
    std::lock_guard<std::mutex> lock(m_viewCloseLock);
    const DWORD id = static_cast<DWORD>(m_tabs->GetCurrentKey());
    if (!id) return;
    // A running page transfer of the view ends with it (the page-file service's part).
    m_tabs->RemoveTab(static_cast<int>(id));
    m_board.OnCloseView(id);
    m_records.SendCloseView(id);
    if (m_tabs->GetTabCount() == 0) AfterLastTabGone();
}

void CWBFrame::MakeRoom()
{
    if (m_tabs->GetTabCount() >= kMaxTabs) CloseCurrentView();
}

void CWBFrame::ActivateCurrentTab()
{
    const DWORD id = static_cast<DWORD>(m_tabs->GetCurrentKey());
    if (!id) return;
    m_board.OnSelectView(id);
    RefreshPageCombo();
    m_records.SendSelectView(id);
    m_viewArea->update();
}

int CWBFrame::CloseWhiteBoard()
{
    if (m_tabs->GetTabCount() == 0) return 0;
    const bool ok = m_confirmClose ? m_confirmClose() : [] {
        CDlgMessageBox box(Lang("IDS_CLOSEPRO"), Lang("IDS_CLOSEWB"), 0, CDlgMessageBox::ButtonsOkCancel,
                           QApplication::activeWindow());
        return box.DoModal() == IDOK;
    }();
    if (!ok) return 0;
    CloseCurrentView();
    m_tabs->FixSelection();
    ActivateCurrentTab();
    return 1;
}

int CWBFrame::OnTabNotify(int code)
{
    if (!DrawAllowed()) return -1;
    if (code == CWBTabBar::kCloseRequest) {
        CloseWhiteBoard();
    } else if (code == CWBTabBar::kSelChange) {
        ActivateCurrentTab();
    }
    return 0;
}

// ---------------------------------------------------------------- local changes

bool CWBFrame::SendOp(const std::vector<BYTE>& op)
{
    if (op.empty()) return false;
    m_records.SendViewData(m_board.ActiveViewId(), op.data(), static_cast<WORD>(op.size()));
    m_viewArea->update();
    return true;
}

DWORD CWBFrame::NewWhiteboard(const std::string& name, LONG pageWidth, LONG pageHeight, WORD pages)
{
    if (!DrawAllowed()) return 0;
    MakeRoom();
    WBOpenView info;
    // Ids are made locally: the count of boards, the tick count and the thread.
    info.viewId = m_viewCounter + (m_clock.TickMs() << 16) + (m_meetingId << 8) + 1;
    while (m_board.FindView(info.viewId)) ++info.viewId;
    info.name = name.empty() ? DefaultTitle() : name;
    info.pageWidth = pageWidth;
    info.pageHeight = pageHeight;
    info.pageCount = pages;
    info.zoomNumerator = static_cast<WORD>(m_settings.nZoomNumerator);
    info.zoomDenominator = static_cast<WORD>(m_settings.nZoomDenominator);
    info.copyFlag = m_wbCopy;
    if (!m_board.CreateView(info)) return 0;
    ++m_viewCounter;
    ShowView(info.viewId, info.name);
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
    WBBoardView* view = m_board.FindView(id);
    if (!view || page == view->currentPage || !m_board.OnPage(id, page)) return false;
    m_records.SendPage(id, page);
    m_filling = true;
    m_pageCombo->setCurrentIndex(page);
    m_filling = false;
    m_viewArea->update();
    return true;
}

void CWBFrame::ChangePage(int delta)
{
    WBBoardView* view = m_board.ActiveView();
    if (!view) return;
    const int page = view->currentPage + delta;
    if (page < 0 || page >= static_cast<int>(view->pages.size())) return;
    GoToPage(static_cast<WORD>(page));
}

bool CWBFrame::SetZoom(WORD numerator, WORD denominator)
{
    if (!DrawAllowed() || denominator == 0) return false;
    m_settings.nZoomNumerator = numerator;
    m_settings.nZoomDenominator = denominator;
    OnCommand(WBCmd::kApplyZoom);
    return true;
}

// ---------------------------------------------------------------- files

int CWBFrame::OpenLocalFile(const char* path, const BYTE* folderKey, int wbCopy)
{
    if (!path || !*path) return 0;
    const std::string file = path;
    const std::string ext = CWBDoc::GetFileExtension(file);
    if (!IsLocalBoardFile(ext)) {
        // Other documents are converted to page pictures first (the document converter's part).
        g_TraceLog.Write("CWBFrame::OpenLocalFile %s: needs conversion\n", file.c_str());
        return 0;
    }
    if (!DrawAllowed()) return 0;
    if (folderKey) std::memcpy(m_folderKey, folderKey, sizeof m_folderKey);
    else std::memset(m_folderKey, 0, sizeof m_folderKey);
    m_wbCopy = static_cast<BYTE>(wbCopy);
    CWBDoc doc;
    if (!m_tempFolder.empty()) doc.SetTempFolder(m_tempFolder);
    const char* argv[] = {path};
    const int ok = doc.CreateFromFiles(1, argv);
    if (doc.GetPageCount() == 0) {
        if (m_message) m_message(LoadLangString("IDS_WB_FILE_DAMAGED"));
        return 0;
    }
    LONG w = 0, h = 0;
    doc.GetPageSize(&w, &h);
    const DWORD id = NewWhiteboard(CWBDoc::GetFileTitle(file), w > 0 ? w : CWBDoc::kDefaultWidth,
                                   h > 0 ? h : CWBDoc::kDefaultHeight, static_cast<WORD>(doc.GetPageCount()));
    if (!id) return 0;
    // The board's objects go to the others as the canvas's add operations, page by page.
    for (int p = 0; p < doc.GetPageCount(); ++p) {
        std::vector<LONG> ids;
        for (const auto& obj : doc.GetPage(p)->Objects()) ids.push_back(obj->GetId());
        for (LONG objId : ids) {
            if (auto obj = doc.RemoveObject(p, objId)) AddObject(static_cast<WORD>(p), std::move(obj));
        }
    }
    if (!ok && m_message) m_message(LoadLangString("IDS_WB_FILE_DAMAGED"));
    return 1;
}

bool CWBFrame::SaveActiveView(const std::string& path)
{
    WBBoardView* view = m_board.ActiveView();
    if (!view || path.empty()) return false;
    CWBDoc doc;
    if (!m_tempFolder.empty()) doc.SetTempFolder(m_tempFolder);
    doc.CreatePages(static_cast<int>(view->pages.size()), 0);
    for (std::size_t p = 0; p < view->pages.size(); ++p) {
        for (const auto& obj : view->pages[p].Objects()) {
            // A copy through the object's record, as the file and the wire carry it.
            std::vector<BYTE> record;
            obj->StoreRecord(record);
            auto copy = CreateDrawObjByClassName(obj->ClassName(), 0);
            qv::wb::ByteReader in(record.data(), record.size());
            if (copy && copy->LoadRecord(in)) doc.AddObject(static_cast<int>(p), std::move(copy));
        }
        doc.GetPage(static_cast<int>(p))->SetPicturePath(view->pages[p].PicturePath());
    }
    const bool ok = doc.SaveToFile(path) != 0;
    // The pictures belong to the view, not to this copy.
    for (int p = 0; p < doc.GetPageCount(); ++p) doc.GetPage(p)->SetPicturePath({});
    return ok;
}

// ---------------------------------------------------------------- commands

bool CWBFrame::IsCommandEnabled(int id) const
{
    if (id == WBCmd::kColor) return true;
    if (ToolOf(id) >= 0) return DrawAllowed();
    switch (id) {
    case WBCmd::kPaletteTool:
    case WBCmd::kPrevPage:
    case WBCmd::kNextPage:
    case WBCmd::kNew:
        return DrawAllowed();
    case WBCmd::kClose:
        return DrawAllowed() && m_tabs->GetTabCount() > 0;
    default:
        return true;
    }
}

bool CWBFrame::IsCommandChecked(int id) const
{
    const int tool = ToolOf(id);
    if (tool >= 0) return tool == m_settings.nTool;
    if (id == WBCmd::kPaletteTool)
        return m_settings.nTool != kToolNone && m_settings.nTool != kToolDeleteRect && m_settings.nTool != kToolSelect;
    if (id == WBCmd::kFullScreen) return m_toolbar->FullScreenButton()->GetCheck();
    return false;
}

void CWBFrame::UpdateCommandUI()
{
    for (int id : CWBToolBar::kButtons) {
        m_toolbar->EnableButton(id, IsCommandEnabled(id));
        m_toolbar->CheckButton(id, IsCommandChecked(id));
    }
    m_toolbar->CloseButton()->setEnabled(IsCommandEnabled(WBCmd::kClose));
}

void CWBFrame::OnTool(int id)
{
    const int tool = ToolOf(id);
    if (tool < 0 || tool == m_settings.nTool) return;
    m_settings.nTool = tool;
    if (tool != kToolDeleteRect && tool != kToolSelect) {
        m_toolbar->SetButtonImage(WBCmd::kPaletteTool, CWBToolBar::ImageIndexOf(id));
    }
    // The views hear of the tool change with the view manager.
    UpdateCommandUI();
}

QMenu* CWBFrame::BuildPropertyMenu()
{
    delete m_propertyMenu;
    auto* menu = new QMenu(this);
    m_propertyMenu = menu;
    auto addSub = [&](const char* titleKey, const MenuItem* items, std::size_t n, int checkedId) {
        QMenu* sub = menu->addMenu(Lang(titleKey) + QStringLiteral("    "));
        for (std::size_t i = 0; i < n; ++i) {
            QAction* a = sub->addAction(Lang(items[i].key));
            a->setData(items[i].id);
            a->setCheckable(true);
            a->setChecked(items[i].id == checkedId);
            const int id = items[i].id;
            connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
    };
    addSub("IDS_PENWI", kPenItems, std::size(kPenItems), 5770 + m_settings.nPenWidth);
    addSub("IDS_BLS", kLineItems, std::size(kLineItems), 5782 + m_settings.nLineStyle);
    addSub("IDS_FILLMODE", kFillItems, std::size(kFillItems), 5787 + m_settings.nFillStyle);
    menu->addSeparator();
    QAction* autoPen = menu->addAction(Lang("IDS_PEN_AUTO"));
    autoPen->setData(WBCmd::kPenDefaults);
    connect(autoPen, &QAction::triggered, this, [this] { OnCommand(WBCmd::kPenDefaults); });
    return menu;
}

void CWBFrame::OnLanguageChanged()
{
    BuildPropertyMenu();
    FillZoomCombo();
    // Open tabs keep their names; new boards take the new language's title.
    update();
}

void CWBFrame::ReloadSkin()
{
    m_skin.Reload();
    m_palette.SetImages(m_skin.Palette());
    m_toolbar->ReloadImages();
    update();
    m_viewArea->update();
}

void CWBFrame::OnCommand(int id)
{
    using namespace WBCmd;
    if (ToolOf(id) >= 0) {
        if (!DrawAllowed()) return;
        OnTool(id);
        return;
    }
    if (id >= 5771 && id <= 5780) {
        for (int w : kPenWidths) {
            if (id == 5770 + w) m_settings.nPenWidth = static_cast<BYTE>(w);
        }
        return;
    }
    if (id >= kLineStyleFirst && id <= kLineStyleLast) {
        m_settings.nLineStyle = static_cast<BYTE>(id - kLineStyleFirst);
        return;
    }
    if (id >= kFillFirst && id <= kFillLast) {
        m_settings.nFillStyle = static_cast<BYTE>(id - kFillFirst);
        return;
    }
    if (id >= kZoomFirst && id <= kZoomLast) {
        m_settings.nZoomNumerator = id - kApplyZoom;
        m_settings.nZoomDenominator = 100;
        return;
    }
    switch (id) {
    case kNew:
        if (DrawAllowed()) NewWhiteboard({}, CWBDoc::kDefaultWidth, CWBDoc::kDefaultHeight, 1);
        break;
    case kOpen: {
        const std::string path = m_fileChooser ? m_fileChooser(false, {}) : [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Open File..."), {},
                                                QStringLiteral("WB Files (*.qwb)"))
                .toStdString();
        }();
        if (!path.empty()) OpenLocalFile(path.c_str(), nullptr, 1);
        break;
    }
    case kSave: {
        WBBoardView* view = m_board.ActiveView();
        if (!view) {
            if (m_message) m_message(LoadLangString("IDS_NO_FILE_SAVE"));
            else {
                CDlgMessageBox box(Lang("IDS_QUVELAN"), Lang("IDS_NO_FILE_SAVE"), 0, CDlgMessageBox::ButtonsOk, this);
                box.DoModal();
            }
            break;
        }
        const std::string name = view->info.name;
        const std::string path = m_fileChooser ? m_fileChooser(true, name) : [&] {
            return QFileDialog::getSaveFileName(this, QStringLiteral("Save File..."), QString::fromStdString(name),
                                                QStringLiteral("WB Files (*.qwb)"))
                .toStdString();
        }();
        if (!path.empty()) SaveActiveView(path);
        break;
    }
    case kPrevPage:
        ChangePage(-1);
        break;
    case kNextPage:
        ChangePage(1);
        break;
    case kPageCombo:
        if (DrawAllowed() && m_pageCombo->currentIndex() >= 0) GoToPage(static_cast<WORD>(m_pageCombo->currentIndex()));
        m_viewArea->setFocus();
        break;
    case kZoomCombo:
        if (!DrawAllowed()) break;
        m_settings.nZoomNumerator = m_zoomCombo->currentIndex() * 25;
        m_settings.nZoomDenominator = 100;
        m_viewArea->setFocus();
        OnCommand(kApplyZoom);
        break;
    case kApplyZoom:
        if (!DrawAllowed()) break;
        m_records.SetZoom(static_cast<WORD>(m_settings.nZoomNumerator), static_cast<WORD>(m_settings.nZoomDenominator));
        m_board.OnZoom(static_cast<WORD>(m_settings.nZoomNumerator), static_cast<WORD>(m_settings.nZoomDenominator));
        m_records.SendZoom(static_cast<WORD>(m_settings.nZoomNumerator), static_cast<WORD>(m_settings.nZoomDenominator));
        m_viewArea->update();
        break;
    case kPenDefaults:
        m_settings.nPenWidth = 3;
        m_settings.nLineStyle = 0;
        m_settings.nFillStyle = 0;
        break;
    case kPaletteTool: {
        if (!DrawAllowed()) break;
        const int shown = m_toolbar->ButtonImage(kPaletteTool);
        if (shown >= 0) OnCommand(CWBToolBar::kButtons[shown]);
        const QRect r = m_toolbar->ButtonRect(kPaletteTool);
        m_palette.Popup(m_toolbar->mapToGlobal(r.bottomLeft()).x(), m_toolbar->mapToGlobal(r.bottomLeft()).y() + 1,
                        this);
        UpdateCommandUI();
        break;
    }
    case kFont: {
        bool ok = false;
        QFont initial(QString::fromStdString(qv::GbkToUtf8(qv::ReadGbkField(m_settings.font.lfFaceName,
                                                                             sizeof m_settings.font.lfFaceName))));
        initial.setPixelSize(std::abs(m_settings.font.lfHeight));
        const QFont chosen = QFontDialog::getFont(&ok, initial, this);
        if (ok) {
            LOGFONTA f = m_settings.font;
            f.lfHeight = -(chosen.pixelSize() > 0 ? chosen.pixelSize() : chosen.pointSize());
            f.lfWeight = chosen.bold() ? 700 : 400;
            f.lfItalic = chosen.italic();
            const std::string face = qv::Utf8ToGbk(chosen.family().toStdString());
            std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
            std::memcpy(f.lfFaceName, face.data(), std::min(face.size(), sizeof f.lfFaceName - 1));
            m_settings.font = f;
        }
        break;
    }
    case kProperties:
        if (DrawAllowed()) {
            QMenu* menu = BuildPropertyMenu();
            menu->popup(m_toolbar->mapToGlobal(QPoint(154, m_toolbar->height())));
        }
        break;
    case kFullScreen:
        if (DrawAllowed() && parentWidget()) PostWindowMessage(parentWidget()->parentWidget(), WM_WB_FULLSCREEN, 0, 0);
        break;
    case kClose:
        if (DrawAllowed()) CloseWhiteBoard();
        break;
    default:
        break;
    }
}
