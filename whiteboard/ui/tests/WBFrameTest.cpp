// The whiteboard frame offscreen: at most three tabs (a fourth board closes the current
// one and sends its close record), the command enable and check tables, the combos and
// the property commands changing the shared drawing settings, full screen, the close
// prompt, the right to draw, the skin buttons' width rule, saving and opening .qwb files
// (a damaged one opens what it can and says so), and shots in both languages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cstdio>
#include <fstream>

#include "common/ui/ColorButton.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/tests/TempDir.h"
#include "platform/Paths.h"
#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/WBBytes.h"
#include "common/LangText.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBMenuStyle.h"
#include "whiteboard/ui/WBTabBar.h"
#include "whiteboard/ui/WBToolBar.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"

namespace {

using wbtest::RecordLog;

// The client's main dialog as far as the frame reaches it: it takes posted messages.
class MainWindow : public QWidget {
public:
    std::vector<UINT> messages;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == CWindowMessageEvent::EventType()) {
            messages.push_back(static_cast<CWindowMessageEvent*>(e)->Message());
            return true;
        }
        return QWidget::event(e);
    }
};

class WBFrameTest : public ::testing::Test {
protected:
    explicit WBFrameTest(const std::string& language = "Simplified Chinese") : m_program(language)
    {
        host = new QWidget(&main);
        frame = new CWBFrame(host);
        frame->SetRecordSender(&log);
        frame->SetConfirmClose([this] {
            ++prompts;
            return answer;
        });
        frame->SetMessage([this](const std::string& text) { messages.push_back(text); });
        main.resize(800, 600);
        host->setGeometry(0, 0, 800, 600);
        WBRect r{0, 0, 800, 600};
        frame->MoveWindow(&r);
    }
    ~WBFrameTest() override { delete frame; }

    DWORD CurrentKey() const { return static_cast<DWORD>(frame->TabBar()->GetCurrentKey()); }
    // Another member's board of 800 x 600 pages arriving.
    void OpenRemote(DWORD viewId, const std::string& name, int pages)
    {
        WBOpenView view;
        view.viewId = viewId;
        view.name = name;
        view.pageWidth = 800;
        view.pageHeight = 600;
        view.pageCount = pages;
        const auto record = CWBRecords::BuildOpenView(view);
        frame->ApplyRecords(record.data(), record.size());
    }
    void ClickTab(int index)
    {
        const QPoint at = frame->TabBar()->TabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, frame->TabBar()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame->TabBar(), &press);
    }
    void DoubleClickTab(int index)
    {
        const QPoint at = frame->TabBar()->TabRect(index).center();
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, frame->TabBar()->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame->TabBar(), &dbl);
    }

    wbtest::ProgramDir m_program;
    MainWindow main;
    QWidget* host;
    CWBFrame* frame;
    RecordLog log;
    int prompts = 0;
    bool answer = true;
    std::vector<std::string> messages;
};

TEST_F(WBFrameTest, AFourthBoardClosesTheCurrentOneAndSendsItsCloseRecord)
{
    for (int i = 0; i < 3; ++i)
        frame->OnCommand(WBCmd::kNew);
    ASSERT_EQ(frame->TabBar()->GetTabCount(), 3);
    EXPECT_TRUE(frame->TabBar()->isVisible() || !main.isVisible());
    ClickTab(1);  // the middle board becomes the current one, not the oldest
    const DWORD middle = CurrentKey();
    EXPECT_EQ(log.blocks.back()[0], CWBRecords::kSelectView);
    EXPECT_EQ(qv::wb::GetU32(log.blocks.back().data() + 1), middle);
    log.blocks.clear();

    frame->OnCommand(WBCmd::kNew);

    EXPECT_EQ(frame->TabBar()->GetTabCount(), 3);
    EXPECT_EQ(frame->ViewManager()->Views().size(), 3u);
    EXPECT_EQ(frame->ViewManager()->FindView(middle), nullptr);
    // Close record of the middle board first, then the new board's open and select records,
    // then its canvas's scroll to the start.
    ASSERT_EQ(log.TypesSent(), (std::vector<BYTE>{CWBRecords::kCloseView, CWBRecords::kOpenView,
                                                  CWBRecords::kSelectView, CWBRecords::kViewData}));
    EXPECT_EQ(log.blocks[3][7], CWBCanvasOps::kScroll);
    EXPECT_EQ(log.blocks[0].size(), 5u);
    EXPECT_EQ(qv::wb::GetU32(log.blocks[0].data() + 1), middle);
    EXPECT_EQ(CurrentKey(), frame->ViewManager()->GetCurrentView()->GetViewId());
}

