/*
 * The whiteboard frame widget stacks a toolbar, a tab bar and the view manager. It turns toolbar,
 * combo, tab and palette commands into changes of the shared draw settings (m_settings) and of the
 * boards. Records from other members arrive through the On… handlers and are applied to views,
 * while local changes go out through m_records. Documents that are neither pictures nor boards are
 * turned into page pictures by m_converter in the process's temporary folder, then either opened
 * as a board or handed to the page-file service (m_files) for upload. Most user commands are gated
 * by DrawAllowed, which EnableDraw switches together with the controls. Notifications from other
 * threads (login accepted, queued records, conversion end) come back to this widget's thread as
 * queued invocations.
 */
#include "whiteboard/ui/WBFrame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <QTimer>
#include <cstring>
#include <limits>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/ColorButton.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "whiteboard/DocConverter.h"
#include "whiteboard/FileTrsMgr.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/ui/DlgConvertProgress.h"
#include "whiteboard/ui/TransferDialogs.h"
#include "whiteboard/ui/WBMenuStyle.h"
#include "whiteboard/ui/WBModule.h"
#include "whiteboard/ui/WBQtPainter.h"
#include "whiteboard/ui/WBTabBar.h"
#include "whiteboard/ui/WBTempFolder.h"
#include "whiteboard/ui/WBToolBar.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"

