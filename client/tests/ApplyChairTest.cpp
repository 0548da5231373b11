// The apply-for-chair command: the dialog masks the password, counts its length in the
// bytes the request carries (GBK) and closes only for 1 to 32 of them; the request then
// carries the whole password, and nothing else is ever sent or written to the trace.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "client/panels/CommandIds.h"
#include "client/panels/DlgApplyChair.h"
#include "client/tests/CommandTestSupport.h"
#include "common/ui/SkinEdit.h"
#include "client/tests/MainTestEnv.h"
#include "common/LangText.h"
#include "platform/TextCodec.h"

using namespace maintest;
using namespace cmdtest;

namespace {

struct LimitCase {
    const char* name;
    QString typed;
    const char* refusal;  // the message key, null when the request goes out
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString kChinese = QStringLiteral("主");

// Alice alone in the room, as attendee; the server keeps what it receives.
class ApplyChair : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = LoginFrame(servers, "alice", "secret1");
        ASSERT_TRUE(frame);
        connection = servers.Conf().ConnectionCount() - 1;
    }
    // The password fields of the chair requests received so far, once at least `expected`
    // have come; a later request (a device update) sent behind them marks that everything
    // before it has arrived. (The client's own device updates may come at any time, so the
    // marker alone cannot tell that a request expected has arrived.)
    std::vector<std::string> SentPasswords(std::size_t expected = 0)
    {
        EXPECT_TRUE(servers.Conf().WaitFor(
            [&] { return ReceivedOfCommand(servers.Conf(), connection, REQUEST_OBTAIN_CHAIR).size() >= expected; }));
        frame->UpdateDevice(0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(servers.Conf().WaitFor(
            [&] { return !ReceivedOfCommand(servers.Conf(), connection, REQUEST_UPDATE_DEVICE_INFO).empty(); }));
        std::vector<std::string> fields;
        for (const std::string& message : ReceivedOfCommand(servers.Conf(), connection, REQUEST_OBTAIN_CHAIR)) {
            EXPECT_EQ(message.size(), sizeof(ST_REQUEST_OBTAIN_CHAIR));
            fields.push_back(message.substr(sizeof(ST_CONF_HEAD)));
        }
        return fields;
    }

    ClientDir dir;
    logintest::MessageCapture messages;
    TraceCapture trace;
    Servers servers{{"alice", "secret1"}};
    std::unique_ptr<QMainFrame> frame;
    int connection = 0;
};

class ApplyChairLimit : public ApplyChair, public ::testing::WithParamInterface<LimitCase> {};

}  // namespace

TEST_P(ApplyChairLimit, OnlyAPasswordOfOneTo32GbkBytesIsSentWhole)
{
    const LimitCase& c = GetParam();
    ChairAnswer answer;
    AnswerChairDialog(c.typed, &answer);
    ASSERT_TRUE(ChooseMenuItem(*frame, ID_MENU_CHAIR));
    ASSERT_TRUE(answer.found);
    EXPECT_TRUE(answer.masked);
    EXPECT_EQ(answer.stayedOpen, c.refusal != nullptr);
    const std::vector<std::string> sent = SentPasswords(c.refusal ? 0 : 1);
    if (c.refusal) {
        EXPECT_TRUE(sent.empty());
        ASSERT_EQ(messages.texts.size(), 1u) << ::testing::PrintToString(messages.texts);
        EXPECT_EQ(messages.texts[0], LoadLangString("IDS_QUVELAN") + "|" + LoadLangString(c.refusal));
        return;
    }
    EXPECT_TRUE(messages.texts.empty()) << ::testing::PrintToString(messages.texts);
    ASSERT_EQ(sent.size(), 1u);
    std::string field = qv::Utf8ToGbk(c.typed.toStdString());
    field.resize(32, '\0');
    EXPECT_EQ(sent[0], field);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, ApplyChairLimit,
    ::testing::Values(LimitCase{"Empty", QString(), "IDS_MES19"}, LimitCase{"OneAscii", QStringLiteral("x"), nullptr},
                      LimitCase{"ThirtyTwoAscii", QString(32, QLatin1Char('a')), nullptr},
                      LimitCase{"ThirtyThreeAscii", QString(33, QLatin1Char('a')), "IDS_MES20"},
                      LimitCase{"SixteenChinese", kChinese.repeated(16), nullptr},
                      LimitCase{"SeventeenChinese", kChinese.repeated(17), "IDS_MES20"},
                      LimitCase{"ThirtyOneAsciiAndOneChinese", QString(31, QLatin1Char('a')) + kChinese, "IDS_MES20"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(ApplyChair, TheRightPasswordMakesTheChairAndIsNeverTraced)
{
    ChairAnswer answer;
    AnswerChairDialog(QString::fromLatin1(kChairPassword), &answer);
    ASSERT_TRUE(ChooseMenuItem(*frame, ID_MENU_CHAIR));
    ASSERT_TRUE(answer.found);
    ASSERT_TRUE(WaitUntil([&] { return frame->GetMyUserType() == 0; }));
    // A chair no longer applies; giving the chair up makes the item come back.
    EXPECT_EQ(MenuItemState(*frame, ID_MENU_CHAIR), 0);
    for (const std::string& line : trace.Lines())
        EXPECT_EQ(line.find(kChairPassword), std::string::npos) << line;
}

TEST_F(ApplyChair, AWrongPasswordLeavesTheAttendeeAndCancelSendsNothing)
{
    ChairAnswer answer;
    AnswerChairDialog(QStringLiteral("wrong"), &answer);
    ASSERT_TRUE(ChooseMenuItem(*frame, ID_MENU_CHAIR));
    // The server refuses and says why; the user is told so and stays an attendee.
    EXPECT_EQ(SentPasswords(1).size(), 1u);
    const std::string refusal = LoadLangString("IDS_RCHAIRERROR_PASSWORD");
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& line : trace.Lines())
            if (line.find(refusal) != std::string::npos)
                return true;
        return false;
    }));
    EXPECT_EQ(frame->GetMyUserType(), 1);

    // The close button (as Cancel and Escape) ends the dialog without a request.
    for (bool closeButton : {true, false}) {
        const std::size_t before = SentPasswords().size();
        if (closeButton) {
            AnswerChairDialog(QString::fromLatin1(kChairPassword), &answer, true);
        } else {
            WhenShown<CDlgApplyChair>([](CDlgApplyChair* dialog) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(dialog->PasswordEdit(), &escape);
            });
        }
        ASSERT_TRUE(ChooseMenuItem(*frame, ID_MENU_CHAIR));
        EXPECT_EQ(SentPasswords().size(), before);
    }
    EXPECT_EQ(frame->GetMyUserType(), 1);
}