TEST_F(WBFrameTest, ReceivedRecordsOpenSelectAndZoomThroughTheTabs)
{
    for (int i = 0; i < 3; ++i)
        frame->OnCommand(WBCmd::kNew);
    const DWORD current = CurrentKey();
    log.blocks.clear();
    WBOpenView other;
    other.viewId = 0x12345678;
    other.name = "远程白板";
    other.pageWidth = 800;
    other.pageHeight = 600;
    other.pageCount = 2;
    other.key[0] = 7;
    auto record = CWBRecords::BuildOpenView(other);
    frame->ApplyRecords(record.data(), record.size());
    // Room was made: the current board closed (and said so); the new one is current.
    EXPECT_EQ(frame->TabBar()->GetTabCount(), 3);
    EXPECT_EQ(frame->ViewManager()->FindView(current), nullptr);
    EXPECT_EQ(CurrentKey(), other.viewId);
    EXPECT_EQ(frame->TabBar()->Label(2), QStringLiteral("远程白板"));
    EXPECT_EQ(frame->PageCombo()->count(), 2);
    ASSERT_EQ(log.TypesSent(), (std::vector<BYTE>{CWBRecords::kCloseView}));

    // The same key again only activates the board that has it.
    ClickTab(0);
    log.blocks.clear();
    other.viewId = 0x87654321;
    record = CWBRecords::BuildOpenView(other);
    frame->ApplyRecords(record.data(), record.size());
    EXPECT_EQ(CurrentKey(), 0x12345678u);
    EXPECT_EQ(frame->ViewManager()->FindView(0x87654321), nullptr);

    // Select and page back to back, then a zoom: the combos follow.
    std::vector<BYTE> block = {4, 0x78, 0x56, 0x34, 0x12, 6, 0x78, 0x56, 0x34, 0x12, 1, 0, 5, 50, 0, 100, 0};
    frame->ApplyRecords(block.data(), block.size());
    EXPECT_EQ(frame->ActiveView()->GetCurrentPage(), 1);
    EXPECT_EQ(frame->PageCombo()->currentIndex(), 1);
    EXPECT_EQ(frame->Settings().zoomNumerator, 50);
    EXPECT_EQ(frame->ActiveView()->Model().ZoomNumerator(), 50);
    EXPECT_EQ(frame->ZoomCombo()->currentIndex(), 2);
    // A zoom equal to the current one does not touch the combo.
    frame->ZoomCombo()->setCurrentIndex(5);
    block = {5, 50, 0, 100, 0};
    frame->ApplyRecords(block.data(), block.size());
    EXPECT_EQ(frame->ZoomCombo()->currentIndex(), 5);
    // A close record removes the tab.
    block = {3, 0x78, 0x56, 0x34, 0x12};
    frame->ApplyRecords(block.data(), block.size());
    EXPECT_EQ(frame->TabBar()->GetTabCount(), 2);
}

// The update rules, row by row: (command, right to draw, tool) -> enabled, checked.
struct RuleRow {
    int id;
    bool draw;
    int tool;
    bool enabled;
    bool checked;
};

TEST_F(WBFrameTest, CommandEnableAndCheckTables)
{
    const RuleRow rows[] = {
        {32806, true, WB_TOOL_FREEHAND, true, true},    {32806, false, WB_TOOL_FREEHAND, false, true},
        {32795, true, WB_TOOL_FREEHAND, true, false},   {32795, true, WB_TOOL_RECT, true, true},
        {32775, true, WB_TOOL_ERASER, true, true},      {32779, true, WB_TOOL_SELECT, true, true},
        {32810, true, WB_TOOL_FREEHAND, true, true},    {32810, true, WB_TOOL_SELECT, true, false},
        {32810, true, WB_TOOL_ERASER, true, false},     {32810, false, WB_TOOL_RECT, false, true},
        {32790, true, WB_TOOL_FREEHAND, true, false},   {32790, false, WB_TOOL_FREEHAND, false, false},
        {32792, false, WB_TOOL_FREEHAND, false, false}, {32771, true, WB_TOOL_FREEHAND, true, false},
        {32771, false, WB_TOOL_FREEHAND, false, false}, {32782, false, WB_TOOL_FREEHAND, true, false},
        {32782, true, WB_TOOL_FREEHAND, true, false},   {32807, true, WB_TOOL_TEXT, true, true},
    };
    // A new frame may draw until the client says otherwise.
    EXPECT_TRUE(frame->DrawAllowed());
    EXPECT_TRUE(frame->ZoomCombo()->isEnabled());
    EXPECT_TRUE(frame->ColorButton()->isEnabled());
    for (const RuleRow& row : rows) {
        frame->EnableDraw(TRUE);
        frame->Settings().tool = row.tool;
        frame->EnableDraw(row.draw ? TRUE : FALSE);
        frame->UpdateCommandUI();
        SCOPED_TRACE(testing::Message() << "command " << row.id << " draw " << row.draw << " tool " << row.tool);
        EXPECT_EQ(frame->IsCommandEnabled(row.id), row.enabled);
        EXPECT_EQ(frame->IsCommandChecked(row.id), row.checked);
        EXPECT_EQ(frame->ToolBar()->IsButtonEnabled(row.id), row.enabled);
        EXPECT_EQ(frame->ToolBar()->IsButtonChecked(row.id), row.checked);
    }
}

