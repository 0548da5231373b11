// Every character a US or a Chinese desktop layout types reaches the steered screen as
// that character: the viewer's key events, played by the injector on a US keyboard (the
// Chinese layout's keys are the same), type the text the viewer typed. Each character is
// typed as the desktop gives it (Shift first where the key needs it), from the keypad, and
// with Caps Lock on.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <string>

#include "client/panels/ScreenView.h"
#include "client/tests/LoginTestEnv.h"
#include "outside/screen/RemoteControlProtocol.h"
#include "outside/screen/XTestInjector.h"

namespace {

constexpr unsigned kVkShift = 0x10;
// The US keyboard's symbol keys, unshifted and shifted.
const std::string kPlainSymbols = "`1234567890-=[]\\;',./", kShiftedSymbols = "~!@#$%^&*()_+{}|:\"<>?";

// The US keyboard's shifted symbol of a key by its unshifted one.
char Shifted(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    const auto at = kPlainSymbols.find(c);
    return at == std::string::npos ? c : kShiftedSymbols[at];
}

// The sharer's desktop: what the injector plays types a character on key-down, Shift as held.
class SteeredDesktop {
public:
    void Play(const std::vector<CScreenView::KeyInput>& inputs)
    {
        for (const auto& input : inputs) {
            if (input.vk == kVkShift) {
                shift = input.message == kRcKeyDown;
                continue;
            }
            if (input.message != kRcKeyDown)
                continue;
            const std::uint32_t symbol = CXTestInjector::KeySym(input.vk);
            ASSERT_TRUE(symbol >= 0x20 && symbol <= 0x7E) << "virtual key " << input.vk << " plays no character";
            const char plain = static_cast<char>(symbol);
            typed += shift ? Shifted(plain) : plain;
        }
    }
    bool shift = false;
    std::string typed;
};

// The events the desktop gives the viewer for one key: its press and release with the
// modifiers held and the text typed.
std::vector<CScreenView::KeyInput> Key(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    std::vector<CScreenView::KeyInput> inputs = CScreenView::KeyInputs(press);
    for (const auto& input : CScreenView::KeyInputs(release))
        inputs.push_back(input);
    return inputs;
}

std::vector<CScreenView::KeyInput> ShiftKey(bool down)
{
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                    down ? Qt::ShiftModifier : Qt::NoModifier);
    return CScreenView::KeyInputs(event);
}

// The Qt key the desktop reports for a character (letters as capitals).
int QtKeyOf(char c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

std::string PrintableAscii()
{
    std::string all;
    for (char c = 0x20; c <= 0x7E; ++c)
        all += c;
    return all;
}

struct TypingCase {
    const char* name;
    std::string text;
    enum { Desktop, Keypad, CapsLock } how;
};

void PrintTo(const TypingCase& c, std::ostream* os)
{
    *os << c.name;
}

class SteeredTyping : public ::testing::TestWithParam<TypingCase> {
protected:
    void SetUp() override { logintest::EnsureApp(); }
};

TEST_P(SteeredTyping, TheSteeredScreenTypesWhatTheViewerTyped)
{
    const TypingCase& c = GetParam();
    SteeredDesktop desktop;
    for (const char ch : c.text) {
        const QString text(QChar::fromLatin1(ch));
        // The US keyboard's Shift: the shifted symbols and the capitals (Caps Lock swaps the
        // latter).
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        bool shift = kShiftedSymbols.find(ch) != std::string::npos || (ch >= 'A' && ch <= 'Z');
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (c.how == TypingCase::Keypad)
            modifiers = Qt::KeypadModifier;
        else if (c.how == TypingCase::CapsLock && letter)
            shift = !shift;
        if (shift && c.how != TypingCase::Keypad) {
            modifiers |= Qt::ShiftModifier;
            ASSERT_NO_FATAL_FAILURE(desktop.Play(ShiftKey(true)));
        }
        ASSERT_NO_FATAL_FAILURE(desktop.Play(Key(QtKeyOf(ch), modifiers, text)));
        if (shift && c.how != TypingCase::Keypad) {
            ASSERT_NO_FATAL_FAILURE(desktop.Play(ShiftKey(false)));
        }
    }
    EXPECT_EQ(desktop.typed, c.text);
    EXPECT_FALSE(desktop.shift) << "Shift is left held";
}

INSTANTIATE_TEST_SUITE_P(Table, SteeredTyping,
                         ::testing::Values(TypingCase{"TheIssuesText", "a[b]'c.d@e:f!", TypingCase::Desktop},
                                           TypingCase{"EveryPrintableAscii", PrintableAscii(), TypingCase::Desktop},
                                           TypingCase{"Keypad", "0123456789*+-./", TypingCase::Keypad},
                                           TypingCase{"CapsLock", "Hello World, QUVELAN!", TypingCase::CapsLock}),
                         [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

// Keys that type no character go as their own virtual keys; Ctrl+C as C with Ctrl held.
TEST(SteeredKeys, KeysWithoutACharacterGoAsTheirOwnKeys)
{
    logintest::EnsureApp();
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        unsigned vk;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "\r", 0x0D},     {Qt::Key_Tab, Qt::NoModifier, "\t", 0x09},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", 0x08},  {Qt::Key_Escape, Qt::NoModifier, "\x1b", 0x1B},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", 0x2E},   {Qt::Key_Left, Qt::NoModifier, "", 0x25},
        {Qt::Key_F5, Qt::NoModifier, "", 0x74},           {Qt::Key_C, Qt::ControlModifier, "\x03", 'C'},
        {Qt::Key_Control, Qt::ControlModifier, "", 0x11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vk);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        EXPECT_EQ(CScreenView::KeyInputs(press), (std::vector<CScreenView::KeyInput>{{kRcKeyDown, c.vk}}));
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString::fromLatin1(c.text));
        EXPECT_EQ(CScreenView::KeyInputs(release), (std::vector<CScreenView::KeyInput>{{kRcKeyUp, c.vk}}));
        EXPECT_NE(CXTestInjector::KeySym(c.vk), 0u);
    }
    QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    EXPECT_TRUE(CScreenView::KeyInputs(unknown).empty());
}

}  // namespace
