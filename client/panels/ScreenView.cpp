/*
 * Shows a remote screen's picture and sends the local keyboard and mouse to it. PresentScreen and
 * ClearScreen post their change to the widget's thread, where paintEvent draws the picture centred
 * and shrunk to fit. Keys become US-layout virtual keys through KeyInputs, and mouse positions
 * inside PictureRect are scaled to picture pixels; both go out through the IRemoteControl given to
 * SetInputTarget, and nothing is sent without one.
 */
#include "client/panels/ScreenView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "outside/screen/IRemoteControl.h"
#include "outside/screen/RemoteControlProtocol.h"

namespace {

QColor ColourOf(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

constexpr unsigned kVkShift = 0x10;

// Whether the US keyboard types a character with Shift held; a blank types the same either way.
enum class UsShift { No, Yes, Any };

// The US keyboard's virtual key that types a printable ASCII character (0: none), which
// the Chinese desktop layout shares.
struct UsKey {
    unsigned vk = 0;
    UsShift shift = UsShift::No;
};

// Letters map to their upper-case key, 'q' to 'Q' without Shift and 'Q' to 'Q' with it; digits are
// their own key; other characters come from the table, and anything not listed gives vk 0.
UsKey UsKeyOf(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return {static_cast<unsigned>(c - u'a' + u'A'), UsShift::No};
    if (c >= u'A' && c <= u'Z')
        return {c, UsShift::Yes};
    if (c >= u'0' && c <= u'9')
        return {c, UsShift::No};
    // The punctuation keys: VK_OEM_1 (0xBA) ; :  VK_OEM_PLUS = +  VK_OEM_COMMA , <
    // VK_OEM_MINUS - _  VK_OEM_PERIOD . >  VK_OEM_2 / ?  VK_OEM_3 ` ~  VK_OEM_4 [ {
    // VK_OEM_5 \ |  VK_OEM_6 ] }  VK_OEM_7 ' ".
    static constexpr struct {
        char16_t c;
        unsigned vk;
        UsShift shift;
    } kSymbols[] = {
        {u' ', 0x20, UsShift::Any}, {u'!', '1', UsShift::Yes}, {u'@', '2', UsShift::Yes},  {u'#', '3', UsShift::Yes},
        {u'$', '4', UsShift::Yes},  {u'%', '5', UsShift::Yes}, {u'^', '6', UsShift::Yes},  {u'&', '7', UsShift::Yes},
        {u'*', '8', UsShift::Yes},  {u'(', '9', UsShift::Yes}, {u')', '0', UsShift::Yes},  {u';', 0xBA, UsShift::No},
        {u':', 0xBA, UsShift::Yes}, {u'=', 0xBB, UsShift::No}, {u'+', 0xBB, UsShift::Yes}, {u',', 0xBC, UsShift::No},
        {u'<', 0xBC, UsShift::Yes}, {u'-', 0xBD, UsShift::No}, {u'_', 0xBD, UsShift::Yes}, {u'.', 0xBE, UsShift::No},
        {u'>', 0xBE, UsShift::Yes}, {u'/', 0xBF, UsShift::No}, {u'?', 0xBF, UsShift::Yes}, {u'`', 0xC0, UsShift::No},
        {u'~', 0xC0, UsShift::Yes}, {u'[', 0xDB, UsShift::No}, {u'{', 0xDB, UsShift::Yes}, {u'\\', 0xDC, UsShift::No},
        {u'|', 0xDC, UsShift::Yes}, {u']', 0xDD, UsShift::No}, {u'}', 0xDD, UsShift::Yes}, {u'\'', 0xDE, UsShift::No},
        {u'"', 0xDE, UsShift::Yes},
    };
    for (const auto& s : kSymbols) {
        if (s.c == c)
            return {s.vk, s.shift};
    }
    return {};
}

}  // namespace

CScreenView::CScreenView(QWidget* parent) : QWidget(parent), m_background(ColourOf(kBackground))
{
    // Strong focus lets the widget take keyboard input by click or Tab, so keys can reach the
    // remote screen.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CScreenView::SetInputTarget(IRemoteControl* control)
{
    m_control = control;
    // Move events without a button held arrive only with tracking on, so hovering is forwarded
    // only while there is a target.
    setMouseTracking(control != nullptr);
}

void CScreenView::ClearScreen(COLORREF background)
{
    QMetaObject::invokeMethod(
        this,
        [this, background] {
            m_background = ColourOf(background);
            // A null picture leaves PictureRect empty: only the background is drawn and no mouse
            // input is sent.
            m_picture = QImage();
            update();
        },
        Qt::QueuedConnection);
}

void CScreenView::PresentScreen(const BYTE* bgrx, int width, int height, int stride)
{
    // A deep copy: the session's buffer is only valid during the call.
    QImage copy = QImage(bgrx, width, height, stride, QImage::Format_RGB32).copy();
    // Posted instead of applied here, so m_picture is only changed on the widget's thread.
    QMetaObject::invokeMethod(
        this,
        [this, copy = std::move(copy)]() mutable {
            m_picture = std::move(copy);
            update();
        },
        Qt::QueuedConnection);
}

QRect CScreenView::PictureRect() const
{
    if (m_picture.isNull())
        return QRect();
    QSize size = m_picture.size();
    // Only shrinks, never enlarges: a 1920x1080 picture in a 960x800 widget becomes 960x540 at (0,
    // 130); a smaller picture keeps its size and is centred.
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void CScreenView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    const QRect at = PictureRect();
    if (!at.isEmpty()) {
        // Smooth filtering only when the picture is drawn scaled.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, at.size() != m_picture.size());
        painter.drawImage(at, m_picture);
    }
}

unsigned CScreenView::VirtualKey(int key)
{
    if (key >= 0x20 && key <= 0x7E)
        return UsKeyOf(static_cast<char16_t>(key)).vk;
    // F1..F12 run on from 0x70, so F3 gives 0x72.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 0x70 + static_cast<unsigned>(key - Qt::Key_F1);
    static const struct {
        int qt;
        unsigned vk;
    } kKeys[] = {
        {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, kVkShift}, {Qt::Key_Control, 0x11},  {Qt::Key_Alt, 0x12},    {Qt::Key_Escape, 0x1B},
        {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},    {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},  {Qt::Key_Down, 0x28},
        {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},
    };
    for (const auto& k : kKeys) {
        if (k.qt == key)
            return k.vk;
    }
    return 0;
}

std::vector<CScreenView::KeyInput> CScreenView::KeyInputs(const QKeyEvent& event)
{
    const bool press = event.type() == QEvent::KeyPress;
    const unsigned message = press ? kRcKeyDown : kRcKeyUp;
    // The character typed names the key where there is one: the keypad's '*' and Caps
    // Lock's 'A' come as the keys and Shift state that type them there. Without one (Ctrl+C
    // types a control character) the Qt key does.
    const QString text = event.text();
    // Empty or multi-character text falls back to the Qt key below; a result of 0 sends nothing.
    const UsKey us = text.size() == 1 ? UsKeyOf(text.front().unicode()) : UsKey{};
    if (us.vk == 0) {
        const unsigned vk = VirtualKey(event.key());
        return vk != 0 ? std::vector<KeyInput>{{message, vk}} : std::vector<KeyInput>{};
    }
    const bool shiftHeld = (event.modifiers() & Qt::ShiftModifier) != 0;
    // A release, a blank, or a Shift state that already matches sends the key alone.
    if (!press || us.shift == UsShift::Any || (us.shift == UsShift::Yes) == shiftHeld)
        return {{message, us.vk}};
    // Shift goes the other way for this press only, and back as this keyboard holds it.
    const unsigned toggle = shiftHeld ? kRcKeyUp : kRcKeyDown;
    const unsigned back = shiftHeld ? kRcKeyDown : kRcKeyUp;
    return {{toggle, kVkShift}, {kRcKeyDown, us.vk}, {back, kVkShift}};
}

void CScreenView::SendKey(QKeyEvent* event)
{
    // Keys are the viewed screen's, never handled here.
    if (m_control != nullptr)
        for (const KeyInput& input : KeyInputs(*event))
            m_control->SendInput(input.message, input.vk, 0);
    // Accepted even without a target, so the key never reaches a parent widget.
    event->accept();
}

void CScreenView::keyPressEvent(QKeyEvent* event)
{
    SendKey(event);
}

void CScreenView::keyReleaseEvent(QKeyEvent* event)
{
    SendKey(event);
}

void CScreenView::SendMouse(unsigned message, unsigned wParam, const QPointF& at)
{
    const QRect area = PictureRect();
    // Positions outside the drawn picture, or with no picture or target, are dropped.
    if (m_control == nullptr || area.isEmpty() || !area.contains(at.toPoint()))
        return;
    // Widget to picture pixels: with a picture 1920 wide drawn 960 wide at left 0, x 480 becomes
    // 960.
    const int x = static_cast<int>((at.x() - area.left()) * m_picture.width() / area.width());
    const int y = static_cast<int>((at.y() - area.top()) * m_picture.height() / area.height());
    // y goes in the high 16 bits and x in the low 16.
    m_control->SendInput(message, wParam, static_cast<LPARAM>((y << 16) | (x & 0xFFFF)));
}

void CScreenView::mousePressEvent(QMouseEvent* event)
{
    // A click takes focus, so the keys that follow go to the remote screen too.
    setFocus();
    // Any button other than right or middle is sent as the left one; wParam is 1 on press, 0 on
    // release and move.
    const unsigned message = event->button() == Qt::RightButton    ? kRcRButtonDown
                             : event->button() == Qt::MiddleButton ? kRcMButtonDown
                                                                   : kRcLButtonDown;
    SendMouse(message, 1, event->position());
}

void CScreenView::mouseReleaseEvent(QMouseEvent* event)
{
    const unsigned message = event->button() == Qt::RightButton    ? kRcRButtonUp
                             : event->button() == Qt::MiddleButton ? kRcMButtonUp
                                                                   : kRcLButtonUp;
    SendMouse(message, 0, event->position());
}

void CScreenView::mouseMoveEvent(QMouseEvent* event)
{
    SendMouse(kRcMouseMove, 0, event->position());
}