TEST_F(WBFrameTest, ToolCommandsSetTheToolAndThePaletteButtonShowsIt)
{
    struct Row {
        int id;
        int tool;
        int paletteImage;  // image 32810 shows afterwards (the last palette tool)
    } rows[] = {
        {32795, WB_TOOL_RECT, CWBToolBar::ImageIndexOf(32795)},
        {32779, WB_TOOL_SELECT, CWBToolBar::ImageIndexOf(32795)},
        {32775, WB_TOOL_ERASER, CWBToolBar::ImageIndexOf(32795)},
        {32807, WB_TOOL_TEXT, CWBToolBar::ImageIndexOf(32807)},
        {32806, WB_TOOL_FREEHAND, CWBToolBar::ImageIndexOf(32806)},
    };
    for (const Row& row : rows) {
        frame->OnCommand(row.id);
        EXPECT_EQ(frame->Settings().tool, row.tool) << row.id;
        EXPECT_EQ(frame->ToolBar()->ButtonImage(WBCmd::kPaletteTool), row.paletteImage) << row.id;
    }
    // A palette cell chosen with the mouse is the same command.
    frame->Palette().Choose(3);  // the rectangle
    EXPECT_EQ(frame->Settings().tool, WB_TOOL_RECT);
    // Without the right to draw tools stay.
    frame->EnableDraw(FALSE);
    frame->OnCommand(32800);
    EXPECT_EQ(frame->Settings().tool, WB_TOOL_RECT);
}

TEST_F(WBFrameTest, CombosAndPropertyCommandsChangeTheSharedSettings)
{
    frame->OnCommand(WBCmd::kNew);
    log.blocks.clear();
    // The zoom combo: entry i is i x 25 %, entry 0 is fit; each sends the zoom record.
    struct ZoomRow {
        int entry;
        int numerator;
    } zooms[] = {{3, 75}, {0, 0}, {6, 150}, {4, 100}};
    for (const ZoomRow& z : zooms) {
        frame->ZoomCombo()->setCurrentIndex(z.entry);
        emit frame->ZoomCombo()->activated(z.entry);
        EXPECT_EQ(frame->Settings().zoomNumerator, z.numerator);
        EXPECT_EQ(frame->Settings().zoomDenominator, 100);
        ASSERT_FALSE(log.blocks.empty());
        EXPECT_EQ(log.blocks.back(), (std::vector<BYTE>{5, static_cast<BYTE>(z.numerator), 0, 100, 0}));
    }
    EXPECT_EQ(frame->ActiveView()->Model().ZoomNumerator(), 100);

    // Pen width, line style, fill and the defaults.
    struct PropRow {
        int id;
        int width, line, fill;
    } props[] = {{5771, 1, 0, 0},  {5780, 10, 0, 0}, {5784, 10, 2, 0}, {5793, 10, 2, 6},
                 {5788, 10, 2, 1}, {5801, 3, 0, 0},  {5776, 6, 0, 0}};
    for (const PropRow& p : props) {
        frame->OnCommand(p.id);
        EXPECT_EQ(frame->Settings().penWidth, p.width) << p.id;
        EXPECT_EQ(frame->Settings().lineStyle, p.line) << p.id;
        EXPECT_EQ(frame->Settings().fillStyle, p.fill) << p.id;
    }
    // Zoom menu items only store.
    log.blocks.clear();
    frame->OnCommand(5925);
    EXPECT_EQ(frame->Settings().zoomNumerator, 125);
    EXPECT_TRUE(log.blocks.empty());

    // The property menu checks the current items.
    QMenu* menu = frame->BuildPropertyMenu();
    std::vector<int> checked;
    for (QAction* sub : menu->actions()) {
        if (!sub->menu())
            continue;
        for (QAction* a : sub->menu()->actions())
            if (a->isChecked())
                checked.push_back(a->data().toInt());
    }
    EXPECT_EQ(checked, (std::vector<int>{5776, 5782, 5787}));

    // The colour button's answer becomes the drawing colour.
    CWindowMessageEvent colour(WM_COLORBUTTON_CHANGE, 0x00FF00, 0);
    QApplication::sendEvent(frame, &colour);
    EXPECT_EQ(frame->Settings().color, 0x00FF00u);
}

