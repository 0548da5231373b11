// The skinned menu bar: its items' places and ids, the hot item as the mouse moves over
// the items (with the pictures each item is drawn with and how often it is repainted),
// the menu-open state that keeps an item highlighted while its menu is open, the hot item's
// rectangle, the texts of both languages, and a click reaching the owner as the index.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "client/panels/MenuBar.h"
#include "client/panels/MenuBarButton.h"
#include "client/tests/LoginTestEnv.h"
#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "platform/IniFile.h"

using namespace logintest;

namespace {

void Enter(CMenuBarButton* item)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), item->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(item, &enter);
}

void Move(CMenuBarButton* item)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 8), item->mapToGlobal(QPointF(8, 8)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(item, &move);
}

void Leave(CMenuBarButton* item)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(item, &leave);
}

class MenuBarTest : public ::testing::Test {
protected:
    MenuBarTest()
    {
        m_host.setGeometry(100, 80, 500, 60);
        m_bar = new CMenuBar(&m_host);
        m_bar->Create(20, 4, 11000);
        for (int i = 0; i < CMenuBar::kItemCount; ++i)
            m_bar->AddItem(QString::fromStdString(LoadLangString(CMenuBar::ItemKey(i))));
        m_host.show();
        QCoreApplication::processEvents();
        // The hot item is process-wide: no item of an earlier bar stays hot.
        CMenuBar::SetMenuOpen(false);
        Enter(m_bar->Item(0));
        Leave(m_bar->Item(0));
        QCoreApplication::processEvents();
    }
    CMenuBarButton* Item(int i) const { return m_bar->Item(i); }

    ProgramDir m_dir{"English"};
    QWidget m_host;
    CMenuBar* m_bar;
};

TEST_F(MenuBarTest, ItemsSitSideBySideWithTheirIdsAndTheBarGrows)
{
    EXPECT_EQ(m_bar->geometry(), QRect(20, 4, 5 * 62, LoadSkinBitmap(217).height()));
    EXPECT_EQ(m_bar->property("qvControlId").toInt(), 11000);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Item(i)->geometry(), QRect(62 * i, 0, 62, 26)) << i;
        EXPECT_EQ(Item(i)->Id(), 1000 + i);
        EXPECT_TRUE(Item(i)->isVisible());
    }
    EXPECT_EQ(Item(0)->text(), "System");
    EXPECT_EQ(Item(4)->text(), "Layout");
    // The first item and the fifth have pictures of their own.
    EXPECT_EQ(Item(0)->BackgroundId(), 218);
    EXPECT_EQ(Item(1)->BackgroundId(), 217);
    EXPECT_EQ(Item(4)->BackgroundId(), 219);
    EXPECT_EQ(m_bar->Item(5), nullptr);

    CMenuBar empty(&m_host);
    empty.Create(0, 0, 11001);
    EXPECT_EQ(empty.width(), 0);
    empty.AddItem("x");
    EXPECT_EQ(empty.width(), 62);
}