namespace {

// Takes only the red, green and blue channels, so the QColor is opaque.
QColor Color(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
// The looked-up text goes through fromStdString, so it is read as UTF-8.
QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

// Tool command -> tool number.
struct ToolCommand {
    int id;
    int tool;
};
// Maps toolbar command ids to tool numbers. ToolOf searches it linearly.
constexpr ToolCommand kToolCommands[] = {
    {32775, WB_TOOL_ERASER},        {32779, WB_TOOL_SELECT},   {32793, WB_TOOL_ICON},        {32780, WB_TOOL_LINE},
    {32794, WB_TOOL_ARROW},         {32795, WB_TOOL_RECT},     {32797, WB_TOOL_RECTFILL},    {32798, WB_TOOL_ROUNDRECT},
    {32799, WB_TOOL_ROUNDRECTFILL}, {32800, WB_TOOL_ELLIPSE},  {32801, WB_TOOL_ELLIPSEFILL}, {32807, WB_TOOL_TEXT},
    {32802, WB_TOOL_POLYGON},       {32804, WB_TOOL_POLYLINE}, {32806, WB_TOOL_FREEHAND},
};

// Returns -1 for an id that is not a tool command. OnCommand, IsCommandChecked and
// IsCommandEnabled use a result of 0 or above to tell tool commands from the others. For example,
// 32806 gives WB_TOOL_FREEHAND and 5771 gives -1.
int ToolOf(int id)
{
    for (const auto& t : kToolCommands) {
        if (t.id == id)
            return t.tool;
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
// Each pen item's id is 5770 plus its width in pixels, for example 5776 for width 6.
// BuildPropertyMenu checks 5770 + penWidth, and OnCommand maps an id back through kPenWidths.
constexpr MenuItem kPenItems[] = {{5771, "IDS_PENPIX1"}, {5772, "IDS_PENPIX2"}, {5773, "IDS_PENPIX3"},
                                  {5774, "IDS_PENPIX4"}, {5776, "IDS_PENPIX6"}, {5778, "IDS_PENPIX8"},
                                  {5780, "IDS_PENPIX10"}};
// Each line item's id is 5782 plus the line-style number that BuildPropertyMenu checks.
constexpr MenuItem kLineItems[] = {
    {5782, "IDS_SOLID"}, {5783, "IDS_DASH"}, {5784, "IDS_DOT"}, {5785, "IDS_SOLIDDOT"}, {5786, "IDS_SOLIDDOT2"}};
// Each fill item's id is 5787 plus the fill style, so the menu's order is not the numeric order:
// 5791 (style 4) is listed second.
constexpr MenuItem kFillItems[] = {{5787, "IDS_FULL"},    {5791, "IDS_R45"}, {5788, "IDS_L45"}, {5789, "IDS_CROSS"},
                                   {5790, "IDS_CROSS45"}, {5792, "IDS_HOR"}, {5793, "IDS_VER"}};

// The toolbar's tooltips: (button, key). The buttons with controls over them (colour,
// zoom, page, full screen, close) give the tip to the control.
constexpr MenuItem kToolTips[] = {
    {32771, "IDS_WBTIP_NEW"},      {32808, "IDS_WBTIP_OPEN"},       {32811, "IDS_WBTIP_SAVE"},
    {32775, "IDS_WBTIP_ERASE"},    {32779, "IDS_WBTIP_SELECT"},     {32810, "IDS_WBTIP_TOOLS"},
    {32782, "IDS_WBTIP_COLOR"},    {32784, "IDS_WBTIP_FONT"},       {32809, "IDS_WBTIP_PEN"},
    {32805, "IDS_WBTIP_ZOOM"},     {32790, "IDS_WBTIP_PREVPAGE"},   {32791, "IDS_WBTIP_PAGE"},
    {32792, "IDS_WBTIP_NEXTPAGE"}, {32814, "IDS_WBTIP_FULLSCREEN"}, {32815, "IDS_WBTIP_CLOSE"}};

// The name the font database lists the style of font under (the style of the face that
// draws it, else one of the family's of its weight and slant); empty when it has none. The
// font dialog finds a style by name, and names one it is not given in the interface's
// language ("粗体"), which no face's own style names are.
QString DatabaseStyleName(const QFont& font)
{
    // The first family of the font; it is empty when the font names none, and then the database
    // offers no styles.
    const QString family = font.families().value(0);
    const QStringList styles = QFontDatabase::styles(family);
    // QFontInfo describes the face the system actually matched, which may belong to another
    // family.
    const QFontInfo drawn(font);
    // Uses the matched face's own style name only if that face is of the requested family and the
    // database lists the style.
    if (drawn.family() == family && styles.contains(drawn.styleName()))
        return drawn.styleName();
    // Otherwise takes the first listed style whose bold and italic flags equal the font's. For a
    // bold upright font whose family lists Regular and Bold, Bold is chosen if the database marks
    // it bold and not italic.
    for (const QString& style : styles) {
        if (QFontDatabase::bold(family, style) == font.bold() && QFontDatabase::italic(family, style) == font.italic())
            return style;
    }
    // An empty name is returned when no style of the family matches.
    return {};
}

// Picture and whiteboard files the frame opens itself. Metafiles (emf, wmf) have no
// reader here: the office suite draws them into a page picture, as it does documents.
bool IsLocalBoardFile(const std::string& ext)
{
    // The comparison is exact, so an extension arriving in another case than these entries does
    // not count as local.
    for (const char* e : {"bmp", "jpg", "jpeg", "cur", "gif", "qwb"}) {
        if (ext == e)
            return true;
    }
    return false;
}

}  // namespace

// A null clock falls back to the default one.
CWBFrame::CWBFrame(QWidget* parent, qv::IClock* clock) : QWidget(parent), m_clock(clock ? *clock : qv::DefaultClock())
{
    // Move-page data is sent only when its length fits the WORD the records take; longer data is
    // dropped here.
    m_settings.sendViewData = [this](DWORD viewId, const BYTE* op, std::size_t n) {
        if (n <= 0xFFFF)
            m_records.SendViewData(viewId, op, static_cast<WORD>(n));
    };
    // Loaded before CreateControls, because the toolbar and the palette take their images from
    // m_skin.
    m_skin.Reload();
    m_records.SetDrawRight(true);  // the right to draw is 1 until the client says otherwise
    // The controls, the view manager among them, must exist before the transfer factory's lambda
    // or UpdateCommandUI can use them.
    CreateControls();
    // An empty folder name means no temporary folder. Later code checks for this: conversions
    // refuse to start and damaged boards cannot be rescued.
    m_tempFolder = CWBTempFolder::ProcessFolder();
    // Boards made from records put their page pictures here from the start.
    if (!m_tempFolder.empty())
        CWBDoc::SetDefaultTempFolder(m_tempFolder);
    // The view id is resolved through the view manager at each call, so the factory follows views
    // that are opened and closed later.
    m_transferWindows =
        std::make_unique<CTransferDialogs>([this](DWORD viewId) -> QWidget* { return m_viewMan->FindView(viewId); });
    // The progress dialog is a child of the frame. The converter reports to it, and Release hides
    // it.
    m_progress = new CDlgConvertProgress(this);
    m_converter = std::make_unique<CDocConverter>();
    // Where the office program can be neither jailed nor confined, office documents are
    // refused unless the user's settings allow converting them unconfined.
    CDocConverter::Tools tools;
    // Only a setting of exactly 1 allows unconfined conversion; a missing key reads as 0.
    tools.allowUnconfined = qv::IniFile::GetInt("Docrender", "AllowUnconfinedOffice", 0, g_strConfigIni) == 1;
    m_converter->SetTools(tools);
    m_converter->SetProgress(m_progress);
    m_converter->SetSink(this);
    // The timer polls the shared value of kOther conversions; StartConversion starts it.
    m_convertTimer.setInterval(kWBConvertTimerMs);
    connect(&m_convertTimer, &QTimer::timeout, this, [this] { OnConvertTimer(); });
    // The pages of the last run are no longer anybody's. Emptied now rather than a moment
    // later, when a document opened at once could already be converting in the folder.
    CWBTempFolder::Empty(m_tempFolder);
    // Sets the buttons' enabled and checked states from the initial settings and draw right.
    UpdateCommandUI();
}

CWBFrame::~CWBFrame()
{
    // Detaches the page-file service so it neither calls this frame nor keeps the window factory,
    // which is destroyed with the frame.
    SetFileTrsMgr(nullptr);
    // Stops draining and conversion, closes every board and empties the temporary folder before
    // the members go.
    Release();
    // The worker may still post its end; nothing of it is wanted now.
    m_converter->SetSink(nullptr);
    // Reset only after the sink is cleared and Release has waited for the worker.
    m_converter.reset();
}

// The previous service is detached only when it differs from the new one, so setting the same one
// again just re-registers it. Passing null detaches the current one.
void CWBFrame::SetFileTrsMgr(CFileTrsMgr* files)
{
    if (m_files && m_files != files) {
        m_files->SetFrame(nullptr);
        m_files->SetWindowFactory(nullptr);
    }
    m_files = files;
    if (m_files) {
        m_files->SetFrame(this);
        m_files->SetWindowFactory(m_transferWindows.get());
    }
}

void CWBFrame::CreateControls()
{
    m_toolbar = new CWBToolBar(this, m_skin);
    m_toolbar->SetCommand([this](int id) { OnCommand(id); });
    // The open and save buttons are hidden when the global flags are 0.
    m_toolbar->HideButton(WBCmd::kOpen, g_nOpenFile == 0);
    m_toolbar->HideButton(WBCmd::kSave, g_nSaveFile == 0);
    // The palette's cells are the commands in kPaletteCells. Their own toolbar buttons are hidden,
    // so those tools are reached through the pop-up.
    m_palette.SetCommands({std::begin(kPaletteCells), std::end(kPaletteCells)});
    m_palette.SetImages(m_skin.Palette());
    // Two rows, so the column count is the cell count halved and rounded up; 11 cells would give 6
    // columns.
    m_palette.SetRows(2);
    // A choice carries the cell's command id, and the cell index is ignored.
    m_palette.SetCommand([this](int id, int) { OnCommand(id); });
    for (int id : kPaletteCells)
        m_toolbar->HideButton(id, true);
    m_toolbar->SetDropDownButton(WBCmd::kPaletteTool);
    // The drop-down part of the palette button opens the pop-up one pixel below the button's
    // bottom-left corner, in screen coordinates.
    m_toolbar->SetDropDown([this](int id) {
        const QRect r = m_toolbar->ButtonRect(id);
        m_palette.Popup(m_toolbar->mapToGlobal(r.bottomLeft()).x(), m_toolbar->mapToGlobal(r.bottomLeft()).y() + 1,
                        this);
    });
    // The palette button starts with the image of command 32806, the freehand tool in
    // kToolCommands.
    m_toolbar->SetButtonImage(WBCmd::kPaletteTool, CWBToolBar::ImageIndexOf(32806));

    // The swatch notifies the frame, which stores the new colour in m_settings when its
    // WM_COLORBUTTON_CHANGE arrives in event().
    m_colorButton = new CColorButton(m_toolbar);
    m_colorButton->setProperty("ctrlId", WBCmd::kColor);
    m_colorButton->SetColor(m_settings.color);
    m_colorButton->SetNotifyWindow(this);

    m_zoomCombo = new CSkinComboBox(m_toolbar, false);
    m_zoomCombo->setProperty("ctrlId", WBCmd::kZoomCombo);
    m_zoomCombo->setFont(g_fontUI);
    // FillZoomCombo also places the combo on the toolbar, at a width that depends on the language.
    FillZoomCombo();
    // activated comes from a user's pick, and m_filling also screens out any pick while the frame
    // refills the list.
    connect(m_zoomCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (!m_filling)
            OnCommand(WBCmd::kZoomCombo);
    });

    m_pageCombo = new CSkinComboBox(m_toolbar, false);
    m_pageCombo->setProperty("ctrlId", WBCmd::kPageCombo);
    m_pageCombo->setFont(g_fontUI);
    // The page combo starts as "1/1" and gets a fixed width of 65. RefreshPageCombo fills it once
    // a board is shown.
    m_pageCombo->addItem(QStringLiteral("1/1"));
    m_pageCombo->setCurrentIndex(0);
    m_toolbar->SetControl(WBCmd::kPageCombo, 65, m_pageCombo);
    connect(m_pageCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (!m_filling)
            OnCommand(WBCmd::kPageCombo);
    });

    m_tabs = new CWBTabBar(this);
    // OnTabNotify's result goes back to the tab bar: -1 while drawing is not allowed, otherwise 0.
    m_tabs->SetNotify([this](int code) { return OnTabNotify(code); });
    m_viewMan = new CWBViewManView(this);
    m_viewMan->setProperty("ctrlId", kPaneId);
    // Drawing starts enabled, since the records got the draw right in the constructor before this
    // ran.
    m_viewMan->SetDrawEnabledAll(DrawAllowed());
    SetToolTips();
}

void CWBFrame::SetToolTips()
{
    // Each tip goes to the toolbar button and also to any control laid over that button. The
    // control covers the button, so only its own tip would show.
    for (const MenuItem& tip : kToolTips) {
        const QString text = Lang(tip.key);
        m_toolbar->SetTip(tip.id, text);
        if (QWidget* control = ToolTipControl(tip.id))
            control->setToolTip(text);
    }
}

// Null for ids that have no control over their button.
QWidget* CWBFrame::ToolTipControl(int id) const
{
    switch (id) {
    case WBCmd::kColor: return m_colorButton;
    case WBCmd::kZoomCombo: return m_zoomCombo;
    case WBCmd::kPageCombo: return m_pageCombo;
    case WBCmd::kFullScreen: return m_toolbar->FullScreenButton();
    case WBCmd::kClose: return m_toolbar->CloseButton();
    default: return nullptr;
    }
}

void CWBFrame::FillZoomCombo()
{
    // Set so that clearing and refilling the list cannot trigger a zoom command.
    m_filling = true;
    m_zoomCombo->clear();
    // The fit entry comes first, then 25 % to 150 % in steps of 25, so entry i stands for i × 25
    // %: entry 4 is 100 %.
    m_zoomCombo->addItem(Lang("IDS_BEST_DISPLAY_MODE"));
    for (const char* z : {"25%", "50%", "75%", "100%", "125%", "150%"}) {
        m_zoomCombo->addItem(Lang("IDS_ZOOM_SCALE") + QString::fromLatin1(z));
    }
    // 78 pixels, or as wide as the longest entry needs in the language's words.
    int width = kZoomComboWidth;
    // Measured per entry with 2 pixels of slack; the wider of this and the default width wins.
    for (int i = 0; i < m_zoomCombo->count(); ++i)
        width = std::max(width, m_zoomCombo->WidthToShow(m_zoomCombo->itemText(i)) + 2);
    // Placed again on every refill because the width depends on the language's words.
    m_toolbar->SetControl(WBCmd::kZoomCombo, width, m_zoomCombo);
    m_zoomCombo->setEnabled(DrawAllowed());
    m_filling = false;
    // Clearing lost the selection, so the entry for the current zoom is picked again.
    ShowZoom();
}

void CWBFrame::ShowZoom()
{
    // Fit is the first entry, then a step of 25 % per entry.
    const int index = m_settings.zoomNumerator / 25;
    m_filling = true;
    // An index past the last entry (more than 150 %) leaves the selection as it was.
    if (index < m_zoomCombo->count())
        m_zoomCombo->setCurrentIndex(index);
    m_filling = false;
}

void CWBFrame::resizeEvent(QResizeEvent*)
{
    // The layout top to bottom is toolbar, tab bar, then the view manager in the remaining height.
    m_toolbar->setGeometry(0, 0, width(), CWBToolBar::kHeight);
    // The colour swatch covers its button, inset 4 at the sides and 3 at top and bottom.
    m_colorButton->setGeometry(m_toolbar->ButtonRect(WBCmd::kColor).adjusted(4, 3, -4, -3));
    const int top = CWBToolBar::kHeight;
    m_tabs->setGeometry(0, top, width(), CWBTabBar::kHeight);
    const int viewTop = top + CWBTabBar::kHeight;
    // One pixel is left at the bottom for the line paintEvent draws; std::max keeps the height
    // from going negative in a very short frame.
    m_viewMan->setGeometry(0, viewTop, width(), std::max(0, height() - viewTop - 1));
}

void CWBFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With no board open, the tab bar is hidden and the area below the toolbar shows the board
    // background.
    if (m_tabs->GetTabCount() == 0) {
        painter.fillRect(QRect(0, CWBToolBar::kHeight, width(), height() - CWBToolBar::kHeight), Color(g_crWBBack));
    }
    painter.setPen(Color(g_SkinInfo.crLine));
    // The bottom line sits in the one-pixel row the view manager leaves free.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void CWBFrame::SetCmdMgr(CCmdMgr* cmd)
{
    // A null manager detaches the records' sender and the drain's queue.
    m_cmd = cmd;
    m_records.SetSender(cmd);
    // Records are taken from the command manager's whiteboard data queue.
    m_drain.SetQueue(cmd ? &cmd->WBDataQueue() : nullptr);
}

void CWBFrame::Release()
{
    // Draining stops first, so no record is applied to views that are about to close.
    m_drain.Stop();
    m_convertTimer.stop();
    // A running conversion is cancelled and then waited for, so the worker has stopped writing
    // into the temporary folder before it is emptied.
    if (m_converter && !m_converter->IsIdle())
        m_converter->Cancel();
    if (m_converter)
        m_converter->Wait();
    if (m_progress)
        m_progress->hide();
    // The guards allow Release to run again from the destructor after a first call.
    if (m_viewMan)
        m_viewMan->CloseAll();
    if (m_tabs)
        m_tabs->RemoveAllTabs();
    if (!m_tempFolder.empty())
        CWBTempFolder::Empty(m_tempFolder);
}

// ---------------------------------------------------------------- IWBFrame

void CWBFrame::GetWindowRect(WBRect* rect)
{
    if (!rect)
        return;
    // Right and bottom are exclusive: a geometry at x 10 with width 100 gives right 110.
    const QRect g = geometry();
    *rect = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CWBFrame::MoveWindow(const WBRect* rect)
{
    if (!rect)
        return;
    // The geometry is applied on every call, but scroll bars move only when the rectangle changed.
    setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (rect->left != m_lastRect.left || rect->top != m_lastRect.top || rect->right != m_lastRect.right ||
        rect->bottom != m_lastRect.bottom) {
        // The views' scroll bars move by the change in width and height. Going from 0,0,800,600 to
        // 0,0,1000,600 moves them by 200 and 0.
        m_viewMan->MoveScrollBarsAll((rect->right - rect->left) - (m_lastRect.right - m_lastRect.left),
                                     (rect->bottom - rect->top) - (m_lastRect.bottom - m_lastRect.top));
        // Remembered so the next call's change is measured from this rectangle.
        m_lastRect = *rect;
    }
}

void CWBFrame::EnableDraw(BOOL enable)
{
    const bool on = enable != 0;
    // Setting the current value again does nothing.
    if (on == DrawAllowed())
        return;
    // The new right goes to the records first, then every control that depends on it follows.
    m_records.SetDrawRight(on);
    m_viewMan->SetDrawEnabledAll(on);
    m_zoomCombo->setEnabled(on);
    m_colorButton->setEnabled(on);
    // The page combo stays disabled without a board even when drawing is allowed.
    m_pageCombo->setEnabled(on && m_tabs->GetTabCount() > 0);
    m_tabs->setEnabled(on);
    m_toolbar->FullScreenButton()->setEnabled(on);
    // Refreshes the toolbar buttons, most of which depend on the draw right.
    UpdateCommandUI();
}

void CWBFrame::OnHookKey(int vk)
{
    if (!DrawAllowed())
        return;
    // Key 0x21 leads to the previous-page command and 0x22 to the next-page command. Other keys,
    // and any key without the draw right, do nothing.
    if (vk == 0x21)
        OnCommand(WBCmd::kPrevPage);
    if (vk == 0x22)
        OnCommand(WBCmd::kNextPage);
}

void CWBFrame::SetPointerSync(BOOL on)
{
    // The setting is kept in three places: the draw settings, the records and every open view.
    m_settings.pointerSync = on != 0;
    m_records.SetPointerSync(on != 0);
    m_viewMan->SetPointerSyncAll(on);
}

void CWBFrame::SetFullScreenCheck(bool on)
{
    // The check is set only when it differs, so a call that matches the button's state changes
    // nothing.
    if (m_toolbar->FullScreenButton()->GetCheck() != on)
        m_toolbar->FullScreenButton()->SetCheck(on);
}

// ---------------------------------------------------------------- session

void CWBFrame::OnLoginAccepted()
{
    // Draining is held from here until the queued login message has removed the stale boards, so
    // no record is applied to a board about to go.
    m_drain.Hold();
    // Without a session object every board goes.
    const DWORD session = m_cmd ? m_cmd->LoginsSent() : std::numeric_limits<DWORD>::max();
    // The session is taken now, and the boards are dealt with on the frame's thread later. Without
    // a command manager the session is the largest DWORD, so every board counts as stale.
    QMetaObject::invokeMethod(
        this, [this, session] { OnLoginMessage(session); }, Qt::QueuedConnection);
}

DWORD CWBFrame::CurrentSession() const
{
    // 0 without a command manager.
    return m_cmd ? m_cmd->LoginsSent() : 0;
}

void CWBFrame::SendOpenView(CWBView* view, const WBOpenView& record)
{
    m_records.SendOpenView(record);
    // Tags the view with the session of the records just sent. A later login whose count is not
    // above this tag keeps the board.
    if (m_cmd)
        view->SetSession(m_cmd->SessionOfLastRecords());
}

bool CWBFrame::event(QEvent* e)
{
    // Only window-message events are handled here; every other event goes to QWidget.
    if (e->type() != CWindowMessageEvent::EventType())
        return QWidget::event(e);
    const auto* msg = static_cast<CWindowMessageEvent*>(e);
    switch (msg->Message()) {
    // The command id is the low 16 bits of wParam.
    case WM_COMMAND: OnCommand(static_cast<int>(msg->WParam() & 0xFFFF)); break;
    // Only the stored colour changes; the views are not told.
    case WM_COLORBUTTON_CHANGE: m_settings.color = static_cast<COLORREF>(msg->WParam()); break;
    case CDlgConvertProgress::kCancelMessage:
        // The timer stops and open-after-convert is cleared before the cancel, so a late end
        // neither opens nor uploads pages.
        m_convertTimer.stop();
        m_openAfterConvert = false;
        m_converter->Cancel();
        break;
    default: break;
    }
    // Every window-message event is reported as handled, including unknown messages.
    return true;
}

void CWBFrame::OnLoginMessage(DWORD session)
{
    g_TraceLog.Write("CWBFrame::WindowProc() clear all wb Data\n");
    // The server sends the session's board again. A board whose records went out after
    // this login went out is on the server already and stays: the user may have made it
    // while the answer was on its way here.
    std::vector<DWORD> stale;
    // A board is stale when its session is below the login's. With login session 5, a board tagged
    // 6 stays and one tagged 3 goes.
    for (CWBView* view : m_viewMan->Views())
        if (view->GetSession() < session)
            stale.push_back(view->GetViewId());
    // Tabs are keyed by view id, so the tab and the view are removed by the same id.
    for (DWORD id : stale) {
        m_tabs->RemoveTab(static_cast<int>(id));
        m_viewMan->CloseView(id);
    }
    if (m_tabs->GetTabCount() == 0) {
        AfterLastTabGone();
    } else if (!stale.empty()) {
        // Some boards remain but the selected one may have gone, so a tab is chosen again and its
        // view shown.
        m_tabs->FixSelection();
        m_viewMan->SelectView(static_cast<DWORD>(m_tabs->GetCurrentKey()));
        RefreshPageCombo();
    }
    // Draining is restarted and the hold from OnLoginAccepted is lifted.
    m_drain.Start();
    m_drain.Release();
    // Blocks that came while the login answer was on its way.
    OnRecordsQueued();
}

void CWBFrame::OnRecordsQueued()
{
    // At most one drain is posted at a time. The exchange lets any thread post it without a second
    // one being queued.
    if (m_drainPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first: a block queued from here on posts the next drain.
            m_drainPosted = false;
            // A queue's worth at a time, so a flood of records leaves room for other events.
            DWORD applied = 0;
            // Stops at the cap, when the drain stops running, or when nothing is pending.
            while (applied < CCmdMgr::kQueueCount && m_drain.IsRunning() && m_drain.ApplyPending())
                ++applied;
            // Reaching the cap exactly means more may be waiting, so another drain is posted
            // behind the other events.
            if (applied == CCmdMgr::kQueueCount)
                OnRecordsQueued();
        },
        Qt::QueuedConnection);
}

int CWBFrame::DrainRecords()
{
    // Drains synchronously with no cap, and returns how many records were applied.
    int applied = 0;
    while (m_drain.IsRunning() && m_drain.ApplyPending())
        ++applied;
    return applied;
}

// ---------------------------------------------------------------- records from the others

void CWBFrame::OnViewData(DWORD viewId, const BYTE* op, WORD n)
{
    // Data for an unknown view id is ignored.
    if (CWBView* view = m_viewMan->FindView(viewId))
        view->ProcessMovePage(op, n);
}

void CWBFrame::OnOpenView(const WBOpenView& record)
{
    // A board that is open already is only brought forward: making room first would close
    // another board for nothing.
    if (record.HasKey()) {
        // Boards are matched by key. A record without a key always makes a new view.
        if (CWBView* existing = m_viewMan->FindViewByKey(record.key)) {
            const DWORD id = existing->GetViewId();
            m_viewMan->SelectView(id);
            m_tabs->SelectTabByKey(static_cast<int>(id));
            RefreshPageCombo();
            // The selection is sent again so the others follow the board brought forward.
            m_records.SendSelectView(id);
            return;
        }
    }
    // At the tab limit, the selected board is closed to make room.
    MakeRoom();
    CWBView* view = m_viewMan->CreateRemoteView(&m_settings, record.viewId, record.name, record.pageWidth,
                                                record.pageHeight, record.pageCount, record.pictureCount);
    // If the view cannot be made, nothing more happens and no record is sent back.
    if (!view)
        return;
    view->SetBoardKey(record.key);
    ShowView(view);
    // Page pictures are fetched only for boards that have them.
    if (record.pictureCount > 0)
        StartDownload(view, record);
    // A denominator of 0 means the record carries no zoom, and the frame keeps its own.
    if (record.zoomDenominator) {
        m_settings.zoomNumerator = record.zoomNumerator;
        m_settings.zoomDenominator = record.zoomDenominator;
        view->ApplyZoom();
    }
    // The page is set after ShowView so that RefreshPageCombo then shows it.
    view->SetCurrentPage(record.currentPage);
    RefreshPageCombo();
}

void CWBFrame::OnCloseView(DWORD viewId)
{
    if (!m_viewMan->FindView(viewId))
        return;
    // Any transfer of the view is cancelled before the view goes. No close record is sent back,
    // since the close came from the others.
    CancelTransfer(viewId);
    m_tabs->RemoveTab(static_cast<int>(viewId));
    m_viewMan->CloseView(viewId);
    if (m_tabs->GetTabCount() == 0)
        AfterLastTabGone();
}

void CWBFrame::OnSelectView(DWORD viewId)
{
    if (!m_viewMan->FindView(viewId))
        return;
    m_tabs->SelectTabByKey(static_cast<int>(viewId));
    m_viewMan->SelectView(viewId);
    RefreshPageCombo();
}

// Applies the zoom to every view without sending a record, unlike the kApplyZoom command.
void CWBFrame::OnZoom(WORD numerator, WORD denominator)
{
    m_settings.zoomNumerator = numerator;
    m_settings.zoomDenominator = denominator;
    m_viewMan->ApplyZoomAll();
    ShowZoom();
}

bool CWBFrame::OnPage(DWORD viewId, WORD page)
{
    CWBView* view = m_viewMan->FindView(viewId);
    if (!view) {
        g_TraceLog.Write("ProcessViewPageInfo() Get View Failed ViewID=%d\n", static_cast<int>(viewId));
        return false;
    }
    // A page the view refuses makes this return false, and the combo is left alone.
    if (!view->SetCurrentPage(page)) {
        g_TraceLog.Write("SetCurPage Failed (pView->SetCurPage(%d) =False)\n", page);
        return false;
    }
    // Only the active board's page is shown in the combo. A change to another board still counts
    // as applied.
    if (view == ActiveView()) {
        m_filling = true;
        m_pageCombo->setCurrentIndex(page);
        m_filling = false;
    } else {
        g_TraceLog.Write("SetCurPage Failed (pActiveView != pView) pageindex=%d\n", page);
    }
    return true;
}

// Passes the pointer data to the view with a length of 19 bytes. Unknown views are ignored.
void CWBFrame::OnPointer(DWORD viewId, const BYTE* op)
{
    if (CWBView* view = m_viewMan->FindView(viewId))
        view->ShowRemotePointer(op, 19);
}

// ---------------------------------------------------------------- views and tabs

CWBView* CWBFrame::ActiveView() const
{
    // The tab key is the view id; key 0 means no tab is selected and gives null.
    const DWORD id = static_cast<DWORD>(m_tabs->GetCurrentKey());
    return id ? m_viewMan->FindView(id) : nullptr;
}

void CWBFrame::ShowView(CWBView* view)
{
    const DWORD id = view->GetViewId();
    // Tagged with the current session here. SendOpenView may tag it again with the session of the
    // records it sends.
    view->SetSession(CurrentSession());
    // The combo is enabled here because AfterLastTabGone disabled it when the last board went.
    m_pageCombo->setEnabled(DrawAllowed());
    m_tabs->AddTab(QString::fromStdString(view->GetTitle()), static_cast<int>(id));
    m_tabs->SelectTabByKey(static_cast<int>(id));
    m_viewMan->SelectView(id);
    RefreshPageCombo();
    UpdateCommandUI();
    update();
}

WBOpenView CWBFrame::OpenViewRecordOf(CWBView* view) const
{
    // Key, password, picture count and server list keep the record's defaults, and callers fill
    // them as needed.
    WBOpenView info;
    info.viewId = view->GetViewId();
    info.name = view->GetTitle();
    view->GetPageSize(&info.pageWidth, &info.pageHeight);
    // The page count is cut to the record's WORD.
    info.pageCount = static_cast<WORD>(view->GetPageCount());
    info.zoomNumerator = static_cast<WORD>(m_settings.zoomNumerator);
    info.zoomDenominator = static_cast<WORD>(m_settings.zoomDenominator);
    info.copyFlag = m_wbCopy;
    return info;
}

void CWBFrame::AnnounceView(CWBView* view)
{
    // Page pictures of the board go into the process's temporary folder.
    if (!m_tempFolder.empty())
        view->Document().SetTempFolder(m_tempFolder);
    ShowView(view);
    const int pictures = view->CountPicturePages();
    // Boards with page pictures are not announced here (see the comment below); only boards
    // without pictures are announced straight away.
    if (pictures > 0) {
        // Boards with page pictures are announced by the page-file service once their
        // upload has started (it calls back with the file key, password and server list).
        std::vector<std::string> paths;
        view->GetPicturePaths(&paths, pictures);
        // The pointers point into paths, which outlives the SendFile call.
        std::vector<const char*> argv;
        for (const std::string& p : paths)
            argv.push_back(p.c_str());
        LONG w = 0, h = 0;
        view->GetPageSize(&w, &h);
        const int size[2] = {static_cast<int>(w), static_cast<int>(h)};
        // Uses the stored folder key and copy flag. When the copy flag is set, the meeting id is
        // replaced by 0.
        if (!m_files || argv.empty() ||
            !m_files->SendFile(view->GetViewId(), m_folderKey, 0, m_wbCopy, qv::Utf8ToGbk(view->GetTitle()).c_str(),
                               size, argv.data(), static_cast<WORD>(argv.size()), m_wbCopy ? 0 : m_meetingId, 1)) {
            // A failed upload is only traced. The board stays open but is never announced to the
            // others.
            g_TraceLog.Write("CWBFrame::AnnounceView %u: the page pictures cannot go up\n", view->GetViewId());
        }
        return;
    }
    // A board without pictures is announced and selected at once.
    SendOpenView(view, OpenViewRecordOf(view));
    m_records.SendSelectView(view->GetViewId());
}

void CWBFrame::RefreshPageCombo()
{
    CWBView* view = ActiveView();
    // Without an active board the combo keeps whatever it showed.
    if (!view)
        return;
    m_filling = true;
    m_pageCombo->clear();
    const int n = view->GetPageCount();
    // Entries read "i/n" and the combo index is the view's page, so the pages count from 0. The
    // second of 3 pages is index 1 and shows "2/3".
    for (int i = 1; i <= n; ++i)
        m_pageCombo->addItem(QStringLiteral("%1/%2").arg(i).arg(n));
    m_pageCombo->setCurrentIndex(view->GetCurrentPage());
    m_filling = false;
}

void CWBFrame::AfterLastTabGone()
{
    // paintEvent fills the empty area while the tab bar is hidden.
    m_tabs->hide();
    m_pageCombo->setEnabled(false);
    UpdateCommandUI();
    update();
}

void CWBFrame::CloseCurrentView()
{
    // Closes are serialised through m_viewCloseLock.
    std::lock_guard<std::mutex> lock(m_viewCloseLock);
    const DWORD id = static_cast<DWORD>(m_tabs->GetCurrentKey());
    if (!id)
        return;
    // The transfer is cancelled before the view goes, so the service drops its dialog links first.
    CancelTransfer(id);
    m_tabs->RemoveTab(static_cast<int>(id));
    m_viewMan->CloseView(id);
    // Unlike OnCloseView, the close is sent to the others. No other tab is selected here; callers
    // that need one call FixSelection afterwards.
    m_records.SendCloseView(id);
    if (m_tabs->GetTabCount() == 0)
        AfterLastTabGone();
}

void CWBFrame::MakeRoom()
{
    // At the limit, the selected board is closed, not the oldest one.
    if (m_tabs->GetTabCount() >= kMaxTabs)
        CloseCurrentView();
}

void CWBFrame::ActivateCurrentTab()
{
    const DWORD id = static_cast<DWORD>(m_tabs->GetCurrentKey());
    if (!id)
        return;
    m_viewMan->SelectView(id);
    RefreshPageCombo();
    // A selection made locally is sent to the others.
    m_records.SendSelectView(id);
}

int CWBFrame::CloseWhiteBoard()
{
    // Returns 0 without asking when no board is open, and also when the user declines.
    if (m_tabs->GetTabCount() == 0)
        return 0;
    // An injected confirmation is used when set. Otherwise an OK/Cancel box asks, and only IDOK
    // counts as consent.
    const bool ok = m_confirmClose ? m_confirmClose() : [] {
        CDlgMessageBox box(Lang("IDS_CLOSEPRO"), Lang("IDS_CLOSEWB"), 0, CDlgMessageBox::ButtonsOkCancel,
                           QApplication::activeWindow());
        return box.DoModal() == IDOK;
    }();
    if (!ok)
        return 0;
    CloseCurrentView();
    // After the close, a remaining tab is selected and its board is shown and announced.
    m_tabs->FixSelection();
    ActivateCurrentTab();
    return 1;
}

int CWBFrame::OnTabNotify(int code)
{
    if (!DrawAllowed())
        return -1;
    // Codes other than a close request or a selection change are ignored.
    if (code == CWBTabBar::kCloseRequest) {
        CloseWhiteBoard();
    } else if (code == CWBTabBar::kSelChange) {
        ActivateCurrentTab();
    }
    return 0;
}

// ---------------------------------------------------------------- local changes

DWORD CWBFrame::NewWhiteboard(const std::string& title)
{
    // Returns 0 without the draw right or when the view cannot be made, and the new view's id
    // otherwise.
    if (!DrawAllowed())
        return 0;
    MakeRoom();
    // One entry with a null path: a one-page board that reads no file.
    const char* blank[] = {nullptr};
    CWBView* view = m_viewMan->CreateLocalView(&m_settings, 1, title, blank);
    if (!view)
        return 0;
    AnnounceView(view);
    view->ResetScroll();
    return view->GetViewId();
}

bool CWBFrame::GoToPage(int page)
{
    CWBView* view = ActiveView();
    // Nothing is sent unless the active view accepted the page.
    if (!DrawAllowed() || !view || !view->SetCurrentPage(page))
        return false;
    // The record goes out only after the page was applied locally.
    m_records.SendPage(view->GetViewId(), static_cast<WORD>(page));
    // m_filling keeps the combo's update from being taken as a user's pick.
    m_filling = true;
    m_pageCombo->setCurrentIndex(page);
    m_filling = false;
    return true;
}

void CWBFrame::ChangePage(int delta)
{
    // Page 0 with delta -1 asks for page -1, which goes through only if the view accepts it.
    if (CWBView* view = ActiveView())
        GoToPage(view->GetCurrentPage() + delta);
}

bool CWBFrame::SetZoom(int numerator, int denominator)
{
    // A zero denominator is refused, as is any change without the draw right.
    if (!DrawAllowed() || denominator == 0)
        return false;
    // The change goes through kApplyZoom, so the records, every view and the combo follow.
    m_settings.zoomNumerator = numerator;
    m_settings.zoomDenominator = denominator;
    OnCommand(WBCmd::kApplyZoom);
    return true;
}

// ---------------------------------------------------------------- files

void CWBFrame::StoreContext(const BYTE* folderKey, int wbCopy)
{
    // A null folder key is stored as an all-zero key.
    if (folderKey)
        std::memcpy(m_folderKey, folderKey, sizeof m_folderKey);
    else
        std::memset(m_folderKey, 0, sizeof m_folderKey);
    // The copy flag is cut to a BYTE.
    m_wbCopy = static_cast<BYTE>(wbCopy);
}

int CWBFrame::OpenLocalFile(const char* path, const BYTE* folderKey, int wbCopy)
{
    // Returns 1 when a board opened or a conversion started, and 0 otherwise.
    if (!path || !*path || !DrawAllowed())
        return 0;
    std::string file = path;
    const std::string ext = CWBDoc::GetFileExtension(file);
    if (!IsLocalBoardFile(ext)) {
        // Other documents become page pictures first; the board opens when they exist.
        if (!m_converter->IsIdle()) {
            // While another conversion runs, the stored context is left alone, so the running one
            // keeps its folder key and copy flag.
            StartConversion(file);  // only says that one is running
            return 0;
        }
        StoreContext(folderKey, wbCopy);
        // Set before the start because the end may be reported soon after, and it decides between
        // opening and uploading.
        m_openAfterConvert = true;
        if (StartConversion(file))
            return 1;
        // A conversion that did not start leaves nothing to open.
        m_openAfterConvert = false;
        return 0;
    }
    StoreContext(folderKey, wbCopy);
    bool damaged = false;
    std::string readable;
    if (ext == "qwb") {
        // A damaged file still gives the pages read before the damage: those are opened
        // from a copy in the temporary folder, and the user is told.
        CWBDoc probe;
        if (!m_tempFolder.empty())
            probe.SetTempFolder(m_tempFolder);
        if (!probe.LoadFromFile(file)) {
            // With no pages read, or with no temporary folder to hold a copy, the file is refused
            // and the damage is reported.
            if (probe.GetPageCount() == 0 || m_tempFolder.empty()) {
                if (m_message)
                    m_message(LoadLangString("IDS_WB_FILE_DAMAGED"));
                return 0;
            }
            damaged = true;
            // The readable pages are saved as a copy named after the file, inside the temporary
            // folder.
            readable = m_tempFolder + CWBDoc::GetFileTitle(file) + ".qwb";
            // If the copy cannot be saved, the function returns 0 without a message.
            if (!probe.SaveToFile(readable))
                return 0;
            file = readable;
        }
    }
    MakeRoom();
    const char* argv[] = {file.c_str()};
    // The board's title comes from the original path, not from the copy.
    CWBView* view = m_viewMan->CreateLocalView(&m_settings, 1, CWBDoc::GetFileTitle(path), argv);
    // The copy is removed once the view has been made from it, whether or not the view was made.
    if (!readable.empty())
        std::remove(readable.c_str());
    if (!view)
        return 0;
    AnnounceView(view);
    view->ResetScroll();
    // The damage is reported after the board is on screen.
    if (damaged && m_message)
        m_message(LoadLangString("IDS_WB_FILE_DAMAGED"));
    return 1;
}

bool CWBFrame::SaveActiveView(const std::string& path)
{
    CWBView* view = ActiveView();
    // False without an active board, with an empty path, or when the board's save reports 0.
    return view && !path.empty() && view->SaveBoard(path) != 0;
}

// ---------------------------------------------------------------- page files and conversions

void CWBFrame::AnnounceUploadedView(DWORD viewId, const BYTE* key, DWORD password, BYTE copyFlag,
                                    const char* serverList)
{
    CWBView* view = m_viewMan->FindView(viewId);
    // Requires the draw right, a known view and a key; otherwise nothing is announced.
    if (!DrawAllowed() || !view || !key)
        return;
    // The key is stored on the view so that a later open of the same board finds it through
    // FindViewByKey.
    view->SetBoardKey(key);
    WBOpenView record = OpenViewRecordOf(view);
    std::memcpy(record.key, key, sizeof record.key);
    record.password = password;
    record.copyFlag = copyFlag;
    // The record says how many page pictures the others must fetch.
    record.pictureCount = static_cast<WORD>(view->CountPicturePages());
    record.serverList = serverList ? serverList : "";
    SendOpenView(view, record);
    m_records.SendSelectView(viewId);
}

DWORD CWBFrame::OpenConvertedPages(const std::string& title, const std::vector<std::string>& pictures)
{
    // Returns 0 with no pictures or without the draw right; one page is made per picture.
    if (pictures.empty() || !DrawAllowed())
        return 0;
    MakeRoom();
    std::vector<const char*> argv;
    for (const std::string& p : pictures)
        argv.push_back(p.c_str());
    CWBView* view = m_viewMan->CreateLocalView(&m_settings, static_cast<int>(argv.size()), title, argv.data());
    if (!view)
        return 0;
    AnnounceView(view);
    view->ResetScroll();
    return view->GetViewId();
}

DWORD CWBFrame::ActiveViewId()
{
    const CWBView* view = ActiveView();
    return view ? view->GetViewId() : 0;
}

int CWBFrame::CurrentPage(DWORD viewId)
{
    const CWBView* view = m_viewMan->FindView(viewId);
    // -1 for an unknown view, as in PageCount.
    return view ? view->GetCurrentPage() : -1;
}

int CWBFrame::PageCount(DWORD viewId)
{
    const CWBView* view = m_viewMan->FindView(viewId);
    return view ? view->GetPageCount() : -1;
}

void CWBFrame::RepaintView(DWORD viewId)
{
    if (CWBView* view = m_viewMan->FindView(viewId))
        view->RepaintAll();
}

void CWBFrame::SetViewUpload(DWORD viewId, CFileSendJob* job)
{
    // The view keeps the job so CancelTransfer can tell an upload from a download.
    if (CWBView* view = m_viewMan->FindView(viewId))
        view->SetUploadDialog(job);
}

void CWBFrame::SetViewDownload(DWORD viewId, CFileRecJob* job)
{
    if (CWBView* view = m_viewMan->FindView(viewId))
        view->SetDownloadDialog(job);
}

void CWBFrame::SetViewPagesMissing(DWORD viewId, MissingReason reason)
{
    CWBView* view = m_viewMan->FindView(viewId);
    if (!view)
        return;
    // A missing server gives the IDS_LOGINFTPERROR text; every other reason gives IDS_MES81.
    view->SetMissingPagesKey(reason == kMissingNoServer ? "IDS_LOGINFTPERROR" : "IDS_MES81");
}

void CWBFrame::CancelTransfer(DWORD viewId)
{
    CWBView* view = m_viewMan->FindView(viewId);
    if (!view)
        return;
    // Read before the links are cleared. It decides which side is cancelled: any view without an
    // upload dialog cancels a download.
    const bool uploading = view->GetUploadDialog() != nullptr;
    // The view lets go first: the job may outlive it by a timer tick.
    view->SetUploadDialog(nullptr);
    view->SetDownloadDialog(nullptr);
    // Without a service, only the view's links are cleared.
    if (!m_files)
        return;
    if (uploading) {
        m_files->CancelUpload(viewId);
    } else {
        m_files->CancelDownload(viewId);
    }
}

void CWBFrame::StartDownload(CWBView* view, const WBOpenView& record)
{
    std::vector<std::string> paths;
    // One local path per page picture the record announces.
    view->GetPicturePaths(&paths, record.pictureCount);
    std::vector<const char*> argv;
    for (const std::string& p : paths)
        argv.push_back(p.c_str());
    // When the copy flag is set, the meeting id is replaced by 0. A failure is only traced, and
    // the board stays open without its pictures.
    if (!m_files || argv.empty() ||
        !m_files->DownloadFile(view->GetViewId(), record.key, record.password, record.compressFlag, argv.data(),
                               static_cast<WORD>(argv.size()), record.serverList.c_str(),
                               record.copyFlag ? 0 : m_meetingId)) {
        g_TraceLog.Write("CWBFrame: the pages of view %u cannot be fetched\n", view->GetViewId());
    }
}

int CWBFrame::OpenServerFile(const ST_WB_SERVER_FILE* file)
{
    if (!file)
        return 0;
    // A board already open by this key is only brought forward and announced as selected, and the
    // call still returns 1.
    if (CWBView* existing = m_viewMan->FindViewByKey(file->key)) {
        const DWORD id = existing->GetViewId();
        m_tabs->SelectTabByKey(static_cast<int>(id));
        m_viewMan->SelectView(id);
        RefreshPageCombo();
        m_records.SendSelectView(id);
        return 1;
    }
    // A file with no pages opens nothing.
    if (file->pageCount == 0)
        return 0;
    MakeRoom();
    WBOpenView record;
    // The id is made here because the board starts locally, although its pages come from the
    // server.
    record.viewId = m_viewMan->NewViewId();
    std::memcpy(record.key, file->key, sizeof record.key);
    record.password = file->password;
    record.pageWidth = file->pageWidth;
    record.pageHeight = file->pageHeight;
    record.pageCount = file->pageCount;
    // Every page of a server file is a picture to fetch.
    record.pictureCount = file->pageCount;
    record.zoomNumerator = static_cast<WORD>(m_settings.zoomNumerator);
    record.zoomDenominator = static_cast<WORD>(m_settings.zoomDenominator);
    // Copy flag 0 means the meeting id goes with the download.
    record.copyFlag = 0;
    record.compressFlag = file->compress;
    // The file's name arrives in GBK and is converted to UTF-8 for the view.
    record.name = qv::GbkToUtf8(file->name ? file->name : "");
    record.serverList = file->serverList ? file->serverList : "";
    CWBView* view = m_viewMan->CreateRemoteView(&m_settings, record.viewId, record.name, record.pageWidth,
                                                record.pageHeight, record.pageCount, record.pictureCount);
    if (!view)
        return 0;
    view->SetBoardKey(record.key);
    // The board is shown and announced before its download starts, so the others learn of it at
    // once.
    ShowView(view);
    SendOpenView(view, record);
    m_records.SendSelectView(record.viewId);
    StartDownload(view, record);
    return 1;
}

void CWBFrame::UploadToFolder(const char* path, const BYTE* folderKey, int wbCopy)
{
    if (!path || !*path)
        return;
    const std::string file = path;
    const std::string ext = CWBDoc::GetFileExtension(file);
    // A picture file (not a board) is sent as a one-page file with view id 0, so no board opens
    // here.
    if (IsLocalBoardFile(ext) && ext != "qwb") {
        LONG w = 0, h = 0;
        // If the picture's size cannot be read, or no service is set, nothing is sent.
        if (!CWBDoc::GetPictureSize(file, &w, &h) || !m_files)
            return;
        const int size[2] = {static_cast<int>(w), static_cast<int>(h)};
        const char* argv[] = {file.c_str()};
        // A null folder key sends an all-zero key.
        BYTE key[16] = {};
        if (folderKey)
            std::memcpy(key, folderKey, sizeof key);
        m_files->SendFile(0, key, static_cast<BYTE>(wbCopy), 0,
                          qv::Utf8ToGbk(CWBDoc::GetFileTitle(file) + "." + ext).c_str(), size, argv, 1, m_meetingId, 0);
        return;
    }
    // The message is shown, and the running conversion's context is left in place.
    if (!m_converter->IsIdle()) {
        StartConversion(file);  // only says that one is running
        return;
    }
    StoreContext(folderKey, wbCopy);
    // Cleared so that ConversionDone uploads the pages instead of opening them.
    m_openAfterConvert = false;
    StartConversion(file);
}

// ---------------------------------------------------------------- conversions

bool CWBFrame::StartConversion(const std::string& path)
{
    // Returns false without starting when a conversion is running or the temporary folder is
    // missing; only the first case tells the user.
    if (!m_converter->IsIdle()) {
        Tell("文档正在转换中，请在文档上传完毕后再开始新的文件转换。");
        return false;
    }
    if (m_tempFolder.empty() || !m_converter->Start(path.c_str(), m_tempFolder.c_str()))
        return false;
    // Documents of the outside kind end when the shared value says so.
    if (m_converter->GetKind() == CDocConverter::kOther)
        m_convertTimer.start();
    // True once the converter started; its end is reported later through OnConvertEnd or the
    // timer.
    return true;
}

// The result is copied into the queued call and handled on the frame's thread.
void CWBFrame::OnConvertEnd(CDocConverter*, const DocConvertResult& result)
{
    // The result carries the kind of the document it is of.
    QMetaObject::invokeMethod(
        this, [this, result] { OnConvertMessage(result); }, Qt::QueuedConnection);
}

void CWBFrame::OnConvertMessage(const DocConvertResult& result)
{
    // The end arrives after the converter went idle; one running again means this end is
    // of a conversion before it.
    if (!m_converter->IsIdle())
        return;
    // A finished conversion of any kind but kOther is completed here.
    if (result.end == DocConvertResult::End::Done) {
        // The outside kind is finished by the timer that watches the shared value.
        if (result.kind != CDocConverter::kOther)
            ConversionDone();
        return;
    }
    // Failure and cancellation both stop the timer and drop open-after-convert; ShowConvertFailure
    // stays silent for a cancel.
    m_convertTimer.stop();
    m_openAfterConvert = false;
    ShowConvertFailure(result);
}

void CWBFrame::OnConvertTimer()
{
    // Polls only while the converter is idle, which is how it is once the worker has ended for a
    // kOther document.
    if (!m_converter || !m_converter->IsIdle())
        return;
    // Keeps polling until the shared value reads kOk.
    if (m_converter->ReadShareMem() != wbconv::kOk)
        return;
    m_convertTimer.stop();
    // The progress dialog is ended here for kOther conversions, which the converter's own end does
    // not finish.
    m_progress->End();
    ConversionDone();
}

// Ends other than NoProgram and Failed, a cancel among them, show nothing.
void CWBFrame::ShowConvertFailure(const DocConvertResult& result)
{
    // Every failure is told, of every kind of document: a cancelled one only is not.
    if (result.end == DocConvertResult::End::NoProgram)
        Tell(LoadLangString("IDS_MES53"));
    else if (result.end == DocConvertResult::End::Failed)
        Tell(ConvertFailureText(result));
}

void CWBFrame::ConversionDone()
{
    // Page paths are asked for from 1 to the page count.
    const int n = m_converter->GetPageCount();
    const std::string name = m_converter->GetName();
    std::vector<std::string> pages;
    for (int i = 1; i <= n; ++i)
        pages.push_back(m_converter->GetPagePath(i));
    // A conversion with no pages neither opens nor uploads anything.
    if (pages.empty())
        return;
    // Cleared before opening, so a repeated end cannot open the pages twice.
    if (m_openAfterConvert) {
        m_openAfterConvert = false;
        OpenConvertedPages(name, pages);
        return;
    }
    LONG w = 0, h = 0;
    // The first page's size stands for the whole document in the upload.
    if (!CWBDoc::GetPictureSize(pages[0], &w, &h) || !m_files)
        return;
    g_TraceLog.Write("Ontimer()  StartSendWBFile FileName=%s\n", name.c_str());
    const int size[2] = {static_cast<int>(w), static_cast<int>(h)};
    std::vector<const char*> argv;
    for (const std::string& p : pages)
        argv.push_back(p.c_str());
    // Uploaded with view id 0 and the folder key and copy flag stored when the conversion began.
    m_files->SendFile(0, m_folderKey, m_wbCopy, 0, qv::Utf8ToGbk(name).c_str(), size, argv.data(),
                      static_cast<WORD>(argv.size()), m_meetingId, 0);
}

void CWBFrame::Tell(const std::string& text)
{
    // An injected message sink takes priority over the modal box.
    if (m_message) {
        m_message(text);
        return;
    }
    CDlgMessageBox box(Lang("IDS_QUVELAN"), QString::fromStdString(text), 0, CDlgMessageBox::ButtonsOk, this);
    box.DoModal();
}

// ---------------------------------------------------------------- commands

bool CWBFrame::IsCommandEnabled(int id) const
{
    // The colour swatch is enabled even without the draw right.
    if (id == WBCmd::kColor)
        return true;
    if (ToolOf(id) >= 0)
        return DrawAllowed();
    switch (id) {
    case WBCmd::kPaletteTool:
    case WBCmd::kPrevPage:
    case WBCmd::kNextPage:
    case WBCmd::kNew: return DrawAllowed();
    // Close also needs an open board.
    case WBCmd::kClose: return DrawAllowed() && m_tabs->GetTabCount() > 0;
    // Other commands are enabled.
    default: return true;
    }
}

bool CWBFrame::IsCommandChecked(int id) const
{
    const int tool = ToolOf(id);
    // A tool button is checked when its tool is the current one.
    if (tool >= 0)
        return tool == m_settings.tool;
    // The palette button is checked for any palette tool: any current tool but none, eraser or
    // select.
    if (id == WBCmd::kPaletteTool)
        return m_settings.tool != WB_TOOL_NONE && m_settings.tool != WB_TOOL_ERASER &&
               m_settings.tool != WB_TOOL_SELECT;
    if (id == WBCmd::kFullScreen)
        return m_toolbar->FullScreenButton()->GetCheck();
    return false;
}

void CWBFrame::UpdateCommandUI()
{
    // Each toolbar button's state is recomputed from the settings and the draw right; the close
    // button is separate.
    for (int id : CWBToolBar::kButtons) {
        m_toolbar->EnableButton(id, IsCommandEnabled(id));
        m_toolbar->CheckButton(id, IsCommandChecked(id));
    }
    m_toolbar->CloseButton()->setEnabled(IsCommandEnabled(WBCmd::kClose));
}

void CWBFrame::OnTool(int id)
{
    const int tool = ToolOf(id);
    // Choosing the current tool again does nothing.
    if (tool < 0 || tool == m_settings.tool)
        return;
    m_settings.tool = tool;
    // Eraser and select have their own buttons, so only the other tools change the palette
    // button's image.
    if (tool != WB_TOOL_ERASER && tool != WB_TOOL_SELECT) {
        m_toolbar->SetButtonImage(WBCmd::kPaletteTool, CWBToolBar::ImageIndexOf(id));
    }
    m_viewMan->ToolChangedAll();
    UpdateCommandUI();
}

QMenu* CWBFrame::BuildPropertyMenu()
{
    // The menu is rebuilt each time, so its checks follow the current settings and its texts the
    // current language.
    delete m_propertyMenu;
    auto* menu = new QMenu(this);
    m_propertyMenu = menu;
    // Owner-drawn; the submenus' items are 22 pixels high.
    menu->setStyle(new CWBMenuStyle(kPropertyTopItemHeight, menu));
    auto addSub = [&](const char* titleKey, const MenuItem* items, std::size_t n, int checkedId) {
        // The spaces leave room between the title and the submenu arrow.
        QMenu* sub = menu->addMenu(Lang(titleKey) + QStringLiteral("    "));
        sub->setStyle(new CWBMenuStyle(kPropertyItemHeight, sub));
        for (std::size_t i = 0; i < n; ++i) {
            QAction* a = sub->addAction(Lang(items[i].key));
            a->setData(items[i].id);
            a->setCheckable(true);
            a->setChecked(items[i].id == checkedId);
            const int id = items[i].id;
            connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
    };
    // Pen width 3 checks 5773. A width with no item, such as 5, checks nothing.
    addSub("IDS_PENWI", kPenItems, std::size(kPenItems), 5770 + m_settings.penWidth);
    // Line style 2 checks 5784.
    addSub("IDS_BLS", kLineItems, std::size(kLineItems), 5782 + m_settings.lineStyle);
    // Fill style 4 checks 5791, the second item.
    addSub("IDS_FILLMODE", kFillItems, std::size(kFillItems), 5787 + m_settings.fillStyle);
    menu->addSeparator();
    QAction* autoPen = menu->addAction(Lang("IDS_PEN_AUTO"));
    autoPen->setData(WBCmd::kPenDefaults);
    connect(autoPen, &QAction::triggered, this, [this] { OnCommand(WBCmd::kPenDefaults); });
    return menu;
}

void CWBFrame::OnLanguageChanged()
{
    // The texts of every control that shows language words are rebuilt.
    BuildPropertyMenu();
    m_progress->Retext();
    FillZoomCombo();
    SetToolTips();
    // Boards named by the language's default title are renamed in the new one; names a
    // file or another member gave stay.
    m_viewMan->RetitleDefaultViews();
    // Every tab is relabelled, so renamed default boards show their new titles.
    for (CWBView* view : m_viewMan->Views())
        m_tabs->SetLabel(static_cast<int>(view->GetViewId()), QString::fromStdString(view->GetTitle()));
    update();
}

void CWBFrame::ReloadSkin()
{
    m_skin.Reload();
    // New palette images may change the cell size, since it follows the first image.
    m_palette.SetImages(m_skin.Palette());
    m_toolbar->ReloadImages();
    if (m_progress)
        m_progress->ReloadSkin();
    update();
}

void CWBFrame::OnCommand(int id)
{
    using namespace WBCmd;
    // Tool commands are checked first; they need the draw right, unlike the setting ranges below.
    if (ToolOf(id) >= 0) {
        if (!DrawAllowed())
            return;
        OnTool(id);
        return;
    }
    // Only ids of listed widths change the pen. 5775 is in range but matches no width, so nothing
    // changes and the command still ends here.
    if (id >= 5771 && id <= 5780) {
        for (int w : kPenWidths) {
            if (id == 5770 + w)
                m_settings.penWidth = static_cast<BYTE>(w);
        }
        return;
    }
    // The style is the offset from the first line-style command.
    if (id >= kLineStyleFirst && id <= kLineStyleLast) {
        m_settings.lineStyle = static_cast<BYTE>(id - kLineStyleFirst);
        return;
    }
    if (id >= kFillFirst && id <= kFillLast) {
        m_settings.fillStyle = static_cast<BYTE>(id - kFillFirst);
        return;
    }
    // The id's distance from kApplyZoom becomes the percentage. It is only stored; applying takes
    // kApplyZoom.
    if (id >= kZoomFirst && id <= kZoomLast) {
        m_settings.zoomNumerator = id - kApplyZoom;
        m_settings.zoomDenominator = 100;
        return;
    }
    switch (id) {
    case kNew:
        if (DrawAllowed())
            NewWhiteboard();
        break;
    case kOpen: {
        // An injected file chooser is used when set; otherwise a dialog lists .qwb files.
        const std::string path = m_fileChooser ? m_fileChooser(false, {}) : [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Open File..."), {},
                                                QStringLiteral("WB Files (*.qwb)"))
                .toStdString();
        }();
        // The others get every object of the opened board.
        if (!path.empty() && OpenLocalFile(path.c_str(), nullptr, 1)) {
            if (CWBView* view = ActiveView())
                view->SendAllObjects();
        }
        break;
    }
    case kSave: {
        CWBView* view = ActiveView();
        // Without an active board, the user is told there is nothing to save.
        if (!view) {
            Tell(LoadLangString("IDS_NO_FILE_SAVE"));
            break;
        }
        const std::string name = view->GetTitle();
        // The board's title is offered as the file name.
        const std::string path = m_fileChooser ? m_fileChooser(true, name) : [&] {
            return QFileDialog::getSaveFileName(this, QStringLiteral("Save File..."), QString::fromStdString(name),
                                                QStringLiteral("WB Files (*.qwb)"))
                .toStdString();
        }();
        if (!path.empty())
            SaveActiveView(path);
        break;
    }
    case kPrevPage: ChangePage(-1); break;
    case kNextPage: ChangePage(1); break;
    case kPageCombo:
        // An empty combo has index -1, and no page is asked for.
        if (DrawAllowed() && m_pageCombo->currentIndex() >= 0)
            GoToPage(m_pageCombo->currentIndex());
        // Focus goes back to the board after the pick.
        if (CWBView* view = ActiveView())
            view->setFocus();
        break;
    case kZoomCombo:
        if (!DrawAllowed())
            break;
        // Entry i stands for i × 25 %, so entry 3 gives 75/100. The fit entry gives a numerator of
        // 0.
        m_settings.zoomNumerator = m_zoomCombo->currentIndex() * 25;
        m_settings.zoomDenominator = 100;
        if (CWBView* view = ActiveView())
            view->setFocus();
        OnCommand(kApplyZoom);
        break;
    case kApplyZoom:
        if (!DrawAllowed())
            break;
        // The order is: records first, then every view, the combo, and finally the record sent to
        // the others.
        m_records.SetZoom(static_cast<WORD>(m_settings.zoomNumerator), static_cast<WORD>(m_settings.zoomDenominator));
        m_viewMan->ApplyZoomAll();
        ShowZoom();
        m_records.SendZoom(static_cast<WORD>(m_settings.zoomNumerator), static_cast<WORD>(m_settings.zoomDenominator));
        break;
    case kPenDefaults:
        // Pen defaults: width 3, line style 0 and fill style 0.
        m_settings.penWidth = 3;
        m_settings.lineStyle = 0;
        m_settings.fillStyle = 0;
        break;
    case kPaletteTool: {
        if (!DrawAllowed())
            break;
        // The palette button's current image index picks a command from kButtons, which is run
        // before the pop-up opens.
        const int shown = m_toolbar->ButtonImage(kPaletteTool);
        if (shown >= 0)
            OnCommand(CWBToolBar::kButtons[shown]);
        const QRect r = m_toolbar->ButtonRect(kPaletteTool);
        m_palette.Popup(m_toolbar->mapToGlobal(r.bottomLeft()).x(), m_toolbar->mapToGlobal(r.bottomLeft()).y() + 1,
                        this);
        UpdateCommandUI();
        break;
    }
    case kFont: {
        // Opens at the board's font as its texts are drawn: the family that draws them (a
        // face this system lacks is not in the dialog's list) and the height in points.
        QFont initial = CWBQtPainter::ToQFont(m_settings.font);
        // A height of 0 falls back to the default whiteboard font's height.
        const int height = m_settings.font.lfHeight != 0 ? m_settings.font.lfHeight : DefaultWBFont().lfHeight;
        // Pixels become points through the vertical DPI: -16 at 96 dpi gives 12 pt.
        initial.setPointSizeF(std::abs(height) * 72.0 / logicalDpiY());
        initial.setStyleName(DatabaseStyleName(initial));
        QFontDialog dialog(initial, this);
        // Taken before exec, so a choice can be compared with what the dialog opened at.
        const QFont opened = dialog.currentFont();
        if (dialog.exec() != QDialog::Accepted)
            break;
        const QFont chosen = dialog.selectedFont();
        // OK without a change keeps the board's font as it is: a face this system lacks, a
        // style or height the dialog only comes near.
        if (chosen == opened)
            break;
        // A 12 pt choice at 96 dpi gives round(12 × 96 / 72) = 16 pixels, stored as -16; a
        // pixel-sized font gives its size directly.
        LOGFONTA f = m_settings.font;
        // The height is in pixels; the dialog answers in points.
        f.lfHeight =
            -(chosen.pixelSize() > 0 ? chosen.pixelSize() : qRound(chosen.pointSizeF() * logicalDpiY() / 72.0));
        // Only two weights are stored: 700 for bold and 400 for everything else.
        f.lfWeight = chosen.bold() ? 700 : 400;
        f.lfItalic = chosen.italic();
        f.lfUnderline = chosen.underline();
        f.lfStrikeOut = chosen.strikeOut();
        // The face name is stored in GBK, zero-filled first and cut one byte short so that it
        // stays terminated.
        const std::string face = qv::Utf8ToGbk(chosen.family().toStdString());
        std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
        std::memcpy(f.lfFaceName, face.data(), std::min(face.size(), sizeof f.lfFaceName - 1));
        m_settings.font = f;
        break;
    }
    case kProperties:
        if (DrawAllowed()) {
            QMenu* menu = BuildPropertyMenu();
            // The menu opens just below the toolbar, 154 pixels from its left edge.
            menu->popup(m_toolbar->mapToGlobal(QPoint(154, m_toolbar->height())));
        }
        break;
    case kFullScreen:
        // The request is posted to the parent's parent and needs both the draw right and a parent.
        if (DrawAllowed() && parentWidget())
            PostWindowMessage(parentWidget()->parentWidget(), WM_WB_FULLSCREEN, 0, 0);
        break;
    case kClose:
        // Closing asks for confirmation through CloseWhiteBoard, and needs the draw right.
        if (DrawAllowed())
            CloseWhiteBoard();
        break;
    default: break;
    }
}