TEST_F(WBFrameTest, PageComboAndPageKeysMoveThroughPagesAndSendPageRecords)
{
    const DWORD id = 0x01020304;
    OpenRemote(id, "three", 3);
    EXPECT_EQ(frame->PageCombo()->count(), 3);
    EXPECT_EQ(frame->PageCombo()->itemText(2), QStringLiteral("3/3"));
    log.blocks.clear();
    frame->PageCombo()->setCurrentIndex(2);
    emit frame->PageCombo()->activated(2);
    EXPECT_EQ(frame->ActiveView()->GetCurrentPage(), 2);
    ASSERT_EQ(log.blocks.size(), 1u);
    EXPECT_EQ(log.blocks[0], (std::vector<BYTE>{6, BYTE(id), BYTE(id >> 8), BYTE(id >> 16), BYTE(id >> 24), 2, 0}));
    // Page down on the last page changes nothing and sends nothing.
    frame->OnHookKey(0x22);
    EXPECT_EQ(log.blocks.size(), 1u);
    frame->OnHookKey(0x21);
    EXPECT_EQ(frame->ActiveView()->GetCurrentPage(), 1);
    EXPECT_EQ(frame->PageCombo()->currentIndex(), 1);
    // Without the right to draw the keys do nothing.
    frame->EnableDraw(FALSE);
    frame->OnHookKey(0x21);
    EXPECT_EQ(frame->ActiveView()->GetCurrentPage(), 1);
    EXPECT_EQ(log.blocks.size(), 2u);
}

TEST_F(WBFrameTest, FullScreenAsksTheMainWindowOnlyWithTheRightToDraw)
{
    frame->OnCommand(WBCmd::kFullScreen);
    QApplication::processEvents();
    EXPECT_EQ(main.messages, (std::vector<UINT>{WM_WB_FULLSCREEN}));
    frame->SetFullScreenCheck(true);
    EXPECT_TRUE(frame->IsCommandChecked(WBCmd::kFullScreen));
    EXPECT_TRUE(frame->ToolBar()->FullScreenButton()->GetCheck());
    frame->SetFullScreenCheck(false);
    EXPECT_FALSE(frame->IsCommandChecked(WBCmd::kFullScreen));

    frame->EnableDraw(FALSE);
    EXPECT_FALSE(frame->ToolBar()->FullScreenButton()->isEnabled());
    frame->OnCommand(WBCmd::kFullScreen);
    QApplication::processEvents();
    EXPECT_EQ(main.messages.size(), 1u);
}

TEST_F(WBFrameTest, ClosePromptClosesOnOkOnlyAndNeverWithoutTheRightToDraw)
{
    frame->OnCommand(WBCmd::kNew);
    frame->OnCommand(WBCmd::kNew);
    EXPECT_TRUE(frame->ToolBar()->CloseButton()->isEnabled());
    answer = false;
    DoubleClickTab(1);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(frame->TabBar()->GetTabCount(), 2);

    // Double-clicking a tab while drawing is not allowed neither prompts nor closes.
    frame->EnableDraw(FALSE);
    DoubleClickTab(1);
    frame->OnCommand(WBCmd::kClose);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(frame->TabBar()->GetTabCount(), 2);
    EXPECT_FALSE(frame->ToolBar()->CloseButton()->isEnabled());

    frame->EnableDraw(TRUE);
    answer = true;
    const DWORD closing = CurrentKey();
    log.blocks.clear();
    frame->OnCommand(WBCmd::kClose);
    EXPECT_EQ(frame->TabBar()->GetTabCount(), 1);
    ASSERT_EQ(log.TypesSent(), (std::vector<BYTE>{CWBRecords::kCloseView, CWBRecords::kSelectView}));
    EXPECT_EQ(qv::wb::GetU32(log.blocks[0].data() + 1), closing);
    EXPECT_EQ(qv::wb::GetU32(log.blocks[1].data() + 1), CurrentKey());

    EXPECT_EQ(frame->CloseWhiteBoard(), 1);
    EXPECT_EQ(frame->TabBar()->GetTabCount(), 0);
    EXPECT_FALSE(frame->TabBar()->isVisible());
    EXPECT_FALSE(frame->PageCombo()->isEnabled());
    EXPECT_FALSE(frame->ToolBar()->CloseButton()->isEnabled());
}

TEST_F(WBFrameTest, WithoutTheRightToDrawNothingIsSent)
{
    frame->OnCommand(WBCmd::kNew);
    frame->EnableDraw(FALSE);
    log.blocks.clear();
    frame->OnCommand(WBCmd::kNew);
    EXPECT_FALSE(frame->SetZoom(50, 100));
    frame->OnCommand(WBCmd::kZoomCombo);
    frame->OnCommand(WBCmd::kNextPage);
    ClickTab(0);
    const BYTE op[] = {1, 0, 0};
    frame->Settings().sendViewData(CurrentKey(), op, sizeof op);
    EXPECT_TRUE(log.blocks.empty());
    EXPECT_EQ(frame->ViewManager()->Views().size(), 1u);
    EXPECT_FALSE(frame->ActiveView()->Model().DrawEnabled());
}

TEST_F(WBFrameTest, SkinButtonsShowOnlyWhenTheToolbarIsWideEnough)
{
    struct Row {
        int open, save, width;
        bool shown;
    } rows[] = {{1, 1, 452, true}, {1, 1, 451, false}, {0, 0, 408, true}, {0, 0, 407, false}};
    main.show();
    for (const Row& r : rows) {
        g_nOpenFile = r.open;
        g_nSaveFile = r.save;
        frame->ToolBar()->resize(r.width, CWBToolBar::kHeight);
        frame->ToolBar()->resize(r.width + 1, CWBToolBar::kHeight);
        frame->ToolBar()->resize(r.width, CWBToolBar::kHeight);
        SCOPED_TRACE(r.width);
        EXPECT_EQ(frame->ToolBar()->FullScreenButton()->width(), r.shown ? 22 : 0);
        EXPECT_EQ(frame->ToolBar()->CloseButton()->width(), r.shown ? 22 : 0);
        if (r.shown) {
            EXPECT_EQ(frame->ToolBar()->FullScreenButton()->x(), r.width - 44);
            EXPECT_EQ(frame->ToolBar()->CloseButton()->x(), r.width - 22);
        }
    }
    g_nOpenFile = g_nSaveFile = 0;
}

// The records of a board's objects, page by page.
std::vector<std::vector<std::vector<BYTE>>> ObjectRecords(CWBView* view)
{
    std::vector<std::vector<std::vector<BYTE>>> pages;
    for (int p = 0; p < view->GetPageCount(); ++p) {
        pages.emplace_back();
        for (const auto& obj : view->Document().GetPage(p)->Objects())
            pages.back().push_back(wbtest::RecordOf(*obj));
    }
    return pages;
}

TEST_F(WBFrameTest, ABoardSavedAsQwbOpensEqualAndADamagedOneOpensWhatItCan)
{
    qv::test::TempDir dir;
    // A board of two pages with a rectangle, a stroke and a Chinese text.
    {
        CWBDoc two;
        two.CreatePages(2, 0);
        ASSERT_TRUE(two.SaveToFile(dir / "drawn.qwb"));
    }
    ASSERT_EQ(frame->OpenLocalFile((dir / "drawn.qwb").c_str(), nullptr, 1), 1);
    CWBView* view = frame->ActiveView();
    ASSERT_NE(view, nullptr);
    view->Document().AddObject(0, wbtest::Rect(11, {40, 60, 300, 200}));
    view->Document().AddObject(0, wbtest::Stroke(12, {{50, 300}, {90, 340}, {140, 320}, {200, 380}}));
    view->Document().AddObject(1, wbtest::Text(13, {100, 100, 400, 140}, "白板上的中文"));
    const auto before = ObjectRecords(view);

    const std::string path = dir / "board.qwb";
    frame->SetFileChooser([&](bool save, const std::string& name) {
        EXPECT_EQ(name, save ? "drawn" : "");
        return save ? path : std::string();
    });
    frame->OnCommand(WBCmd::kSave);
    ASSERT_TRUE(qv::FileExists(path));
    EXPECT_EQ(frame->CloseWhiteBoard(), 1);
    ASSERT_EQ(frame->ViewManager()->Views().size(), 0u);

    log.blocks.clear();
    frame->SetFileChooser([&](bool, const std::string&) { return path; });
    frame->OnCommand(WBCmd::kOpen);
    view = frame->ActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetTitle(), "board");
    EXPECT_EQ(ObjectRecords(view), before);
    // The others get the board, its scroll to the start and then every object as an add
    // operation.
    ASSERT_EQ(log.TypesSent(),
              (std::vector<BYTE>{CWBRecords::kOpenView, CWBRecords::kSelectView, CWBRecords::kViewData,
                                 CWBRecords::kViewData, CWBRecords::kViewData, CWBRecords::kViewData}));
    EXPECT_EQ(log.blocks[2][7], CWBCanvasOps::kScroll);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(log.blocks[i][7], CWBCanvasOps::kAdd);
    EXPECT_TRUE(messages.empty());

    // Cut inside the second page's object list: the first page opens, and the user is told.
    const std::string bytes = qv::test::ReadFile(path);
    const std::size_t cut = bytes.find("\xB0\xD7");  // GBK of the text's first character
    ASSERT_NE(cut, std::string::npos);
    qv::test::WriteFile(dir / "cut.qwb", bytes.substr(0, cut));
    ASSERT_EQ(frame->OpenLocalFile((dir / "cut.qwb").c_str(), nullptr, 1), 1);
    view = frame->ActiveView();
    EXPECT_EQ(view->GetTitle(), "cut");
    const auto partial = ObjectRecords(view);
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_EQ(partial[0], before[0]);
    EXPECT_TRUE(partial[1].empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadLangString("IDS_WB_FILE_DAMAGED"));
    // Nothing of the copy is left in the temporary folder.
    EXPECT_FALSE(qv::FileExists(frame->TempFolder() + "cut.qwb"));

    // Too damaged to read anything: not opened, and said so.
    qv::test::WriteFile(dir / "bad.qwb", "WBDOX");
    EXPECT_EQ(frame->OpenLocalFile((dir / "bad.qwb").c_str(), nullptr, 1), 0);
    EXPECT_EQ(messages.size(), 2u);

    // Save without a board: the message, nothing written.
    while (frame->CloseWhiteBoard()) {
    }
    frame->OnCommand(WBCmd::kSave);
    EXPECT_EQ(messages.back(), LoadLangString("IDS_NO_FILE_SAVE"));
}

