/*
 * Builds a frameless, top-most chooser that shows either twelve layout buttons or four
 * main-display buttons, sizes them to fit their translated captions and centres itself on the
 * first screen. ShowPage reads the host's state to enable and focus the current choice, then
 * starts two timers: the focus timer turns on the green frame that paintEvent draws, and the apply
 * timer later applies the focused button. Clicks, Return or Enter, and the apply timer all go
 * through ApplyFocused, which posts the button's command id to the command target and hides the
 * window. Other keys and the pointer leaving restart a two-second delay, and the pointer being
 * over the window defers it.
 */
#include "client/panels/DlgLayoutPopup.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "client/panels/DlgSecondScreen.h"
#include "client/panels/ICommandTarget.h"
#include "client/panels/QtScreenList.h"
#include "client/video/LayoutState.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

namespace {

// Caption keys in button order. The last entry is null because the chat button's caption depends
// on chatHidden, and UpdateLanguage and UpdateStates choose it.
constexpr const char* kLayoutKeys[CDlgLayoutPopup::kLayoutButtons] = {
    "IDS_MENU_1V",  "IDS_MENU_4V", "IDS_MENU_5V", "IDS_MENU_6V",  "IDS_MENU_8V", "IDS_MENU_10V",
    "IDS_MENU_13V", "IDS_MENU_TV", "IDS_MENU_9V", "IDS_MENU_16V", "IDS_MENU_2V", nullptr};  // chat: by state
constexpr const char* kDisplayKeys[CDlgLayoutPopup::kMainDisplayButtons] = {"IDS_MENU_MAINVIDEO", "IDS_MENU_MAINDOC",
                                                                            "IDS_MENU_SCREEN", "IDS_MENU_MEDIA"};
// Layout id for which UpdateStates disables the main-video button.
constexpr int kTrainingLayout = 7;
// Layout id with no button index of its own; UpdateStates focuses button 10 for it.
constexpr int kTwoWindowLayout = 11;
constexpr COLORREF kFrameColour = 65280;  // green

}  // namespace

// Until the main window hands in its own host: nothing to mark, nothing to hide.
class CDlgLayoutPopup::MainHost final : public ILayoutPopupHost {
public:
    // A default state has manageRight false, so until a real host is set every button on either
    // page is disabled.
    LayoutPopupState PopupState() override { return {}; }
    void HideDeviceDialog() override {}
};

namespace {

// The caption's lines: broken at line feeds and spaces only, never inside a word, so a
// Chinese item (no spaces) keeps to one line and its button is made wide enough for it.
QStringList CaptionLines(const QFont& font, const QString& text, int width)
{
    // Words are added to the current line until the next one would pass width. The first word of a
    // line is always kept even if it alone is wider, so an unbreakable word overflows rather than
    // being split. Example: with "Show chat" too wide, the result is "Show" and "chat". An empty
    // paragraph still yields one empty line.
    const QFontMetrics fm(font);
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines;
}

// The chooser's buttons are larger than their pictures: the picture's corners and edges
// stay as drawn and its middle stretches, instead of the picture repeating.
class CChooserButton final : public CSkinButton {
public:
    explicit CChooserButton(QWidget* parent) : CSkinButton(false, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage* pic = nullptr;
        COLORREF color = 0;
        const QFont* font = nullptr;
        CurrentState(&pic, &color, &font);
        QPainter g(this);
        if (pic && !pic->isNull()) {
            // Corner size: at most 4 and at most a third of the picture, so the middle source
            // slice never has a negative size. A 9x9 picture gives 3; a 30x24 picture gives 4.
            const int m = std::min({4, pic->width() / 3, pic->height() / 3});
            const int pw = pic->width(), ph = pic->height(), w = width(), h = height();
            // Destination grid. For a 116x80 button with m 4, the columns are 0-4, 4-112 and
            // 112-116; only the middle cells stretch.
            const int xs[4] = {0, m, w - m, w}, ys[4] = {0, m, h - m, h};
            const int sx[4] = {0, m, pw - m, pw}, sy[4] = {0, m, ph - m, ph};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    g.drawImage(QRect(xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r]), *pic,
                                QRect(sx[c], sy[r], sx[c + 1] - sx[c], sy[r + 1] - sy[r]));
        }
        if (DrawsCaption() && !text().isEmpty()) {
            g.setFont(*font);
            g.setPen(ToQColor(color));
            const QRect caption = CaptionRect();
            const QStringList lines =
                CaptionLines(*font, text(), caption.width() - 2 * CDlgLayoutPopup::kCaptionMargin);
            DrawTextRef(g, caption, lines.join(QLatin1Char('\n')), DT_CENTER | DT_NOPREFIX);
        }
    }
};

