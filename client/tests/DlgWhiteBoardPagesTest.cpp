// Two clients in one chair-mode room with the reference conference, whiteboard and file
// servers: the presenter opens a PDF through the document interface the client's tree
// uses; its pages are converted, go up to the file server and come down for the other
// member, whose whiteboard shows the page with the presenter's rectangle, stroke and
// Chinese text (typed as an input method hands it over) at the same places.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "client/panels/DlgWhiteBoard.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/WBHostInput.h"
#include "common/LangText.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/IFileTrsMgr.h"
#include "whiteboard/IQuvlDataCtr.h"
#include "docconv/tests/ConvertCorpus.h"
#include "whiteboard/ui/tests/CanvasInput.h"

using namespace maintest;

namespace {

using wbhost::Canvas;
using wbhost::Colour;
using wbhost::Command;

// The page's own blue (the PDF's rectangle), and the presenter's red, green and magenta.
constexpr QRgb kPdfBlue = qRgb(0, 0, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 192, 0);
constexpr QRgb kMagenta = qRgb(255, 0, 255);

}  // namespace

TEST(DlgWhiteBoardPages, ImportedDocumentReachesTheOtherMemberWithDrawingsAndChineseText)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    wbhost::WhiteboardRoomPair room;
    ASSERT_NO_FATAL_FAILURE(room.Enter(true));
    std::unique_ptr<QMainFrame>& alice = room.alice;
    std::unique_ptr<QMainFrame>& bob = room.bob;
    const WORD bobId = bob->GetMyUserID();
    CDlgWhiteBoard* hostA = alice->WhiteBoard();
    CDlgWhiteBoard* hostB = bob->WhiteBoard();
    ASSERT_TRUE(hostA && hostB && hostA->Frame() && hostB->Frame());
    TakeChair(*alice);
    ASSERT_TRUE(WaitUntil([&] {
        return alice->FindUser(alice->GetMyUserID()) && alice->FindUser(alice->GetMyUserID())->bUserType != 0;
    }));
    alice->AwardLeading(bobId, 2);
    for (auto* frame : {alice.get(), bob.get()})
        frame->SetMainDisplay(kMainDisplayWhiteboard);
    alice->resize(1024, 768);
    bob->resize(1024, 768);
    hostA->resize(760, 560);
    hostB->resize(760, 560);

    // Bob, the presenter, opens a two-page PDF as the client's document tree does.
    qv::test::TempDir docs;
    const std::string pdf = docs / "Agenda.pdf";
    doccorpus::WriteFile(pdf, doccorpus::PdfOfPages(2));
    const BYTE folder[16] = {};
    ASSERT_TRUE(WaitUntil([&] { return hostB->GetFileTrsMgr()->UploadFile(folder, pdf.c_str(), 1, TRUE) == 1; }))
        << "the presenter may open documents";

    // The page comes down to alice and shows on her whiteboard as on bob's.
    auto pageShown = [](CDlgWhiteBoard* host) {
        QAbstractScrollArea* canvas = Canvas(host);
        return canvas && wbtest::Bounds(wbtest::Picture(canvas->viewport()), kPdfBlue).width() > 10;
    };
    ASSERT_TRUE(WaitUntil([&] { return pageShown(hostB); }, 60000)) << "the document became no board";
    ASSERT_TRUE(WaitUntil([&] { return pageShown(hostA); }, 60000)) << "the page did not reach the other member";
    ASSERT_EQ(Canvas(hostA)->viewport()->size(), Canvas(hostB)->viewport()->size());

    // Bob draws over the page: a red rectangle, a green stroke and magenta Chinese text.
    // The page is 300 x 200 points; its blue rectangle is 20 points wide with its top
    // 140 points from the page's top at 10 from its left, so it gives the page's place.
    QAbstractScrollArea* canvasB = Canvas(hostB);
    const QRect page = wbtest::Bounds(wbtest::Picture(canvasB->viewport()), kPdfBlue);
    const double scale = page.width() / 20.0;
    const QPointF origin = QPointF(page.topLeft()) - QPointF(10, 140) * scale;
    auto at = [&](int x, int y) { return (origin + QPointF(x, y) * scale).toPoint(); };
    Colour(hostB, 0x0000FF);
    Command(hostB, 32795);
    wbtest::Drag(canvasB->viewport(), {at(60, 20), at(110, 45), at(160, 70)});
    Colour(hostB, 0x00C000);
    Command(hostB, 32806);
    wbtest::Drag(canvasB->viewport(), {at(60, 110), at(90, 140), at(130, 120), at(180, 160)});
    Colour(hostB, 0xFF00FF);
    Command(hostB, 32807);
    wbtest::Drag(canvasB->viewport(), {at(190, 30), at(190, 30)});
    QPlainTextEdit* editor = nullptr;
    for (QWidget* w : canvasB->findChildren<QWidget*>())
        if (w->inherits("CWBTextEdit") && w->isVisible())
            editor = static_cast<QPlainTextEdit*>(w);
    ASSERT_NE(editor, nullptr) << "the text tool opened no text box";
    for (QChar ch : QStringLiteral("会议纪要")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &key);
    }
    Command(hostB, 32795);  // another tool ends the text box

    QRect red, green, text;
    ASSERT_TRUE(WaitUntil([&] {
        const QImage a = wbtest::Picture(Canvas(hostA)->viewport());
        red = wbtest::Bounds(a, kRed);
        green = wbtest::Bounds(a, kGreen);
        text = wbtest::Bounds(a, kMagenta);
        return red.width() > 20 && green.width() > 20 && text.width() > 20;
    })) << "the drawings did not reach the other member";
    const QImage b = wbtest::Picture(canvasB->viewport());
    EXPECT_EQ(red, wbtest::Bounds(b, kRed));
    EXPECT_EQ(green, wbtest::Bounds(b, kGreen));
    EXPECT_EQ(text, wbtest::Bounds(b, kMagenta));
    EXPECT_EQ(wbtest::Bounds(wbtest::Picture(Canvas(hostA)->viewport()), kPdfBlue), page);

    logintest::SaveShot(hostA, QStringLiteral("client-wb-imported-page-zh"));
    SelectLanguageFile("English");
    hostA->DataCtr()->SetLanguage(g_strLangFile.c_str());
    logintest::SaveShot(hostA, QStringLiteral("client-wb-imported-page-en"));
}