TEST_F(WBFrameTest, ConvertedPagesWaitForTheirUploadBeforeTheyAreAnnounced)
{
    qv::test::TempDir dir;
    std::vector<std::string> pictures;
    for (int i = 0; i < 2; ++i) {
        QImage page(400, 300, QImage::Format_RGB32);
        page.fill(i ? Qt::yellow : Qt::cyan);
        pictures.push_back(dir / ("page" + std::to_string(i) + ".png"));
        ASSERT_TRUE(page.save(QString::fromStdString(pictures.back())));
    }
    const DWORD id = frame->OpenConvertedPages("报告", pictures);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(frame->PageCount(id), 2);
    EXPECT_EQ(frame->CurrentPage(id), 0);
    EXPECT_EQ(frame->ActiveViewId(), id);
    EXPECT_EQ(frame->TabBar()->Label(0), QStringLiteral("报告"));
    // Only the canvas's scroll went out: the board waits for its pictures' upload.
    for (const auto& block : log.blocks)
        EXPECT_EQ(block[0], CWBRecords::kViewData);
    log.blocks.clear();

    const BYTE key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7};
    frame->AnnounceUploadedView(id, key, 0xCAFE, 1, "127.0.0.1:8100:1;");
    ASSERT_EQ(log.TypesSent(), (std::vector<BYTE>{CWBRecords::kOpenView, CWBRecords::kSelectView}));
    const std::vector<BYTE>& open = log.blocks[0];
    EXPECT_EQ(qv::wb::GetU32(open.data() + 1), id);
    EXPECT_TRUE(std::equal(key, key + 16, open.begin() + 5));
    EXPECT_EQ(qv::wb::GetU32(open.data() + 21), 0xCAFEu);
    EXPECT_EQ(qv::wb::GetU16(open.data() + 47), 2);  // pages
    EXPECT_EQ(qv::wb::GetU16(open.data() + 49), 2);  // pictures to download
    EXPECT_EQ(open[51], 1);                          // whiteboard copy
    EXPECT_EQ(std::string(open.end() - 17, open.end()), "127.0.0.1:8100:1;");
    EXPECT_EQ(-1, frame->CurrentPage(12345));

    // Without the right to draw nothing goes out.
    log.blocks.clear();
    frame->EnableDraw(FALSE);
    frame->AnnounceUploadedView(id, key, 1, 0, "");
    EXPECT_EQ(frame->OpenConvertedPages("x", pictures), 0u);
    EXPECT_TRUE(log.blocks.empty());
}

TEST_F(WBFrameTest, LoginClearsEveryBoardAndStartsTheRecordTimer)
{
    frame->OnCommand(WBCmd::kNew);
    frame->OnLoginAccepted();
    QApplication::processEvents();
    EXPECT_EQ(frame->TabBar()->GetTabCount(), 0);
    EXPECT_TRUE(frame->ViewManager()->Views().empty());
    EXPECT_TRUE(frame->RecordsFlowing());
}

class WBFrameEnglishTest : public WBFrameTest {
protected:
    WBFrameEnglishTest() : WBFrameTest("English") {}
};

// The frame with boards open, in each language (look at them).
void DrawAndShoot(CWBFrame* frame, QWidget* main, const QString& name)
{
    frame->OnCommand(WBCmd::kNew);
    frame->NewWhiteboard();
    CWBView* view = frame->ActiveView();
    view->Document().AddObject(0, wbtest::Rect(21, {40, 60, 300, 200}));
    view->Document().AddObject(0, wbtest::Stroke(22, {{60, 260}, {120, 300}, {180, 280}, {260, 340}}));
    view->Document().AddObject(0, wbtest::Text(23, {80, 380, 400, 420}, "会议白板 Whiteboard"));
    main->show();
    QApplication::processEvents();
    wbtest::SaveShot(frame, name);
    EXPECT_EQ(frame->ZoomCombo()->itemText(3).toStdString(), LoadLangString("IDS_ZOOM_SCALE") + "75%");
}