// Buttons start hidden; SetPage shows the current page's set. StrongFocus lets both mouse presses
// and focusNextChild or focusPreviousChild move the focus among them.
CSkinButton* MakeButton(QWidget* parent, UINT id, const QFont& font)
{
    auto* button = new CChooserButton(parent);
    SetCtrlId(button, static_cast<int>(id));
    button->SetBitmaps(124, 126, 125, 127);
    button->resize(CDlgLayoutPopup::kButtonWidth, CDlgLayoutPopup::kButtonHeight);
    button->SetDrawCaption(true);
    button->SetFont(font);
    button->setFocusPolicy(Qt::StrongFocus);
    button->hide();
    return button;
}

}  // namespace

// Whichever size unit the UI font uses is raised by 3; a font with neither a positive pixel size
// nor a positive point size keeps its size.
QFont CDlgLayoutPopup::MakePopupFont(const QFont& ui)
{
    QFont font = ui;
    if (ui.pixelSize() > 0)
        font.setPixelSize(ui.pixelSize() + 3);
    else if (ui.pointSizeF() > 0)
        font.setPointSizeF(ui.pointSizeF() + 3);
    // 500 lighter than a normal UI font would be below any weight; such a font is drawn
    // in the default weight.
    const int weight = static_cast<int>(ui.weight()) - 500;
    // Bold (700) becomes 200. Normal (400) gives -100, which is below Thin, so Normal is used
    // instead.
    font.setWeight(weight < static_cast<int>(QFont::Thin) ? QFont::Normal : static_cast<QFont::Weight>(weight));
    return font;
}

CDlgLayoutPopup::CDlgLayoutPopup(QWidget* parent)
    : CPanelWindow(kDialogId, parent), m_screens(&CQtScreenList::Instance())
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    m_mainHost = std::make_unique<MainHost>();
    // Every timer id goes to OnTimer; the timer set is a child of this window.
    m_timers = new CTimerSet([this](int id) { OnTimer(id); }, this);
    m_font = MakePopupFont(g_fontUI);
    LocalizeDialog(this, kDialogId);
    for (int i = 0; i < kLayoutButtons; ++i)
        m_layout[i] = MakeButton(this, kFirstLayoutId + i, m_font);
    for (int i = 0; i < kMainDisplayButtons; ++i) {
        m_display[i] = MakeButton(this, kFirstMainDisplayId + i, m_font);
        // The disabled caption colour depends on the skin index, and UpdateSkin sets it again when
        // the skin changes.
        const COLORREF disabled = g_SkinInfo.nSkinIndex == 1 ? RGB(192, 192, 192) : 0;
        m_display[i]->SetTextColors(0, 0, 0, disabled);
    }
    // A click applies the clicked button, which takes the focus as it is pressed.
    for (CSkinButton* button : findChildren<CSkinButton*>()) {
        connect(button, &QAbstractButton::pressed, button, [button] { button->setFocus(Qt::MouseFocusReason); });
        connect(button, &QAbstractButton::clicked, this, [this] { ApplyFocused(); });
        button->installEventFilter(this);
    }
    // Starting size only. It equals the layouts page at the least button size, and PlaceButtons
    // resizes the window once a page is set.
    resize(518, 308);
    hide();
}

CDlgLayoutPopup::~CDlgLayoutPopup() = default;

ILayoutPopupHost* CDlgLayoutPopup::Host()
{
    // The placeholder host is used whenever SetHost has not named one.
    return m_host ? m_host : m_mainHost.get();
}

ICommandTarget* CDlgLayoutPopup::Target()
{
    // The main window takes the commands once it is a command target.
    return m_target ? m_target : dynamic_cast<ICommandTarget*>(parentWidget());
}

CSkinButton* CDlgLayoutPopup::Button(UINT id) const
{
    // Maps a command id to its button. For example, 32903 gives m_layout[3] and 32844 gives
    // m_display[2]; any other id gives null.
    if (id >= kFirstLayoutId && id < kFirstLayoutId + kLayoutButtons)
        return m_layout[id - kFirstLayoutId];
    if (id >= kFirstMainDisplayId && id < kFirstMainDisplayId + kMainDisplayButtons)
        return m_display[id - kFirstMainDisplayId];
    return nullptr;
}

