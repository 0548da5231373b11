// The main window of a chair as the user sees it, in Chinese and in English: the window
// with its menu bar and control panel, each drop-down menu open over it, the layout
// chooser's two pages, the full-screen layout with its bar, and the apply-for-chair
// dialog. Every menu item and dialog text fits its place; the pictures go to
// QUVELAN_SHOT_DIR for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <cstdlib>
#include <optional>

#include "client/panels/CommandIds.h"
#include "client/panels/DlgApplyChair.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgFullScreenBar.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/MenuBar.h"
#include "client/panels/MenuBarButton.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/TextFit.h"
#include "common/ui/SkinEdit.h"

using namespace maintest;

namespace {

void ExpectFit(QWidget* widget, const QString& what)
{
    const QStringList misfits = textfit::Misfits(widget);
    EXPECT_TRUE(misfits.isEmpty()) << what.toStdString() << ":\n" << misfits.join('\n').toStdString();
}

// The window with a pop-up over it, as one picture; the pop-up at its place or, for a
// menu the narrow test screen pushed aside, at the given place in the window.
void SaveComposite(QWidget* window, QWidget* popup, const QString& name, std::optional<QPoint> place = {})
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    const QPoint at = place ? *place : popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
    const QRect all = window->rect().united(QRect(at, popup->size()));
    QImage picture(all.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.drawPixmap(-all.topLeft(), window->grab());
        painter.drawPixmap(at - all.topLeft(), popup->grab());
    }
    QDir().mkpath(QString::fromLocal8Bit(dir));
    picture.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class MainWindowShot : public ::testing::TestWithParam<textfit::Language> {
protected:
    void SetUp() override
    {
        frame = LoginFrame(servers, "alice", "secret1");
        ASSERT_TRUE(frame);
        TakeChair(*frame);
        frame->ObtainLeading();
        ASSERT_TRUE(WaitUntil([&] { return frame->GetMyUserType() == 0 && frame->GetMyLeadingStatus() == 2; }));
        ASSERT_TRUE(WaitUntil([&] { return frame->LayoutPopup() != nullptr; }));
        // The size of a common laptop screen, larger than the test screen.
        frame->setGeometry(0, 0, 1280, 800);
        QCoreApplication::processEvents();
    }
    QString Shot(const char* name) const { return QStringLiteral("main_%1_%2").arg(name, GetParam().shot); }

    ClientDir dir{GetParam().name};
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}};
    std::unique_ptr<QMainFrame> frame;
};

}  // namespace

TEST_P(MainWindowShot, WindowMenusChooserFullScreenAndApplyDialog)
{
    ExpectFit(frame->ControlPanel(), QStringLiteral("control panel"));
    // A chat line and a running recording, as the status bar and the chat show them.
    const bool english = std::string(GetParam().name) == "English";
    ASSERT_TRUE(frame->Chat()->SendChat(english ? "Good morning, everyone" : "大家好，开始开会"));
    ASSERT_EQ(frame->RecordController().StartRecordConf(), 1);
    ASSERT_TRUE(WaitUntil([&] { return frame->InfoBar()->RecordingText().size() > 1; }, 5000));
    logintest::SaveShot(frame.get(), Shot("window"));
    frame->RecordController().StopRecordConf();

    CMenuBar* bar = frame->ControlPanel()->MenuBar();
    for (int index = 0; index < kPanelMenuCount; ++index) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bar->Item(index)->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(bar->Item(index), &enter);
        bar->Item(index)->click();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << index;
        QCoreApplication::processEvents();
        ExpectFit(menu, QStringLiteral("menu %1").arg(index));
        SaveComposite(frame.get(), menu, Shot(("menu" + std::to_string(index)).c_str()),
                      bar->Item(index)->mapTo(frame.get(), bar->Item(index)->rect().bottomLeft()));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(bar->Item(index), &leave);
        menu->close();
        QCoreApplication::processEvents();
    }

    CDlgLayoutPopup* chooser = frame->LayoutPopup();
    for (int page : {CDlgLayoutPopup::kPageLayouts, CDlgLayoutPopup::kPageMainDisplay}) {
        chooser->ShowPage(page, 30);
        QCoreApplication::processEvents();
        ExpectFit(chooser, QStringLiteral("chooser page %1").arg(page));
        logintest::SaveShot(chooser, Shot(page == 1 ? "chooser_layouts" : "chooser_main_display"));
        chooser->hide();
    }

    CDlgApplyChair apply(frame.get());
    apply.Create();
    apply.PasswordEdit()->setText(QStringLiteral("chair-pw"));
    apply.show();
    QRect placed = apply.frameGeometry();
    placed.moveCenter(frame->frameGeometry().center());
    apply.move(placed.topLeft());
    QCoreApplication::processEvents();
    ExpectFit(&apply, QStringLiteral("apply for the chair"));
    SaveComposite(frame.get(), &apply, Shot("apply_chair"));
    apply.hide();

    frame->OnCommand(ID_MENU_FULLSC, 0);
    ASSERT_TRUE(frame->FullScreenBar()->isVisible());
    QCoreApplication::processEvents();
    ExpectFit(frame->FullScreenBar(), QStringLiteral("full-screen bar"));
    SaveComposite(frame.get(), frame->FullScreenBar(), Shot("full_screen"));
    logintest::SaveShot(frame->FullScreenBar(), Shot("full_screen_bar"));
    frame->OnCommand(ID_MENU_FULLSC, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowShot, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });
