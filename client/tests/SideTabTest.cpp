// The captions of the main window's side tabs (members, documents) are drawn inside the
// tab's picture, as the chat panel's tabs draw theirs: the ink of the caption clears the
// picture's edges, its bottom line included, whichever tab is selected, in both languages.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <memory>

#include "client/panels/DlgChat.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/TextFit.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TabButton.h"

using namespace maintest;

namespace {

// The rectangle of the caption's ink (the black text; the pictures hold nothing that dark)
// in a picture of the tab.
QRect InkOf(const QImage& shown)
{
    QRect ink;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            if (qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110)
                ink = ink.united(QRect(x, y, 1, 1));
        }
    return ink;
}

struct TabSeen {
    QString name;
    QRect picture;  // where the tab's picture lies in the tab
    QRect ink;
};

// The tab as its window shows it.
TabSeen Look(CTabButton* tab, int selectedId, int normalId, const QString& name)
{
    const QImage picture = LoadSkinBitmap(tab->IsSelected() ? selectedId : normalId);
    const QImage shown = tab->parentWidget()->grab(tab->geometry()).toImage();
    return {name, QRect(QPoint(0, 0), picture.size()).intersected(tab->rect()), InkOf(shown)};
}

// Both tabs and what lies below them, four times enlarged, for a person to look at.
void SaveEnlarged(QWidget* window, const QRect& area, const QString& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    const QImage shown = window->grab(area).toImage();
    shown.scaled(shown.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The caption lies inside the picture, two pixels clear of each edge (the edge lines of
// the picture are one pixel), and about as far from its top as from its bottom.
void ExpectInside(const TabSeen& seen)
{
    SCOPED_TRACE(seen.name.toStdString());
    ASSERT_FALSE(seen.ink.isEmpty());
    EXPECT_TRUE(seen.picture.adjusted(2, 2, -2, -2).contains(seen.ink))
        << "picture " << seen.picture.width() << "x" << seen.picture.height() << ", ink at (" << seen.ink.left() << ", "
        << seen.ink.top() << ") to (" << seen.ink.right() << ", " << seen.ink.bottom() << ")";
    const int above = seen.ink.top() - seen.picture.top();
    const int below = seen.picture.bottom() - seen.ink.bottom();
    EXPECT_LE(std::abs(above - below), 5) << above << " pixels above the caption, " << below << " below";
}

class SideTabs : public ::testing::TestWithParam<textfit::Language> {
protected:
    ClientDir dir{GetParam().name};
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}};
};

TEST_P(SideTabs, CaptionsLieInsideTheirTabsAsTheChatPanelsDo)
{
    std::unique_ptr<QMainFrame> frame = LoginFrame(servers, "alice", "secret1");
    ASSERT_TRUE(frame);
    frame->setGeometry(0, 0, 1280, 800);
    ASSERT_TRUE(WaitUntil([&] { return frame->TabButton(QDlgMain::kFileListTab)->isVisible(); }));
    CTabButton* members = frame->TabButton(QDlgMain::kUserListTab);
    CTabButton* documents = frame->TabButton(QDlgMain::kFileListTab);
    const QString language = QString::fromLatin1(GetParam().shot);
    for (int selected : {QDlgMain::kUserListTab, QDlgMain::kFileListTab}) {
        frame->OnTabCommand(selected);
        ASSERT_EQ(frame->CurrentTab(), selected == QDlgMain::kUserListTab ? 1 : 2);
        const QString state = selected == QDlgMain::kUserListTab ? QStringLiteral("members-selected")
                                                                 : QStringLiteral("documents-selected");
        ExpectInside(Look(members, 313, 314, QStringLiteral("members tab, ") + state));
        ExpectInside(Look(documents, 315, 316, QStringLiteral("documents tab, ") + state));
        SaveEnlarged(frame.get(), members->geometry().united(documents->geometry()).adjusted(0, 0, 0, 8),
                     QStringLiteral("side-tabs_%1_%2").arg(state, language));
    }
    // The chat panel's tabs, whose pictures are their size.
    CDlgChat* chat = frame->Chat();
    ASSERT_NE(chat, nullptr);
    auto* system = qobject_cast<CTabButton*>(GetDlgItem(chat, CDlgChat::kSystemTabId));
    auto* talk = qobject_cast<CTabButton*>(GetDlgItem(chat, CDlgChat::kChatTabId));
    ASSERT_TRUE(system && talk);
    ExpectInside(Look(system, 252, 253, QStringLiteral("chat panel's system tab")));
    ExpectInside(Look(talk, 250, 251, QStringLiteral("chat panel's chat tab")));
}

INSTANTIATE_TEST_SUITE_P(Languages, SideTabs, ::testing::ValuesIn(textfit::kLanguages));

}  // namespace