void CDlgLayoutPopup::ShowPage(int page, int seconds)
{
    // Any other page number is ignored and nothing is shown.
    if (page != kPageLayouts && page != kPageMainDisplay)
        return;
    Host()->HideDeviceDialog();
    if (page != m_page) {
        // Captions are reloaded only when the page actually changes; UpdateStates refreshes the
        // chat caption on every show.
        SetPage(page, true);
        UpdateLanguage();
    }
    Centre();
    show();
    raise();
    activateWindow();
    UpdateStates(page);
    // The chat button's caption may have changed the chooser's size.
    Centre();
    // The frame stays hidden until the focus timer fires, after UpdateStates has moved the focus.
    m_frameShown = false;
    // Shown right under the pointer, it may get no enter event.
    m_pointerOver = PointerOver();
    // A negative delay is clamped to zero before conversion, so 3 seconds gives 3000 ms.
    m_timers->Set(kApplyTimer, static_cast<std::uint32_t>(std::max(seconds, 0)) * 1000);
    m_timers->Set(kFocusTimer, 1);
}

void CDlgLayoutPopup::SetPage(int page, bool show)
{
    if (page == m_page)
        return;
    // A pending apply from the previous page must not fire on the new one.
    m_timers->Kill(kApplyTimer);
    hide();
    m_page = page;
    for (CSkinButton* button : m_layout)
        button->setVisible(page == kPageLayouts);
    for (CSkinButton* button : m_display)
        button->setVisible(page == kPageMainDisplay);
    // Visibility must be set first because PlaceButtons sizes only the current page's buttons.
    PlaceButtons();
    if (show)
        this->show();
}

void CDlgLayoutPopup::PlaceButtons()
{
    if (m_page != kPageLayouts && m_page != kPageMainDisplay)
        return;
    const bool layouts = m_page == kPageLayouts;
    CSkinButton* const* buttons = layouts ? m_layout.data() : m_display.data();
    const int count = layouts ? kLayoutButtons : kMainDisplayButtons;
    // The layouts page uses 4 columns and 3 rows, and the display page uses 2 and 2. rows assumes
    // count divides evenly.
    const int columns = layouts ? 4 : 2, rows = count / columns;
    const int gap = layouts ? 6 : 26, rowGap = 16, right = layouts ? 16 : 8, bottom = 21;
    // As wide as the widest line a caption cannot break, and as high as the most lines
    // at that width need below the caption's top (the middle less 7 pixels).
    const QFontMetrics fm(m_font);
    // The first pass widens the buttons to the widest unbreakable line at the least width. The
    // second pass counts lines at the new width.
    int width = kButtonWidth;
    for (int i = 0; i < count; ++i)
        for (const QString& line : CaptionLines(m_font, buttons[i]->text(), kButtonWidth - 2 * kCaptionMargin))
            width = std::max(width, fm.horizontalAdvance(line) + 2 * kCaptionMargin);
    int lines = 1;
    for (int i = 0; i < count; ++i)
        lines = std::max(lines,
                         static_cast<int>(CaptionLines(m_font, buttons[i]->text(), width - 2 * kCaptionMargin).size()));
    int height = kButtonHeight;
    // The caption starts 7 px above the middle, so the space below its top is height minus
    // (height/2 − 7). With 3 lines of 20 px, 80 gives 47, and the loop stops at 105: 105 − 45 =
    // 60.
    while (height - (height / 2 - 7) < lines * fm.height())
        ++height;
    for (int i = 0; i < count; ++i) {
        buttons[i]->resize(width, height);
        buttons[i]->move(20 + (width + gap) * (i % columns), 15 + (height + rowGap) * (i / columns));
    }
    // At the least size, the layouts page is 20+464+18+16 = 518 by 15+240+32+21 = 308, and the
    // display page is 286 by 212.
    resize(20 + columns * width + (columns - 1) * gap + right, 15 + rows * height + (rows - 1) * rowGap + bottom);
}

void CDlgLayoutPopup::Centre()
{
    const std::vector<ScreenArea> screens = m_screens->Screens();
    // With no screens listed, the window keeps its position.
    if (screens.empty())
        return;
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(screens.front().geometry.center());
    move(placed.topLeft());
}

