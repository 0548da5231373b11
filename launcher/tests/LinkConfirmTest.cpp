// The link handler's question in both languages: it names the program, the server and the
// room, Cancel is the default (a stray Enter starts nothing), and a user name typed there
// is checked like one from the link.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/LangText.h"
#include "launcher/CLinkConfirmDlg.h"
#include "tools/confswitch/tests/RoomhopTestEnv.h"

namespace {

// The parameter is a language name; each instance builds its dialog with that language's texts.
class LinkConfirm : public ::testing::TestWithParam<const char*> {};

ST_LINK_REQUEST Request()
{
    ST_LINK_REQUEST request;
    std::string why;
    // The user field is percent-encoded UTF-8 for the name checked further down. There is no app
    // field, so appId keeps its default and passes the meeting check.
    qvlink::ParseLink("quvelan://conf.example.org/102?user=%E5%BC%A0%E4%B8%89", request, why);
    return request;
}

}  // namespace

TEST_P(LinkConfirm, NamesProgramServerAndRoomAndEnterCancels)
{
    roomhoptest::ProgramDir dir(GetParam());
    CLinkConfirmDlg dialog(Request(), "/usr/lib/quvelan/Quvelan");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::string question = dialog.QuestionLabel()->text().toStdString();
    // Each of the program path, the server and the room must appear in the question text in either
    // language.
    for (const char* part : {"/usr/lib/quvelan/Quvelan", "conf.example.org", "102"})
        EXPECT_NE(question.find(part), std::string::npos) << question;
    EXPECT_EQ(dialog.windowTitle().toStdString(), LoadLangString("IDS_LINK_TITLE"));
    EXPECT_EQ(dialog.UserName(), "张三");
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.CancelButton()->isDefault());
    EXPECT_FALSE(dialog.StartButton()->isDefault());
    // A password is typed only so the screenshot shows the masked field.
    dialog.PasswordEdit()->setText(QStringLiteral("secret"));
    roomhoptest::SaveShot(
        &dialog,
        QStringLiteral("LinkConfirm_%1").arg(QString::fromLatin1(std::string(GetParam()) == "English" ? "en" : "zh")));

    // Return goes to the default button, Cancel, so the dialog ends Rejected even though the user
    // name is valid.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

INSTANTIATE_TEST_SUITE_P(Languages, LinkConfirm, ::testing::Values("English", "Simplified Chinese"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Names the instances en and zh instead of their index.
                             return std::string(info.param) == "English" ? std::string("en") : std::string("zh");
                         });

TEST(LinkConfirmStart, TakesTheTypedUserAndPasswordButNoEmptyHiddenOrOptionLookingName)
{
    roomhoptest::ProgramDir dir("English");
    CLinkConfirmDlg dialog(Request(), "/usr/lib/quvelan/Quvelan");
    dialog.show();
    // Each refused entry pairs the typed name with the message key expected in the error label.
    const struct {
        QString typed;
        const char* said;
    } refused[] = {
        {QStringLiteral("-platform"), "IDS_LINK_BADUSERNAME"},
        {QString(), "IDS_LINK_ASKUSER"},
        {QStringLiteral("bob\u202Ejpg.exe"), "IDS_LINK_BADUSERNAME"},
        {QStringLiteral("\u200Fbob"), "IDS_LINK_BADUSERNAME"},
    };
    // The cases cover a leading '-', an empty name, a right-to-left override in the middle and a
    // right-to-left mark at the start.
    for (const auto& c : refused) {
        dialog.UserEdit()->setText(c.typed);
        dialog.StartButton()->click();
        // A refusal leaves the dialog shown, because OnStart returns before accept.
        EXPECT_TRUE(dialog.isVisible()) << "refused, still asking: " << c.typed.toStdString();
        EXPECT_FALSE(dialog.ErrorLabel()->isHidden());
        EXPECT_EQ(dialog.ErrorLabel()->text().toStdString(), LoadLangString(c.said));
    }
    // After the refusals a valid name is accepted, which shows that earlier errors do not block a
    // later start.
    dialog.UserEdit()->setText(QStringLiteral("bob"));
    dialog.PasswordEdit()->setText(QStringLiteral("pw"));
    dialog.StartButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.UserName(), "bob");
    EXPECT_EQ(dialog.Password(), "pw");
}
