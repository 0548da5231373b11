// The interactive login against the reference conference server: the login dialog, the
// room list and the way back, driven by a prompt that fills and presses the real dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <cstring>
#include <functional>

#include "client/app/ConfClientSteps.h"
#include "client/app/DlgLogin.h"
#include "client/app/DlgRoomList.h"
#include "client/app/LoginError.h"
#include "client/app/LoginFlags.h"
#include "client/app/LoginFlow.h"
#include "client/app/LoginPrompt.h"
#include "client/app/LoginStore.h"
#include "common/PasswordVault.h"
#include "client/tests/LoginTestEnv.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/SkinEdit.h"
#include "platform/IniFile.h"

using namespace logintest;

namespace {

// Waits until the dialog ends; false after 10 s.
bool WaitFinished(QDialog& dialog)
{
    // A dialog that OnNext already ended has emitted finished before this function could connect
    // to it, so return at once rather than wait out the timeout.
    if (!dialog.isVisible())
        return true;
    QEventLoop loop;
    // The flag tells an ended dialog apart from the 10 s timer quitting the same loop.
    bool finished = false;
    // The loop is the connection's context, so the connection goes away when the loop leaves scope
    // and never touches the dead local afterwards.
    QObject::connect(&dialog, &QDialog::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return finished;
}

// Types into the login dialog and presses Next.
void TypeAndNext(CDlgLogin& dialog, const QString& server, const QString& user, const QString& password)
{
    // A null QString leaves the field as the dialog already shows it. An empty but non-null one,
    // such as "", clears it, as EmptyFieldsOnlyMoveTheFocus needs.
    if (!server.isNull())
        dialog.ServerCombo()->setEditText(server);
    if (!user.isNull())
        dialog.UserEdit()->setText(user);
    if (!password.isNull())
        dialog.PasswordEdit()->setText(password);
    // The slot is called directly rather than the button clicked. It may end the dialog or start a
    // background connect, so callers follow it with WaitFinished.
    dialog.OnNext();
}

// The flow's prompt: instead of a blocking exec it shows each dialog and queues the script on the
// event loop, counting each opening so a script can act differently on a dialog the flow brings
// back.
class ScriptedPrompt : public ILoginPrompt {
public:
    // Each run gets the dialog and its run number (from 1); it returns the dialog's result.
    std::function<int(CDlgLogin&, int)> login;
    // It returns nothing, so a rooms script must end the list itself through OnNext, OnBack or
    // OnCancel. When empty, the list is cancelled.
    std::function<void(CDlgRoomList&, int)> rooms;
    // The counters double as run numbers. They are never reset by the prompt, so a second RunFlow
    // continues the count unless a test resets it.
    int loginRuns = 0;
    int roomRuns = 0;

    // The script acts once the flow has returned to the event loop, as a person would; a
    // dialog it leaves open is ended with the result it gave.
    void OpenLoginDialog(CDlgLogin& dialog) override
    {
        dialog.show();
        // The run is taken by value because the counter moves on when the flow reopens the dialog
        // before the queued script runs.
        const int run = ++loginRuns;
        // With the dialog as context, the zero-delay script does not run if the flow destroys the
        // dialog first.
        QTimer::singleShot(0, &dialog, [this, &dialog, run] {
            bool ended = false;
            // This records whether the script closed the dialog itself, by reject or by a finished
            // connect, so it is not ended a second time with another result.
            const auto watch = QObject::connect(&dialog, &QDialog::finished, [&ended] { ended = true; });
            // With no login script, every login dialog is rejected, which is how the AutoLogin
            // tests cancel.
            const int result = login ? login(dialog, run) : static_cast<int>(QDialog::Rejected);
            // The connection has no context object and captures a local by reference, so it must
            // be cut before this block returns.
            QObject::disconnect(watch);
            if (!ended)
                dialog.done(result);
        });
    }
    void OpenRoomList(CDlgRoomList& dialog) override
    {
        dialog.show();
        const int run = ++roomRuns;
        // The room list gets no finished watch, so a script that leaves it open leaves the flow
        // waiting until RunToEnd's 30 s run out.
        QTimer::singleShot(0, &dialog, [this, &dialog, run] {
            if (rooms)
                rooms(dialog, run);
            else
                dialog.OnCancel();
        });
    }
};

// Runs the flow until it ends; -1 when it has not after 30 s.
int RunToEnd(CLoginFlow& flow)
{
    // It stays -1 when the timer quits the loop before Start's callback. Tests read 1 as a room
    // entered and 0 as a flow that ended without one.
    int entered = -1;
    QEventLoop loop;
    flow.Start([&](int result) {
        entered = result;
        loop.quit();
    });
    // The 30 s cover the whole flow, several dialogs each with its own 10 s waits.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return entered;
}

// Logs in as alice on the first run, cancels on any later one.
int AliceOnce(CDlgLogin& dialog, int run)
{
    // The flow reopens the login dialog after a failure. Rejecting it here ends the flow with 0,
    // and since the dialog closes itself, the prompt's done is skipped.
    if (run > 1) {
        dialog.reject();
        return QDialog::Rejected;
    }
    TypeAndNext(dialog, "127.0.0.1", "alice", "secret1");
    // The dialog ends only once its connect and the requests after it are done. Its own result is
    // what the prompt passes back to the flow.
    EXPECT_TRUE(WaitFinished(dialog));
    return dialog.result();
}

// Each test starts its own server and its own client over a fresh program folder, then runs one or
// more flows through the same scripted prompt.
class LoginFlowTest : public ::testing::Test {
protected:
    // The tweak edits the server configuration before it starts, for example OfferUpgrade.
    void StartServer(const std::vector<std::string>& rooms, const std::function<void(ConfServerConfig&)>& tweak = {})
    {
        ConfServerConfig config = MakeConfig(rooms);
        if (tweak)
            tweak(config);
        m_server = std::make_unique<CConfServer>(config);
        ASSERT_TRUE(m_server->Start());
        // This writes the version and the server's port into the settings, so a connect to a bare
        // host reaches this server. TypedHostAndPort overwrites the port with 1.
        m_dir.SetClientVersion(kVersion, m_server->Port());
        // The client and steps are built after the settings are written, since the client reads
        // them as the program does.
        m_client = std::make_unique<TestClient>();
        m_steps = std::make_unique<CConfClientSteps>(*m_client);
    }
    int RunFlow()
    {
        // A fresh flow per call, but on the shared prompt, so scripts and counters carry over
        // between calls in one test.
        CLoginFlow flow(*m_steps, m_dir.ProgramIni(), {m_dir.Path(), m_dir.Path()}, &m_prompt);
        return RunToEnd(flow);
    }
    // The first three requests of a connection (entering is followed by private-data
    // requests of the client base).
    std::vector<WORD> Commands(int connection = 0)
    {
        // Connections are numbered from 0 in the order the client made them. Commands(1) is the
        // second connect.
        std::vector<WORD> ids = ReceivedCommands(*m_server, connection);
        // The comparisons cover only the login exchange, so the client base's later requests are
        // cut off.
        if (ids.size() > 3)
            ids.resize(3);
        return ids;
    }
    std::string Remembered(const std::string& key)
    {
        // This reads the [login] section of the program ini. An absent key gives "", so "" means
        // nothing was written.
        return qv::IniFile::GetString("login", key, "", m_dir.ProgramIni());
    }
    // Box builds the form the capture records for a message box: the product title, a bar, then
    // the message text.
    std::string Box(const char* key) { return LoadLangString("IDS_QUVELAN") + "|" + LoadLangString(key); }
    // A stand-in upgrade program that writes down its arguments, with the transfer library
    // the launch needs beside it.
    void PlaceFakeUpgrader()
    {
        // The script writes each argument on its own line into args.txt beside itself.
        // UpgraderArgs looks in temp/, so the file appears there only when the flow runs its copy
        // from that folder.
        const std::string upgrader = m_dir.Path() + "QVUpgrade";
        qv::test::WriteFile(upgrader, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
        // The execute bits let the flow start it.
        chmod(upgrader.c_str(), 0755);
        // Only the file's presence matters. Its contents are never read here.
        qv::test::WriteFile(m_dir.Path() + "libQuvlF.so", "the transfer library it needs beside it");
    }
    // What the stand-in was started with, once it has written it all down.
    std::string UpgraderArgs()
    {
        const std::string args = m_dir.Path() + "temp/args.txt";
        // This polls every 10 ms for up to 3000 rounds (30 s) until a line holding just 0 shows
        // up. The tests take that line as the sign the argument list is complete.
        for (int i = 0; i < 3000 && qv::test::ReadFile(args).find("\n0\n") == std::string::npos; ++i)
            QThread::msleep(10);
        // On timeout, whatever is there is returned, possibly empty, and the caller's comparison
        // fails.
        return qv::test::ReadFile(args);
    }

    ProgramDir m_dir;
    // The capture records message boxes as texts, so tests can check them without a person to
    // close them.
    MessageCapture m_messages;
    std::unique_ptr<CConfServer> m_server;
    std::unique_ptr<TestClient> m_client;
    std::unique_ptr<CConfClientSteps> m_steps;
    // One prompt serves every flow of a test. AutoLoginTest resets loginRuns between flows.
    ScriptedPrompt m_prompt;
};

TEST_F(LoginFlowTest, ServerWithoutRoomsSaysSoAndReturnsToTheLoginDialog)
{
    // With no rooms, the flow shows IDS_MES37 and reopens the login dialog. AliceOnce cancels that
    // second run, so the result is 0.
    StartServer({});
    m_prompt.login = AliceOnce;
    EXPECT_EQ(RunFlow(), 0);
    EXPECT_EQ(m_prompt.loginRuns, 2);
    EXPECT_EQ(m_prompt.roomRuns, 0);
    EXPECT_EQ(m_messages.texts, std::vector<std::string>{Box("IDS_MES37")});
    // Logins are remembered only once a room is entered.
    EXPECT_EQ(Remembered("serverCount"), "");  // nothing entered, nothing remembered
}

TEST_F(LoginFlowTest, AfterAFailedLoginTheDialogComesBackWhereItWas)
{
    StartServer({});
    // This keeps the position the user left the dialog at on run 1.
    QPoint left;
    m_prompt.login = [&](CDlgLogin& dialog, int run) {
        if (run == 1) {
            // The user drags the dialog away from the centre, then logs in into no room.
            dialog.move(dialog.pos() + QPoint(37, 21));
            left = dialog.pos();
            return AliceOnce(dialog, run);
        }
        // The reopened dialog must sit where it was left, not be placed anew.
        EXPECT_EQ(dialog.pos(), left);
        dialog.reject();
        return static_cast<int>(QDialog::Rejected);
    };
    EXPECT_EQ(RunFlow(), 0);
    EXPECT_EQ(m_prompt.loginRuns, 2);
}

TEST_F(LoginFlowTest, SingleRoomIsEnteredWithoutTheList)
{
    // With a single room the flow logs in directly: version, room list, then entry.
    StartServer({"Board room"});
    m_prompt.login = AliceOnce;
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(m_prompt.roomRuns, 0);
    EXPECT_TRUE(m_messages.texts.empty());
    EXPECT_EQ(Commands(), (std::vector<WORD>{REQUEST_VERSION, REQUEST_CONF_LIST, REQUEST_LOGIN_CONF}));
    ASSERT_NE(m_client->ConfInfo(), nullptr);
    // Room ids run from 101 in the order the rooms are given, so the first is 101.
    EXPECT_EQ(m_client->ConfInfo()->dwConfeID, 101u);
    // The entry just used is saved at index 0.
    EXPECT_EQ(Remembered("serverip0"), "127.0.0.1");
    EXPECT_EQ(Remembered("username0"), "alice");
}

TEST_F(LoginFlowTest, SeveralRoomsAreListedAndTheChosenOneEntered)
{
    StartServer({"第一会议室", "研发部例会", "培训教室"});
    m_prompt.login = [](CDlgLogin& dialog, int run) {
        if (run == 1) {
            dialog.ServerCombo()->setEditText("127.0.0.1");
            dialog.UserEdit()->setText("alice");
            dialog.PasswordEdit()->setText("secret1");
            // Remember checked must write ReservePWS as "1" once the room is entered.
            dialog.RememberCheck()->setChecked(true);
            SaveShot(&dialog, "login-dialog");
        }
        // AliceOnce types the same values again and presses Next.
        return AliceOnce(dialog, run);
    };
    m_prompt.rooms = [](CDlgRoomList& dialog, int) {
        QTableWidget* list = dialog.List();
        ASSERT_EQ(list->rowCount(), 3);
        EXPECT_EQ(list->item(0, 0)->text(), QString("第一会议室"));
        EXPECT_EQ(list->item(1, 0)->text(), QString("研发部例会"));
        // Columns 1 and 2 show the figures MakeConfig gives each room.
        EXPECT_EQ(list->item(1, 1)->text(), QString("16"));
        EXPECT_EQ(list->item(1, 2)->text(), QString("0"));
        EXPECT_EQ(list->currentRow(), 0);  // the first row starts selected
        // Row 1 is the second room, whose id is 102.
        list->selectRow(1);
        SaveShot(&dialog, "room-list");
        dialog.OnNext();
    };
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(m_prompt.roomRuns, 1);
    ASSERT_NE(m_client->ConfInfo(), nullptr);
    EXPECT_EQ(m_client->ConfInfo()->dwConfeID, 102u);
    EXPECT_EQ(Remembered("ReservePWS"), "1");
}

TEST_F(LoginFlowTest, BackShowsTheFieldsAsTypedAndNextFetchesTheListAgain)
{
    // Back returns to the login dialog with the fields as typed. Pressing Next again connects
    // anew.
    StartServer({"A", "B"});
    m_prompt.login = [](CDlgLogin& dialog, int run) {
        if (run == 1) {
            TypeAndNext(dialog, "127.0.0.1", "alice", "secret1");
        } else {
            EXPECT_EQ(dialog.ServerCombo()->currentText(), QString("127.0.0.1"));
            EXPECT_EQ(dialog.UserEdit()->text(), QString("alice"));
            EXPECT_EQ(dialog.PasswordEdit()->text(), QString("secret1"));
            dialog.OnNext();
        }
        EXPECT_TRUE(WaitFinished(dialog));
        return dialog.result();
    };
    m_prompt.rooms = [](CDlgRoomList& dialog, int run) {
        // Run 1 goes back. Run 2 takes the preselected first row, so room 101 is entered.
        if (run == 1)
            dialog.OnBack();
        else
            dialog.OnNext();
    };
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(m_prompt.loginRuns, 2);
    EXPECT_EQ(m_prompt.roomRuns, 2);
    // Connection 0 fetched a list that was left by Back, so the entry belongs to connection 1.
    const std::vector<WORD> commands = Commands(1);  // the second connect
    EXPECT_EQ(commands, (std::vector<WORD>{REQUEST_VERSION, REQUEST_CONF_LIST, REQUEST_LOGIN_CONF}));
    EXPECT_EQ(m_client->ConfInfo()->dwConfeID, 101u);
}

TEST_F(LoginFlowTest, NextWithoutAChosenRowKeepsTheListOpen)
{
    StartServer({"A", "B", "C"});
    m_prompt.login = AliceOnce;
    m_prompt.rooms = [this](CDlgRoomList& dialog, int) {
        // With no row selected, OnNext shows IDS_MES1 and leaves the list open. It does so before
        // returning, which the checks right after rely on.
        dialog.List()->clearSelection();
        dialog.OnNext();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_messages.texts, std::vector<std::string>{Box("IDS_MES1")});
        // Only the version and room-list requests have arrived, so no entry was sent.
        EXPECT_EQ(m_server->Received(0).size(), 2u);  // no login was sent
        // Row 2 is the third room, id 103.
        dialog.List()->selectRow(2);
        dialog.OnNext();
    };
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(m_client->ConfInfo()->dwConfeID, 103u);
}

// Next is the default button: Enter in the list, where a pick with the mouse or the arrow
// keys leaves the focus, enters the chosen room.
TEST_F(LoginFlowTest, EnterInTheRoomListEntersTheChosenRoom)
{
    StartServer({"A", "B", "C"});
    m_prompt.login = AliceOnce;
    m_prompt.rooms = [](CDlgRoomList& dialog, int run) {
        // One run only: a second opening would mean Enter had not entered the room.
        ASSERT_EQ(run, 1);
        dialog.List()->selectRow(2);
        dialog.List()->setFocus();
        // The key goes to the table, not to the button, and the dialog's default button turns it
        // into Next.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog.List(), &enter);
    };
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(m_prompt.roomRuns, 1);
    EXPECT_EQ(m_prompt.loginRuns, 1);
    ASSERT_NE(m_client->ConfInfo(), nullptr);
    EXPECT_EQ(m_client->ConfInfo()->dwConfeID, 103u);
}

TEST_F(LoginFlowTest, KickedUserSeesMinutesAndSecondsAndReturnsToTheLoginDialog)
{
    StartServer({"Board room"});
    // The responder replaces the reply to the entry request: RESPONSE_LOGIN_CONF with 4096, which
    // maps to IDS_MES22 below, then the time left.
    m_server->SetResponder(REQUEST_LOGIN_CONF, [](const CConfServer::Bytes&) {
        CConfServer::Script script;
        script.replies.push_back(CConfServer::MakeMessage(RESPONSE_LOGIN_CONF, 4096, nullptr, 0));
        const WORD left = 125;
        // This sends one 2-byte WORD. 125 s splits into 2 min and 5 s, which the message must
        // carry.
        script.replies.push_back(CConfServer::MakeMessage(RESPONSE_KICK_LEFT_TIME, 0, &left, 2));
        return script;
    });
    m_prompt.login = AliceOnce;
    // After the message the login dialog comes back, and AliceOnce cancels it.
    EXPECT_EQ(RunFlow(), 0);
    ASSERT_EQ(m_messages.texts.size(), 1u);
    EXPECT_NE(m_messages.texts[0].find("2分5秒"), std::string::npos) << m_messages.texts[0];
    EXPECT_EQ(m_prompt.loginRuns, 2);
}

TEST_F(LoginFlowTest, NamedEntryShowsItsNameConnectsToTheAnsweringServerAndIsSavedUnchanged)
{
    StartServer({"Board room"});
    // Nothing listens on 127.0.0.2 (the server binds 127.0.0.1 only).
    const std::string entry = "127.0.0.2;127.0.0.1:演示服务器";
    // The settings are written directly, as an earlier start would have left them.
    qv::IniFile::WriteInt("login", "serverCount", 1, m_dir.ProgramIni());
    qv::IniFile::WriteString("login", "serverip0", entry.c_str(), m_dir.ProgramIni());
    qv::IniFile::WriteString("login", "username0", "alice", m_dir.ProgramIni());
    m_prompt.login = [](CDlgLogin& dialog, int run) -> int {
        if (run > 1)
            return QDialog::Rejected;
        EXPECT_EQ(dialog.ServerCombo()->count(), 1);
        EXPECT_EQ(dialog.ServerCombo()->currentText(), QString("演示服务器"));
        EXPECT_EQ(dialog.UserEdit()->text(), QString("alice"));
        EXPECT_EQ(dialog.PasswordEdit()->text(), QString());
        // Null server and user keep the prefilled values, so only the password is typed.
        TypeAndNext(dialog, QString(), QString(), "secret1");
        EXPECT_TRUE(WaitFinished(dialog));
        // ServerText gives back the whole saved entry, not the name shown.
        EXPECT_EQ(dialog.ServerText(), "127.0.0.2;127.0.0.1:演示服务器");
        return dialog.result();
    };
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(Commands(), (std::vector<WORD>{REQUEST_VERSION, REQUEST_CONF_LIST, REQUEST_LOGIN_CONF}));
    // Still one entry, saved as it was, not a second copy.
    EXPECT_EQ(Remembered("serverCount"), "1");
    EXPECT_EQ(Remembered("serverip0"), entry);
}

TEST_F(LoginFlowTest, TypedHostAndPortConnectsToThatPortAndIsRememberedAsTyped)
{
    StartServer({"Board room"});
    // The settings name a port where nothing listens; the typed one is the server's.
    m_dir.SetClientVersion(kVersion, 1);
    m_client = std::make_unique<TestClient>();
    m_steps = std::make_unique<CConfClientSteps>(*m_client);
    // The port typed after the host must win over the one in the settings.
    const std::string typed = "127.0.0.1:" + std::to_string(m_server->Port());
    m_prompt.login = [&](CDlgLogin& dialog, int run) -> int {
        if (run > 1)
            return QDialog::Rejected;
        TypeAndNext(dialog, QString::fromStdString(typed), "alice", "secret1");
        EXPECT_TRUE(WaitFinished(dialog));
        return dialog.result();
    };
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(m_messages.texts, std::vector<std::string>{});
    EXPECT_EQ(Commands(), (std::vector<WORD>{REQUEST_VERSION, REQUEST_CONF_LIST, REQUEST_LOGIN_CONF}));
    EXPECT_EQ(Remembered("serverip0"), typed);

    // The next start lists it as it was typed.
    m_prompt.login = [&](CDlgLogin& dialog, int) -> int {
        EXPECT_EQ(dialog.ServerCombo()->currentText().toStdString(), typed);
        EXPECT_EQ(dialog.UserEdit()->text(), QString("alice"));
        return QDialog::Rejected;
    };
    EXPECT_EQ(RunFlow(), 0);
}

TEST_F(LoginFlowTest, FailedConnectShowsItsTextAndKeepsTheDialogEditable)
{
    StartServer({"Board room"});
    const std::string dead = "127.0.0.3";
    m_prompt.login = [&](CDlgLogin& dialog, int) {
        TypeAndNext(dialog, QString::fromStdString(dead), "alice", "secret1");
        // The connect runs in the background. Next stays disabled so a second press cannot start
        // another connect.
        EXPECT_TRUE(dialog.IsConnecting());
        EXPECT_FALSE(dialog.NextButton()->isEnabled());
        // The connect runs off the UI thread: the dialog keeps repainting meanwhile.
        EXPECT_FALSE(dialog.ConnectingText().isEmpty());
        SaveShot(&dialog, "login-connecting");
        // No signal marks the connect's end, so a nested loop polls every 10 ms for up to 10 s.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!dialog.IsConnecting())
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_FALSE(dialog.IsConnecting());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.NextButton()->isEnabled());
        // The one message is the failed connect's text. The dialog stays open and must be rejected
        // here.
        EXPECT_EQ(m_messages.texts.size(), 1u);
        dialog.reject();
        return QDialog::Rejected;
    };
    EXPECT_EQ(RunFlow(), 0);
}

TEST_F(LoginFlowTest, ConnectingDotsRunToSixAndCancelEndsTheDialogOnceTheConnectHasEnded)
{
    StartServer({"Board room"});
    m_prompt.login = [&](CDlgLogin& dialog, int) {
        TypeAndNext(dialog, "127.0.0.3", "alice", "secret1");
        // This counts the '.' characters at the end of ConnectingText.
        const auto trailingDots = [&] {
            const QString text = dialog.ConnectingText();
            int n = 0;
            while (n < text.size() && text[text.size() - 1 - n] == '.')
                ++n;
            return n;
        };
        // Starting the connect draws the first dot; each tick of the timer one more.
        EXPECT_EQ(trailingDots(), 1);
        // Each call adds a dot up to 6, then starts again at 1: after 6 comes 1, then 2.
        for (int dots : {2, 3, 4, 5, 6, 1, 2}) {
            dialog.OnConnectTimer();
            EXPECT_EQ(trailingDots(), dots);
        }
        // Cancel while the connect runs: kept, and the dialog ends when the connect does,
        // without the failure's message.
        dialog.reject();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(WaitFinished(dialog));
        EXPECT_FALSE(dialog.IsConnecting());
        EXPECT_TRUE(dialog.ConnectingText().isEmpty());
        return dialog.result();
    };
    EXPECT_EQ(RunFlow(), 0);
    EXPECT_EQ(m_prompt.loginRuns, 1);
    EXPECT_TRUE(m_messages.texts.empty());
}

TEST_F(LoginFlowTest, EmptyFieldsOnlyMoveTheFocus)
{
    StartServer({"Board room"});
    m_prompt.login = [](CDlgLogin& dialog, int) {
        // "" is non-null, so it clears the password. With an empty field, Next starts no connect
        // and the dialog stays open.
        TypeAndNext(dialog, "127.0.0.1", "alice", "");
        EXPECT_FALSE(dialog.IsConnecting());
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
        return QDialog::Rejected;
    };
    EXPECT_EQ(RunFlow(), 0);
    // No connect was made, so the server received nothing.
    EXPECT_TRUE(m_server->Received(0).empty());
}

TEST_F(LoginFlowTest, RefusedEntryReturnsToTheRoomList)
{
    StartServer({"A", "B"});
    // 4100 maps to IDS_MES24 in the code table below. A refused entry leads back to the room list,
    // not to the login dialog.
    m_server->SetResponder(REQUEST_LOGIN_CONF, [](const CConfServer::Bytes&) {
        CConfServer::Script script;
        script.replies.push_back(CConfServer::MakeMessage(RESPONSE_LOGIN_CONF, 4100, nullptr, 0));
        return script;
    });
    m_prompt.login = AliceOnce;
    m_prompt.rooms = [](CDlgRoomList& dialog, int run) {
        // Run 1 tries the first room and is refused. Run 2 cancels, so the flow ends with 0 after
        // a single login.
        if (run == 1)
            dialog.OnNext();
        else
            dialog.OnCancel();
    };
    EXPECT_EQ(RunFlow(), 0);
    EXPECT_EQ(m_prompt.roomRuns, 2);
    EXPECT_EQ(m_prompt.loginRuns, 1);
    EXPECT_EQ(m_messages.texts, std::vector<std::string>{Box("IDS_MES24")});
}

TEST_F(LoginFlowTest, OtherServerVersionStartsTheUpgradeInsteadOfLoggingIn)
{
    // OfferUpgrade makes the server answer with another version and an update address.
    StartServer({"A"}, OfferUpgrade);
    PlaceFakeUpgrader();
    m_prompt.login = [](CDlgLogin& dialog, int) {
        TypeAndNext(dialog, "127.0.0.1", "alice", "secret1");
        EXPECT_TRUE(WaitFinished(dialog));
        EXPECT_TRUE(dialog.UpgradeFlag());
        return dialog.result();
    };
    // This is a local flow so UpgradeStarted can be read after it ends.
    CLoginFlow flow(*m_steps, m_dir.ProgramIni(), {m_dir.Path(), m_dir.Path()}, &m_prompt);
    EXPECT_EQ(RunToEnd(flow), 0);
    EXPECT_TRUE(flow.UpgradeStarted());
    EXPECT_EQ(m_prompt.loginRuns, 1);
    EXPECT_TRUE(m_messages.texts.empty());
    // Only the first 20 characters are compared: the four lines that come from OfferUpgrade's
    // answer.
    EXPECT_EQ(UpgraderArgs().substr(0, 20), "127.0.0.9\n7070\n12\n-\n");
    const std::vector<WORD> commands = ReceivedCommands(*m_server, 0);
    // After the update address is fetched, no room list or entry is requested.
    EXPECT_EQ(commands, (std::vector<WORD>{REQUEST_VERSION, REQUEST_GET_UPDATE_SERVER_ADDR}));
}

// One case for the program-version test. The name becomes the test's suffix.
struct ProgramVersionCase {
    const char* name;
    const char* program;  // [appinfo] Version of the program folder's ini
    const char* user;     // of the user's copy, made on an earlier start
    bool upgrade;
};

// PrintTo makes gtest print the case's name instead of its bytes.
void PrintTo(const ProgramVersionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramVersionTest : public LoginFlowTest, public ::testing::WithParamInterface<ProgramVersionCase> {};

// An installed client's version is its program folder's: after a newer version replaced that
// folder, the copy the user kept from the first start does not send it to the upgrade again.
TEST_P(ProgramVersionTest, TheProgramFolderTellsTheVersionTheServerIsAskedAbout)
{
    const ProgramVersionCase& c = GetParam();
    StartServer({"A"}, [](ConfServerConfig& config) {
        OfferUpgrade(config);
        config.version = "2.0.0.0";
    });
    // A separate folder serves as the program folder with its own Quvelan.ini, while m_dir is the
    // user's folder holding the copy.
    qv::test::TempDir programs;
    qv::IniFile::WriteString("appinfo", "Version", c.program, programs / "Quvelan.ini");
    qv::IniFile::WriteString("appinfo", "Version", c.user, m_dir.ProgramIni());
    InitSkinPathsAt(programs.Path(), m_dir.Path());
    // Restore puts the single-folder paths back at scope end, also when an ASSERT returns early
    // from the test.
    struct Restore {
        const std::string dir;
        ~Restore() { InitSkinPathsAt(dir); }
    } restore{m_dir.Path()};
    // The client is rebuilt after the paths change, since it reads the version when constructed.
    m_client = std::make_unique<TestClient>();  // reads the settings as the program does
    m_steps = std::make_unique<CConfClientSteps>(*m_client);
    PlaceFakeUpgrader();
    m_prompt.login = AliceOnce;

    CLoginFlow flow(*m_steps, m_dir.ProgramIni(), {m_dir.Path(), m_dir.Path()}, &m_prompt);
    const int entered = RunToEnd(flow);
    EXPECT_EQ(flow.UpgradeStarted(), c.upgrade);
    if (c.upgrade) {
        EXPECT_EQ(entered, 0);
        EXPECT_EQ(Commands(), (std::vector<WORD>{REQUEST_VERSION, REQUEST_GET_UPDATE_SERVER_ADDR}));
        EXPECT_EQ(UpgraderArgs().substr(0, 20), "127.0.0.9\n7070\n12\n-\n");
        return;
    }
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(Commands(), (std::vector<WORD>{REQUEST_VERSION, REQUEST_CONF_LIST, REQUEST_LOGIN_CONF}));
    ASSERT_NE(m_client->ConfInfo(), nullptr);
    EXPECT_EQ(m_client->ConfInfo()->dwConfeID, 101u);
    // Without an upgrade, nothing is left in temp/ under QVUpgradeTmp.
    EXPECT_FALSE(qv::test::FileExists(m_dir.Path() + "temp/QVUpgradeTmp"));
}

INSTANTIATE_TEST_SUITE_P(Versions, ProgramVersionTest,
                         ::testing::Values(ProgramVersionCase{"NewProgramOldCopy", "2.0.0.0", "1.0.0.1", false},
                                           ProgramVersionCase{"OldProgramNewCopy", "1.0.0.1", "2.0.0.0", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class AutoLoginTest : public LoginFlowTest {
protected:
    // Automatic login is set in the global flags together with nVerAlderon, the switch that offers
    // the check in the dialog.
    void SetUp() override
    {
        g_loginFlags.nVerAlderon = 1;
        g_loginFlags.nAutoLogin = 1;
    }
    // The flags are global, so they are reset to defaults for the tests that follow.
    void TearDown() override { g_loginFlags = ST_LOGIN_FLAGS(); }
    void Remember()
    {
        CPasswordVault vault;
        // This saves one login with remember set, through the password vault, as an earlier
        // successful login would.
        CLoginStore(m_dir.ProgramIni(), &vault).Save("127.0.0.1:演示", "alice", "secret1", true, 1);
    }
};

TEST_F(AutoLoginTest, RememberedLoginEntersTheOnlyRoomWithoutAnyDialog)
{
    StartServer({"A"});
    Remember();
    // The ini is snapshotted: an automatic login must not rewrite what is remembered.
    const std::string before = qv::test::ReadFile(m_dir.ProgramIni());
    EXPECT_EQ(RunFlow(), 1);
    // No login dialog was opened at all.
    EXPECT_EQ(m_prompt.loginRuns, 0);
    EXPECT_EQ(m_client->ConfInfo()->dwConfeID, 101u);
    EXPECT_EQ(qv::test::ReadFile(m_dir.ProgramIni()), before);  // remembered logins untouched
}

TEST_F(AutoLoginTest, SeveralRoomsStillShowTheListAndAFailedConnectTheDialog)
{
    StartServer({"A", "B"});
    Remember();
    // With two rooms, the list still opens even under automatic login.
    m_prompt.rooms = [](CDlgRoomList& dialog, int) { dialog.OnNext(); };
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(m_prompt.loginRuns, 0);
    EXPECT_EQ(m_prompt.roomRuns, 1);

    // Once the server stops, the remembered connect fails. The counter is reset so it counts the
    // second flow only.
    m_server->Stop();
    m_prompt.loginRuns = 0;
    // With no login script, the prompt rejects the dialog that follows the failure.
    EXPECT_EQ(RunFlow(), 0);  // the scripted dialog cancels
    EXPECT_EQ(m_prompt.loginRuns, 1);
    EXPECT_EQ(m_messages.texts.size(), 1u);
}

TEST_F(AutoLoginTest, NothingRememberedGoesStraightToTheLoginDialog)
{
    // With nothing remembered, the dialog opens despite the flag, and AliceOnce enters the only
    // room.
    StartServer({"A"});
    m_prompt.login = AliceOnce;
    EXPECT_EQ(RunFlow(), 1);
    EXPECT_EQ(m_prompt.loginRuns, 1);
    EXPECT_TRUE(m_messages.texts.empty());
    EXPECT_EQ(Commands(), (std::vector<WORD>{REQUEST_VERSION, REQUEST_CONF_LIST, REQUEST_LOGIN_CONF}));
}

// The edition switches: "VerAlderon" offers the automatic-login check, "VerBrisko" hides
// the title; the check's state is what the next successful login writes back.
TEST(LoginDialogEdition, SwitchesShowTheAutoLoginCheckAndHideTheTitle)
{
    ProgramDir dir("English");
    const struct {
        int alderon, brisko, autoLogin;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {1, 1, 0}};
    for (const auto& c : cases) {
        g_loginFlags.nVerAlderon = c.alderon;
        g_loginFlags.nVerBrisko = c.brisko;
        g_loginFlags.nAutoLogin = c.autoLogin;
        // A new dialog per case, so each is built under that case's flags.
        CDlgLogin dialog(nullptr, dir.ProgramIni());
        dialog.show();
        QWidget* check = GetDlgItem(&dialog, CDlgLogin::IDC_AUTOLOGIN);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->isVisible(), c.alderon != 0);
        EXPECT_EQ(GetDlgItem(&dialog, CDlgLogin::IDC_AUTOLOGIN_LABEL)->isVisible(), c.alderon != 0);
        EXPECT_EQ(GetDlgItem(&dialog, CDlgLogin::IDC_TITLE)->isVisible(), c.brisko == 0);
        EXPECT_EQ(qobject_cast<QCheckBox*>(check)->isChecked(), c.autoLogin != 0);
        // A picture is saved only for the English dialog with the check and the title.
        if (c.alderon && !c.brisko)
            SaveShot(&dialog, "login-dialog-autologin-english");
    }
    // This resets the global flags for the tests that follow.
    g_loginFlags = ST_LOGIN_FLAGS();
}

struct ErrorCase {
    int code;
    const char* key;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.code;
}

// Each code gets its own program folder and message capture.
class LoginErrorTextTest : public ::testing::TestWithParam<ErrorCase> {
protected:
    ProgramDir m_dir;
    MessageCapture m_messages;
};

TEST_P(LoginErrorTextTest, EveryCodeShowsItsText)
{
    const ErrorCase& c = GetParam();
    // Codes outside the table, such as -3, 4097 and 0x7fffffff, fall back to IDS_MES41.
    EXPECT_STREQ(LoginErrorKey(c.code), c.key);
    ShowLoginError(c.code, 0);
    ASSERT_EQ(m_messages.texts.size(), 1u);
    const std::string text = LoadLangString(c.key);
    // The key must exist in the language text rather than yield "Not found".
    EXPECT_NE(text, "Not found");
    // For 4096 the message also carries the time left, so only the other codes are matched
    // exactly.
    if (c.code != 4096) {
        EXPECT_EQ(m_messages.texts[0], LoadLangString("IDS_QUVELAN") + "|" + text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, LoginErrorTextTest,
    ::testing::Values(ErrorCase{-1, "IDS_MES44"}, ErrorCase{-2, "IDS_MES45"}, ErrorCase{4096, "IDS_MES22"},
                      ErrorCase{4098, "IDS_MES23"}, ErrorCase{4100, "IDS_MES24"}, ErrorCase{4102, "IDS_MES25"},
                      ErrorCase{4104, "IDS_MES26"}, ErrorCase{4114, "IDS_MES27"}, ErrorCase{4116, "IDS_MES28"},
                      ErrorCase{4118, "IDS_MES29"}, ErrorCase{4120, "IDS_MES30"}, ErrorCase{32769, "IDS_MES31"},
                      ErrorCase{32770, "IDS_MES32"}, ErrorCase{32771, "IDS_MES33"}, ErrorCase{32773, "IDS_MES34"},
                      ErrorCase{32775, "IDS_MES35"}, ErrorCase{32777, "IDS_MES36"}, ErrorCase{32779, "IDS_MES37"},
                      ErrorCase{32781, "IDS_MES38"}, ErrorCase{32783, "IDS_MES39"}, ErrorCase{32785, "IDS_MES40"},
                      ErrorCase{-3, "IDS_MES41"}, ErrorCase{4097, "IDS_MES41"}, ErrorCase{0x7fffffff, "IDS_MES41"}));

TEST(LoginErrorText, KickedTextCarriesMinutesAndSecondsAndIsNeverAFormat)
{
    ProgramDir dir("English");
    // 125 s is shown as 2 min 5 s.
    EXPECT_EQ(LoginErrorText(4096, 125), "You were removed from this room and may return in 2 min 5 s.");
    // Only %d takes the values, in order: the first becomes 1, %% is kept, the second becomes 2,
    // and the third, with no value left, stays as written. %s is never filled.
    EXPECT_EQ(FormatLangInts("%s %d%% %d %d", {1, 2}), "%s 1%% 2 %d");
}

}  // namespace