void CDlgLayoutPopup::UpdateLanguage()
{
    const LayoutPopupState state = Host()->PopupState();
    auto caption = [](const char* key) { return QString::fromStdString(LoadLangString(key)); };
    if (m_page == kPageLayouts) {
        for (int i = 0; i < kLayoutButtons; ++i) {
            // The null entry is the chat button, whose text shows or hides chat depending on the
            // host's state.
            const char* key = kLayoutKeys[i] ? kLayoutKeys[i] : state.chatHidden ? "IDS_SHOWCHAT" : "IDS_HIDECHAT";
            m_layout[i]->setText(caption(key));
            m_layout[i]->SetFont(m_font);
        }
    } else if (m_page == kPageMainDisplay) {
        for (int i = 0; i < kMainDisplayButtons; ++i) {
            m_display[i]->setText(caption(kDisplayKeys[i]));
            m_display[i]->SetFont(m_font);
        }
    }
    // New captions can change the button widths and line counts, so the page is laid out again.
    PlaceButtons();
}

void CDlgLayoutPopup::UpdateSkin()
{
    // Every skin button child reloads its pictures, not only those on the current page.
    for (CSkinButton* button : findChildren<CSkinButton*>())
        button->LoadBitmaps();
    PlaceButtons();
    const COLORREF disabled = g_SkinInfo.nSkinIndex == 1 ? RGB(192, 192, 192) : 0;
    for (CSkinButton* button : m_display)
        button->SetTextColors(0, 0, 0, disabled);
    update();
}

void CDlgLayoutPopup::UpdateStates(int page)
{
    const LayoutPopupState s = Host()->PopupState();
    const bool m = s.manageRight;
    if (page == kPageLayouts) {
        for (CSkinButton* button : m_layout)
            button->setEnabled(m);
        // The chat caption is refreshed on every show because the chat state may have changed.
        // Relaying out can resize the window, which is why ShowPage centres it a second time.
        m_layout[kLayoutButtons - 1]->setText(
            QString::fromStdString(LoadLangString(s.chatHidden ? "IDS_SHOWCHAT" : "IDS_HIDECHAT")));
        PlaceButtons();
        // Layout 10 has no button of its own and marks the two-window button, as layout 11 does.
        const int index = s.layoutId == kTwoWindowLayout ? 10 : s.layoutId;
        // Layout ids outside 0 to 10, other than 11, leave the focus where it was.
        if (index >= 0 && index <= 10)
            m_layout[index]->setFocus(Qt::OtherFocusReason);
    } else if (page == kPageMainDisplay) {
        // Each display button needs manage rights. Whiteboard, screen and media are also disabled
        // when the second monitor already shows them, and screen and media also need their feature
        // flags.
        m_display[0]->setEnabled(m && s.layoutId != kTrainingLayout);
        m_display[1]->setEnabled(m && s.outputMode != CDlgSecondScreen::kWhiteboard);
        m_display[2]->setEnabled(s.screenBroadcast && m && s.outputMode != CDlgSecondScreen::kScreenShare);
        m_display[3]->setEnabled(s.mediaShare && m && s.outputMode != CDlgSecondScreen::kMediaShare);
        int index = -1;
        // Any other mainDisplay value leaves the focus unchanged.
        switch (s.mainDisplay) {
        case kShowVideo: index = 0; break;
        case kShowWhiteboard: index = 1; break;
        case kShowScreenShare: index = 2; break;
        case kShowMediaShare: index = 3; break;
        default: break;
        }
        if (index >= 0)
            m_display[index]->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* CDlgLayoutPopup::FocusedButton() const
{
    QWidget* focus = focusWidget();
    auto* button = qobject_cast<CSkinButton*>(focus);
    // Only a visible, enabled skin button directly on this window counts; anything else means
    // nothing is applied.
    if (button == nullptr || button->parentWidget() != this || !button->isVisible() || !button->isEnabled())
        return nullptr;
    return button;
}

void CDlgLayoutPopup::ApplyFocused()
{
    // The timer is killed first so a pending apply cannot fire again after this one.
    m_timers->Kill(kApplyTimer);
    if (QWidget* button = FocusedButton()) {
        const UINT id = static_cast<UINT>(GetCtrlId(button));
        // Posted: the main window carries it out after the chooser has gone.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (ICommandTarget* target = Target())
                    target->OnCommand(id, 1);
            },
            Qt::QueuedConnection);
    }
    // The window hides even when no button was focused.
    hide();
}