// The visible top-level widget of a class, or null (tooltips and menus are windows).
QWidget* TopLevelOf(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

// A picture of widgets at their screen places, on white.
QImage Compose(std::initializer_list<QWidget*> widgets)
{
    QRect all;
    for (QWidget* w : widgets)
        all |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    QImage image(all.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (QWidget* w : widgets)
        p.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - all.topLeft(), w->grab());
    return image;
}

void SaveImage(const QImage& image, const QString& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (dir && *dir)
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Rows of a picture holding a nearly black pixel within columns [x0, x1).
std::vector<int> DarkRows(const QImage& image, int x0, int x1)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(image.pixel(x, y)) < 60) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// Every toolbar button with a tip shows its language text when the mouse rests on it;
// controls over buttons carry the same text. The property menu is owner-drawn: 22-pixel
// items in its submenus, a tick beside the current item only. Shots of both.
void ToolTipsAndPropertyMenu(CWBFrame* frame, QWidget* main, const QString& lang)
{
    const struct {
        int id;
        const char* key;
    } tips[] = {{32771, "IDS_WBTIP_NEW"},      {32775, "IDS_WBTIP_ERASE"},    {32779, "IDS_WBTIP_SELECT"},
                {32810, "IDS_WBTIP_TOOLS"},    {32784, "IDS_WBTIP_FONT"},     {32809, "IDS_WBTIP_PEN"},
                {32790, "IDS_WBTIP_PREVPAGE"}, {32792, "IDS_WBTIP_NEXTPAGE"}, {32808, "IDS_WBTIP_OPEN"},
                {32811, "IDS_WBTIP_SAVE"}},
      controls[] = {{32782, "IDS_WBTIP_COLOR"},
                    {32805, "IDS_WBTIP_ZOOM"},
                    {32791, "IDS_WBTIP_PAGE"},
                    {32814, "IDS_WBTIP_FULLSCREEN"},
                    {32815, "IDS_WBTIP_CLOSE"}};
    main->show();
    QApplication::processEvents();
    CWBToolBar* bar = frame->ToolBar();
    for (const auto& t : tips) {
        const QString text = QString::fromStdString(LoadLangString(t.key));
        ASSERT_NE(text, QStringLiteral("Not found")) << t.key;
        EXPECT_EQ(bar->Tip(t.id), text) << t.id;
        if (bar->IsButtonHidden(t.id))
            continue;
        const QPoint at = bar->ButtonRect(t.id).center();
        ASSERT_EQ(bar->ButtonAt(at), t.id);
        QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &help);
        EXPECT_TRUE(QToolTip::isVisible()) << t.id;
        EXPECT_EQ(QToolTip::text(), text) << t.id;
    }
    for (const auto& c : controls) {
        QWidget* control = frame->ToolTipControl(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->toolTip(), QString::fromStdString(LoadLangString(c.key))) << c.id;
    }
    // Between buttons there is no tip.
    const QPoint gap(bar->width() - 100, 10);
    ASSERT_EQ(bar->ButtonAt(gap), 0);
    QHelpEvent nowhere(QEvent::ToolTip, gap, bar->mapToGlobal(gap));
    QApplication::sendEvent(bar, &nowhere);
    EXPECT_FALSE(nowhere.isAccepted());

    // The shot: the toolbar with the tip of "new whiteboard" under it.
    const QPoint at = bar->ButtonRect(32771).center();
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &help);
    QApplication::processEvents();
    QWidget* tip = TopLevelOf("QTipLabel");
    ASSERT_NE(tip, nullptr);
    SaveImage(Compose({bar, tip}), QStringLiteral("wbtoolbar-tip-") + lang);
    QToolTip::hideText();

    // The property menu with its pen-width submenu open; 6 pixels is checked.
    frame->OnCommand(5776);
    frame->OnCommand(WBCmd::kProperties);
    QApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(TopLevelOf("QMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->mapToGlobal(QPoint(0, 0)), bar->mapToGlobal(QPoint(154, bar->height())));
    QMenu* pens = menu->actions().at(0)->menu();
    ASSERT_NE(pens, nullptr);
    EXPECT_TRUE(qobject_cast<CWBMenuStyle*>(pens->style()));
    menu->setActiveAction(menu->actions().at(0));
    pens->popup(menu->mapToGlobal(menu->actionGeometry(menu->actions().at(0)).topRight()));
    QApplication::processEvents();
    int checkedRow = -1;
    for (int i = 0; i < pens->actions().size(); ++i) {
        QAction* a = pens->actions().at(i);
        EXPECT_EQ(pens->actionGeometry(a).height(), CWBFrame::kPropertyItemHeight) << i;
        if (a->isChecked())
            checkedRow = i;
    }
    ASSERT_EQ(checkedRow, 4);  // 1, 2, 3, 4, 6 pixels
    const QImage drawn = pens->grab().toImage();
    const QRect checkedRect = pens->actionGeometry(pens->actions().at(checkedRow));
    for (int y : DarkRows(drawn, 1, CWBMenuStyle::kGutter)) {
        EXPECT_GE(y, checkedRect.top()) << "a tick outside the checked item";
        EXPECT_LE(y, checkedRect.bottom()) << "a tick outside the checked item";
    }
    EXPECT_FALSE(DarkRows(drawn, 1, CWBMenuStyle::kGutter).empty()) << "the checked item has a tick";
    // The item texts are drawn right of the icon column.
    EXPECT_FALSE(DarkRows(drawn.copy(checkedRect), CWBMenuStyle::kGutter + 2, checkedRect.width() - 2).empty());
    SaveImage(Compose({bar, menu, pens}), QStringLiteral("wbpropertymenu-") + lang);
    pens->hide();
    menu->hide();
}

TEST_F(WBFrameTest, ShotInChinese)
{
    DrawAndShoot(frame, &main, QStringLiteral("wbframe-zh"));
}
TEST_F(WBFrameEnglishTest, ShotInEnglish)
{
    DrawAndShoot(frame, &main, QStringLiteral("wbframe-en"));
    EXPECT_EQ(frame->ZoomCombo()->itemText(0), QStringLiteral("Best fit"));
    // The 78-pixel zoom box shows its first entry whole beside its arrow.
    QComboBox* zoom = frame->ZoomCombo();
    EXPECT_LE(zoom->fontMetrics().horizontalAdvance(zoom->itemText(0)) + 20, zoom->width());
    EXPECT_EQ(frame->TabBar()->Label(0), QStringLiteral("Whiteboard 0"));
}

// A language switch renames at once the boards named by the language's default title, in
// their tabs and as they are saved; a name given to a board, or one another member sent,
// stays. Each tab is as wide as its new label.
TEST_F(WBFrameEnglishTest, DefaultBoardNamesFollowTheLanguageSwitch)
{
    frame->OnCommand(WBCmd::kNew);
    frame->NewWhiteboard("Budget 2027");
    OpenRemote(0x12345678, "Whiteboard 5", 1);
    ASSERT_EQ(frame->TabBar()->Labels(), (QStringList{QStringLiteral("Whiteboard 0"), QStringLiteral("Budget 2027"),
                                                      QStringLiteral("Whiteboard 5")}));

    struct Row {
        const char* language;
        QStringList labels;
    } rows[] = {
        {"Simplified Chinese",
         {QStringLiteral("白板0"), QStringLiteral("Budget 2027"), QStringLiteral("Whiteboard 5")}},
        {"English", {QStringLiteral("Whiteboard 0"), QStringLiteral("Budget 2027"), QStringLiteral("Whiteboard 5")}},
    };
    for (const Row& row : rows) {
        SelectLanguageFile(row.language);
        frame->OnLanguageChanged();
        EXPECT_EQ(frame->TabBar()->Labels(), row.labels) << row.language;
        EXPECT_EQ(frame->TabBar()->property("labels").toStringList(), row.labels) << row.language;
        EXPECT_EQ(QString::fromStdString(frame->ViewManager()->Views().front()->GetTitle()), row.labels[0]);
        for (int i = 0; i < 3; ++i) {
            const int label = QFontMetrics(g_fontUI).horizontalAdvance(row.labels[i]);
            EXPECT_EQ(frame->TabBar()->TabWidth(i), std::max(50, label + 20)) << row.language << " " << i;
        }
    }
    // A board made after the switch takes the language's title at once.
    SelectLanguageFile("Simplified Chinese");
    frame->OnLanguageChanged();
    frame->OnCommand(WBCmd::kNew);
    EXPECT_EQ(frame->TabBar()->Label(frame->TabBar()->GetCurrentIndex()), QStringLiteral("白板3"));
}

TEST_F(WBFrameTest, ToolTipsAndPropertyMenuInChinese)
{
    ToolTipsAndPropertyMenu(frame, &main, QStringLiteral("zh"));
}
TEST_F(WBFrameEnglishTest, ToolTipsAndPropertyMenuInEnglish)
{
    ToolTipsAndPropertyMenu(frame, &main, QStringLiteral("en"));
}

}  // namespace
