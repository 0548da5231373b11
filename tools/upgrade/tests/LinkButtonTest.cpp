// The link button offscreen: its click actions, check state, hover and focus rules, and
// what it draws.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QEnterEvent>
#include <QPushButton>

#include "common/ui/WindowMessageEvent.h"
#include "tools/upgrade/CLinkButton.h"
#include "tools/upgrade/tests/UpgradeTestEnv.h"

namespace {

// Records each window-message event as its message and wParam and accepts it, so the test can see
// what a menu command sends; other events go to QWidget.
class Receiver : public QWidget {
public:
    std::vector<std::pair<UINT, WPARAM>> messages;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == CWindowMessageEvent::EventType()) {
            auto* m = static_cast<CWindowMessageEvent*>(e);
            messages.emplace_back(m->Message(), m->WParam());
            return true;
        }
        return QWidget::event(e);
    }
};

// Each test gets a shown 200 x 100 parent holding the button at (10, 10, 80, 30) and a second
// focusable button beside it, so focus has somewhere to go; opened URLs are captured in m_opened.
class LinkButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        upgradetest::EnsureQtApp();
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(200, 100);
        m_button = new CLinkButton(m_parent.get());
        m_button->setGeometry(10, 10, 80, 30);
        m_other = new QPushButton("other", m_parent.get());
        m_other->setGeometry(100, 10, 80, 30);
        m_parent->show();
        CLinkButton::SetUrlOpener([this](const std::string& url) { m_opened.push_back(url); });
    }
    // The opener and chooser are static hooks on CLinkButton, so they are reset to keep lambdas
    // capturing this fixture out of the next test.
    void TearDown() override
    {
        CLinkButton::SetUrlOpener(nullptr);
        CLinkButton::SetMenuChooser(nullptr);
    }
    std::unique_ptr<QWidget> m_parent;
    CLinkButton* m_button = nullptr;
    QPushButton* m_other = nullptr;
    std::vector<std::string> m_opened;
};

// In check-box style each click flips 0 and 1; SetCheck turns any non-zero value into 1, and with
// clicks blocked a click leaves the state alone.
TEST_F(LinkButton, CheckBoxStyleTogglesOnEveryClick)
{
    m_button->SetCheckBoxStyle(true);
    EXPECT_EQ(m_button->GetCheck(), 0);
    m_button->click();
    EXPECT_EQ(m_button->GetCheck(), 1);
    m_button->click();
    EXPECT_EQ(m_button->GetCheck(), 0);
    m_button->SetCheck(2);
    EXPECT_EQ(m_button->GetCheck(), 1);
    m_button->SetCheck(0);
    EXPECT_EQ(m_button->GetCheck(), 0);
    m_button->SetBlockClicks(true);
    m_button->click();
    EXPECT_EQ(m_button->GetCheck(), 0);
}

// With both a menu and a URL set, a click hands the chooser the submenu, not menu itself, at the
// button's bottom-left (y 30 is its height); no URL opens and the action's data 32923 arrives as
// wParam.
TEST_F(LinkButton, MenuWinsOverTheUrlAndItsCommandReachesTheReceiver)
{
    Receiver receiver;
    QMenu menu;
    QMenu* sub = menu.addMenu("sub");
    QAction* second = sub->addAction("second");
    second->setData(32923);
    m_button->SetURL("https://example.org/");
    m_button->SetMenu(&menu, &receiver);
    QMenu* dropped = nullptr;
    QPoint where;
    CLinkButton::SetMenuChooser([&](QMenu* m, const QPoint& at) {
        dropped = m;
        where = at;
        return second;
    });
    m_button->click();
    // Runs pending events so a posted command can reach the receiver before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(dropped, sub);
    EXPECT_EQ(where, m_button->mapToGlobal(QPoint(0, 30)));
    EXPECT_TRUE(m_opened.empty());
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0], (std::pair<UINT, WPARAM>{0x0111, 32923}));
}

TEST_F(LinkButton, UrlOpensOnAClickAndIsCut)
{
    m_button->SetURL("https://example.org/help");
    m_button->click();
    EXPECT_EQ(m_opened, std::vector<std::string>{"https://example.org/help"});
    const std::string longUrl(300, 'u');
    m_button->SetURL(longUrl.c_str());
    // SetURL keeps at most 259 characters, so a 300-character text is cut to 259.
    EXPECT_EQ(m_button->URL().size(), 259u);
}

// Hover paints the COLOR_BK_IN background; disabling drops hover and passes focus on, so after
// re-enabling the COLOR_BK_OUT background shows.
TEST_F(LinkButton, DisabledFlatButtonLosesItsHoverAndPassesTheFocus)
{
    m_button->SetColor(CLinkButton::COLOR_BK_IN, RGB(255, 0, 0));
    m_button->SetColor(CLinkButton::COLOR_BK_OUT, RGB(0, 0, 255));
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(m_button, &enter);
    ASSERT_TRUE(m_button->IsHovered());
    EXPECT_EQ(m_button->grab().toImage().pixelColor(2, 2), QColor(255, 0, 0));
    m_button->setFocus();
    m_button->setEnabled(false);
    EXPECT_FALSE(m_button->IsHovered());
    EXPECT_FALSE(m_button->hasFocus());
    m_button->setEnabled(true);
    EXPECT_EQ(m_button->grab().toImage().pixelColor(2, 2), QColor(0, 0, 255));
}

// SetBitmaps returns 1 for a null picture and 0 when accepted; pixels of the given transparent
// colour are left out, so the background shows through.
TEST_F(LinkButton, BitmapsKeepTheirTransparentColourOut)
{
    EXPECT_EQ(m_button->SetBitmaps(QPixmap(), RGB(255, 0, 0)), 1);
    QPixmap in(10, 10);
    in.fill(QColor(0, 255, 0));
    QPixmap out(10, 10);
    out.fill(QColor(255, 0, 0));  // all transparent
    EXPECT_EQ(m_button->SetBitmaps(in, RGB(255, 0, 0), out, RGB(255, 0, 0)), 0);
    m_button->SetColor(CLinkButton::COLOR_BK_OUT, RGB(0, 0, 255));
    m_button->SetColor(CLinkButton::COLOR_BK_IN, RGB(0, 0, 255));
    // Normal: the out-state picture is all transparent colour, so the background shows.
    QImage normal = m_button->grab().toImage();
    EXPECT_EQ(normal.pixelColor(40, 15), QColor(0, 0, 255));
    // The id overload fetches pictures through this static source: id 132 gives solid green, any
    // other id solid red.
    CLinkButton::SetBitmapSource([](int id) {
        QPixmap p(10, 10);
        p.fill(id == 132 ? QColor(0, 255, 0) : QColor(255, 0, 0));
        return p;
    });
    EXPECT_EQ(m_button->SetBitmaps(132, RGB(255, 0, 0), 0, 0), 0);
    // Only an in-state picture: it is drawn, right-aligned without text: centred.
    QImage shown = m_button->grab().toImage();
    EXPECT_EQ(shown.pixelColor(40, 15), QColor(0, 255, 0));
    // The bitmap source is static and TearDown does not reset it, so it is cleared here.
    CLinkButton::SetBitmapSource(nullptr);
}
}  // namespace