TEST_F(MenuBarTest, MovingFromOneItemToTheNextRepaintsEachOnce)
{
    Enter(Item(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(CMenuBar::HotId(), 1001);
    EXPECT_EQ(m_bar->GetHoverItem(), 1);
    EXPECT_EQ(Item(1)->BackgroundId(), 220);
    // The drawn picture is the hot one.
    const QImage hot = LoadSkinBitmap(220), normal = LoadSkinBitmap(217);
    ASSERT_NE(hot.pixel(10, 4), normal.pixel(10, 4));
    EXPECT_EQ(Item(1)->grab().toImage().pixel(10, 4), hot.pixel(10, 4));

    const int before1 = Item(1)->PaintCount(), before2 = Item(2)->PaintCount();
    Leave(Item(1));
    Enter(Item(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(CMenuBar::HotId(), 1002);
    EXPECT_EQ(m_bar->GetHoverItem(), 2);
    EXPECT_EQ(Item(1)->PaintCount() - before1, 1);
    EXPECT_EQ(Item(2)->PaintCount() - before2, 1);
    EXPECT_EQ(Item(1)->BackgroundId(), 217);
    EXPECT_EQ(Item(1)->grab().toImage().pixel(10, 4), normal.pixel(10, 4));
    EXPECT_EQ(Item(2)->BackgroundId(), 220);

    // More moves over the hot item change nothing.
    const int again = Item(2)->PaintCount();
    Move(Item(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(Item(2)->PaintCount(), again);

    Leave(Item(2));
    EXPECT_EQ(CMenuBar::HotId(), -1);
    EXPECT_EQ(m_bar->GetHoverItem(), -1);
}

TEST_F(MenuBarTest, AnOpenMenuKeepsItsItemHotUntilTheNextMove)
{
    Enter(Item(3));
    CMenuBar::SetMenuOpen(true);
    // The mouse goes over the menu.
    Leave(Item(3));
    EXPECT_EQ(m_bar->GetHoverItem(), -1);
    EXPECT_EQ(CMenuBar::HotId(), 1003);
    EXPECT_EQ(Item(3)->BackgroundId(), 220);
    QRect rect(1, 2, 3, 4);
    ASSERT_TRUE(m_bar->GetItemRect(&rect, -1));
    EXPECT_EQ(rect, QRect(Item(3)->mapToGlobal(QPoint(0, 0)), QSize(62, 26)));

    // The next movement over any item ends the menu-open state.
    Enter(Item(0));
    EXPECT_FALSE(CMenuBar::IsMenuOpen());
    EXPECT_EQ(CMenuBar::HotId(), 1000);
    EXPECT_EQ(Item(3)->BackgroundId(), 217);
    Leave(Item(0));
    EXPECT_EQ(CMenuBar::HotId(), -1);
}

TEST_F(MenuBarTest, ItemRectangles)
{
    struct Case {
        int index;
        bool found;
    };
    // Nothing hot: -1 finds nothing and leaves the rectangle as it was.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{4, true}, Case{5, false}, Case{-2, false}}) {
        QRect rect(7, 7, 7, 7);
        EXPECT_EQ(m_bar->GetItemRect(&rect, c.index), c.found) << c.index;
        if (c.found)
            EXPECT_EQ(rect, QRect(m_bar->mapToGlobal(QPoint(62 * c.index, 0)), QSize(62, 26)));
        else
            EXPECT_EQ(rect, QRect(7, 7, 7, 7));
    }
    Enter(Item(4));
    QRect rect;
    ASSERT_TRUE(m_bar->GetItemRect(&rect, -1));
    EXPECT_EQ(rect.topLeft(), Item(4)->mapToGlobal(QPoint(0, 0)));
    Leave(Item(4));

    CMenuBar empty(&m_host);
    empty.Create(0, 0, 11001);
    QRect untouched(1, 1, 1, 1);
    EXPECT_FALSE(empty.GetItemRect(&untouched, 0));
    EXPECT_EQ(empty.GetHoverItem(), -1);
}

TEST_F(MenuBarTest, AClickReachesTheOwnerAsTheIndex)
{
    std::vector<int> clicks;
    QObject::connect(m_bar, &CMenuBar::ItemClicked, m_bar, [&](int index) { clicks.push_back(index); });
    Item(3)->click();
    Item(0)->click();
    EXPECT_EQ(clicks, (std::vector<int>{3, 0}));
}

TEST_F(MenuBarTest, LanguageAndSkinChanges)
{
    SelectLanguageFile("Simplified Chinese");
    m_bar->UpdateLanguage();
    const char* expected[] = {"系统", "申请", "操作", "管理", "布局"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Item(i)->text().toStdString(), expected[i]);
    // Every caption fits its item.
    for (int i = 0; i < 5; ++i)
        EXPECT_LE(Item(i)->sizeHint().width(), 62) << i;
    SelectLanguageFile("English");
    m_bar->UpdateLanguage();
    EXPECT_EQ(Item(2)->text(), "Actions");

    qv::IniFile::WriteInt("Skins", "Skin", 1, g_strConfigIni);
    LoadSkin();
    m_bar->UpdateSkin();
    Enter(Item(1));
    EXPECT_EQ(Item(1)->grab().toImage().pixel(10, 4), LoadSkinBitmap(220).pixel(10, 4));
    Leave(Item(1));
    qv::IniFile::WriteInt("Skins", "Skin", 0, g_strConfigIni);
    LoadSkin();
}

}  // namespace