void CDlgLayoutPopup::OnTimer(int id)
{
    // Each timer is one-shot: it is killed before it is handled.
    m_timers->Kill(id);
    if (id == kFocusTimer) {
        m_frameShown = true;
        update();
    } else if (id == kApplyTimer) {
        // Never from under the pointer. Its place is asked here rather than only told by
        // enter and leave: a chooser shown under the pointer may never hear of its leaving.
        if (isVisible() && PointerOver()) {
            m_timers->Set(kApplyTimer, kKeyDelayMs);
            return;
        }
        // Applying happens only while the window is visible and on a valid page; it hides in every
        // case.
        if (isVisible() && (m_page == kPageLayouts || m_page == kPageMainDisplay))
            ApplyFocused();
        hide();
    }
}

bool CDlgLayoutPopup::OnKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    // Return and Enter apply at once. Escape stops the timer and hides without applying.
    case Qt::Key_Enter: ApplyFocused(); return true;
    case Qt::Key_Escape:
        m_timers->Kill(kApplyTimer);
        hide();
        return true;
    // Any other key restarts the two-second delay, even if this method then returns false.
    default: m_timers->Set(kApplyTimer, kKeyDelayMs); break;
    }
    if (key == Qt::Key_Right || key == Qt::Key_Down) {
        // Right and Down move the focus forward, Left and Up move it back; the repaint moves the
        // frame.
        focusNextChild();
        update();
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Up) {
        focusPreviousChild();
        update();
        return true;
    }
    // False lets the base class or the focused button handle the key.
    return false;
}

bool CDlgLayoutPopup::PointerOver() const
{
    // The test covers the whole window rectangle, buttons included.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

// The window's own enter and leave: passing between its buttons crosses neither. Qt also
// sends enter events of its own as the window shows, with the pointer elsewhere.
void CDlgLayoutPopup::enterEvent(QEnterEvent* event)
{
    // Enter events whose position lies outside the window are ignored.
    if (rect().contains(event->position().toPoint()))
        m_pointerOver = true;
    CPanelWindow::enterEvent(event);
}

void CDlgLayoutPopup::leaveEvent(QEvent* event)
{
    // Hiding under the pointer leaves it too; nothing is left to apply then.
    if (std::exchange(m_pointerOver, false) && isVisible())
        m_timers->Set(kApplyTimer, kKeyDelayMs);
    CPanelWindow::leaveEvent(event);
}

bool CDlgLayoutPopup::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses on a button go to OnKey; a true result consumes them. FocusIn repaints so the
    // frame follows the focus.
    if (event->type() == QEvent::KeyPress)
        return OnKey(static_cast<QKeyEvent*>(event)->key());
    if (event->type() == QEvent::FocusIn)
        update();
    return CPanelWindow::eventFilter(watched, event);
}

void CDlgLayoutPopup::keyPressEvent(QKeyEvent* event)
{
    if (!OnKey(event->key()))
        CPanelWindow::keyPressEvent(event);
}

QRect CDlgLayoutPopup::FocusFrame() const
{
    QWidget* focus = focusWidget();
    // No frame is drawn before the focus timer fires, or while the focus is on the window itself
    // or on a hidden widget.
    if (!m_frameShown || focus == nullptr || focus == this || !focus->isVisible())
        return QRect();
    // One pixel round the button and one more on the left.
    return focus->geometry().adjusted(-2, -1, 1, 1);
}

void CDlgLayoutPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A skin colour of zero falls back to the built-in default.
    const COLORREF back = g_SkinInfo.crBack ? g_SkinInfo.crBack : RGB(226, 234, 244);
    const COLORREF line = g_SkinInfo.crLine ? g_SkinInfo.crLine : RGB(150, 170, 200);
    painter.fillRect(rect(), ToQColor(back));
    const QColor edge = ToQColor(line);
    // Two-pixel border along all four edges.
    painter.fillRect(0, 0, width(), 2, edge);
    painter.fillRect(0, height() - 2, width(), 2, edge);
    painter.fillRect(0, 0, 2, height(), edge);
    painter.fillRect(width() - 2, 0, 2, height(), edge);
    const QRect frame = FocusFrame();
    if (!frame.isNull()) {
        QPen pen(ToQColor(kFrameColour), 3);
        painter.setPen(pen);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    }
}
