/*
 * Runs the interactive login as a state machine on the UI thread. Dialog endings arrive through
 * queued finished signals and are accepted only in the matching m_state. Network steps go to
 * m_runner with copies of the user and password, and their results come back as callbacks that
 * pick the next step. Every refusal leads back to a dialog or box, and every end goes through
 * Finish, which hands done its result exactly once from the event loop.
 */
#include "client/app/LoginFlow.h"

#include <QCoreApplication>
#include <QDialog>

#include "client/app/DlgLogin.h"
#include "client/app/DlgRoomList.h"
#include "client/app/LoginError.h"
#include "client/app/LoginFlags.h"
#include "client/app/LoginSteps.h"
#include "client/app/UpgradeLaunch.h"
#include "client/panels/ClientMessage.h"
#include "common/LangText.h"
#include "common/TraceLog.h"

// The program's prompt: the dialogs opened, modal to the application.
class CLoginFlow::COpenPrompt : public ILoginPrompt {
public:
    void OpenLoginDialog(CDlgLogin& dialog) override { dialog.open(); }
    void OpenRoomList(CDlgRoomList& dialog) override { dialog.open(); }
};

namespace {
// The room list's answer: listed is 1 on success, and failureText may stay empty when there is
// nothing to show.
struct RoomsResult {
    int listed = 0;
    std::vector<ST_CONF_LIST_ITEM> rooms;
    std::string failureText;
};

// result starts at -1, so nothing reads as entered (0) unless LoginConf said so.
struct EntryResult {
    int result = -1;
    WORD leftTime = 0;
};

struct ConnectResult {
    int result = -1;
    std::string errorText;
};
}  // namespace

CLoginFlow::CLoginFlow(ILoginSteps& steps, const std::string& iniPath, const UpgradeFolders& folders,
                       ILoginPrompt* prompt, QWidget* parent, CPasswordVault* vault)
    : m_steps(steps),
      m_iniPath(iniPath),
      m_folders(folders),
      m_prompt(prompt),
      m_parent(parent),
      m_vault(vault),
      m_alive(std::make_shared<bool>(true)),
      m_runner(std::make_unique<CLoginStepRunner>())
{
    // Without a prompt from the caller, the flow opens the dialogs itself through its own
    // COpenPrompt.
    if (m_prompt == nullptr) {
        m_ownPrompt = std::make_unique<COpenPrompt>();
        m_prompt = m_ownPrompt.get();
    }
}

// The worker is joined and undelivered results are dropped before the dialogs, the prompt or
// m_done are destroyed, so no callback reaches a half-destroyed flow.
CLoginFlow::~CLoginFlow()
{
    m_runner.reset();
}

// Call only once: the dialogs are built here, and each call connects a fresh pair of finished
// handlers.
void CLoginFlow::Start(std::function<void(int)> done)
{
    m_done = std::move(done);
    m_bUpgradeStarted = false;
    // Both dialogs are built once and reused, so going back shows what was typed.
    m_login = std::make_unique<CDlgLogin>(&m_steps, m_iniPath, m_parent, m_vault);
    m_roomList = std::make_unique<CDlgRoomList>(m_parent);
    // Queued: the flow goes on from the event loop, never inside the dialog's own handler.
    QObject::connect(
        m_login.get(), &QDialog::finished, m_login.get(), [this](int result) { OnLoginDialogEnded(result); },
        Qt::QueuedConnection);
    QObject::connect(
        m_roomList.get(), &QDialog::finished, m_roomList.get(), [this](int) { OnRoomListEnded(); },
        Qt::QueuedConnection);
    // Automatic login needs both switches; either one alone still opens the login dialog.
    if (g_loginFlags.nVerAlderon && g_loginFlags.nAutoLogin)
        AutoLogin();
    else
        OpenLoginDialog();
}

void CLoginFlow::OpenLoginDialog()
{
    m_state = StateLoginDialog;
    // Clears an Accepted result left from an earlier round, so the reopened dialog starts out as
    // rejected.
    m_login->setResult(QDialog::Rejected);
    m_prompt->OpenLoginDialog(*m_login);
}

void CLoginFlow::OnLoginDialogEnded(int result)
{
    // Only an end that arrives while the login dialog is the awaited step counts; one arriving in
    // any other state is dropped.
    if (m_state != StateLoginDialog)
        return;
    m_state = StateWorking;
    WriteTrace("CQuvelanApp::Login 1\n");
    // A dialog closed without accepting either starts the upgrade it flagged or ends the flow with
    // 0.
    if (result != QDialog::Accepted) {
        if (m_login->UpgradeFlag())
            Upgrade();
        else
            Finish(0);
        return;
    }
    m_bAutomatic = false;
    m_strUser = m_login->UserName();
    m_strPassword = m_login->Password();
    // The previous list goes before the fetch, so a failed fetch cannot leave old rooms behind.
    m_roomList->FreeRooms();
    FetchRooms([this](bool listed) {
        WriteTrace("CQuvelanApp::Login 2\n");
        if (listed)
            ChooseRoom();
        else
            OpenLoginDialog();
    });
}

void CLoginFlow::FetchRooms(std::function<void(bool)> next)
{
    // The worker gets copies of the user and password, so the UI thread can change the members
    // while the step runs.
    ILoginSteps* steps = &m_steps;
    const std::string user = m_strUser;
    const std::string password = m_strPassword;
    m_runner->Post<RoomsResult>(
        [steps, user, password] {
            RoomsResult out;
            out.listed = steps->GetConfList(user, password, out.rooms, out.failureText);
            return out;
        },
        [this, next = std::move(next)](RoomsResult out) {
            if (out.listed == 1) {
                m_roomList->SetRooms(std::move(out.rooms));
                next(true);
                return;
            }
            // With no failure text, next(false) runs at once; otherwise it runs only after the box
            // has closed.
            if (out.failureText.empty())
                next(false);
            else
                OpenText(out.failureText, [next] { next(false); });
        });
}

// With no rooms, shows IDS_MES37 and goes back to the login dialog. With one room, enters it
// directly, and a refusal leads back to the login dialog. With two or more, opens the room list.
void CLoginFlow::ChooseRoom()
{
    m_state = StateWorking;
    const std::vector<ST_CONF_LIST_ITEM>& rooms = m_roomList->Rooms();
    if (rooms.empty()) {
        OpenText(LoadLangString("IDS_MES37"), [this] { OpenLoginDialog(); });
        return;
    }
    if (rooms.size() == 1) {
        EnterRoom(rooms[0].ConfID, nullptr, [this] { OpenLoginDialog(); });
        return;
    }
    m_state = StateRoomList;
    m_prompt->OpenRoomList(*m_roomList);
}

void CLoginFlow::OnRoomListEnded()
{
    if (m_state != StateRoomList)
        return;
    m_state = StateWorking;
    WriteTrace("CQuvelanApp::Login 3\n");
    switch (m_roomList->Result()) {
    case CDlgRoomList::ResultCancel: Finish(0); break;
    case CDlgRoomList::ResultBack: OpenLoginDialog(); break;
    // A refused entry leads back to ChooseRoom; the list still holds its rooms, so it opens again.
    default: EnterRoom(m_roomList->ChosenConfId(), "CQuvelanApp::Login 4\n", [this] { ChooseRoom(); }); break;
    }
}

void CLoginFlow::EnterRoom(DWORD confId, const char* trace, std::function<void()> afterRefusal)
{
    m_state = StateWorking;
    ILoginSteps* steps = &m_steps;
    const std::string user = m_strUser;
    const std::string password = m_strPassword;
    m_runner->Post<EntryResult>(
        [steps, confId, user, password] {
            EntryResult out;
            // The login flag is always 0 here.
            out.result = steps->LoginConf(confId, user, password, out.leftTime, 0);
            return out;
        },
        [this, trace, afterRefusal = std::move(afterRefusal)](EntryResult out) {
            if (trace)
                WriteTrace("%s", trace);
            if (out.result == 0)
                Entered();
            else
                OpenLoginError(out.result, out.leftTime, m_parent, afterRefusal);
        });
}

void CLoginFlow::AutoLogin()
{
    m_state = StateWorking;
    m_bAutomatic = true;
    std::string address;
    {
        // A hidden login dialog's start-up picks the first remembered entry.
        CDlgLogin remembered(&m_steps, m_iniPath, m_parent, m_vault);
        m_strUser = remembered.UserName();
        m_strPassword = remembered.Password();
        address = remembered.ServerAddress();
    }
    // Nothing remembered yet: nothing to connect to, and no empty error box.
    if (address.empty()) {
        OpenLoginDialog();
        return;
    }
    ILoginSteps* steps = &m_steps;
    m_runner->Post<ConnectResult>(
        [steps, address] {
            ConnectResult out;
            out.result = steps->ConnectServer(address, out.errorText);
            return out;
        },
        [this](ConnectResult out) {
            // -4 means the server expects another version, so the flow goes to the upgrade instead
            // of showing an error.
            if (out.result == -4) {
                Upgrade();
                return;
            }
            if (out.result < 0) {
                OpenText(out.errorText, [this] { OpenLoginDialog(); });
                return;
            }
            m_roomList->FreeRooms();
            FetchRooms([this](bool listed) {
                // A copy, because FreeRooms below empties the list the reference would point into.
                const std::vector<ST_CONF_LIST_ITEM> rooms = m_roomList->Rooms();
                if (!listed || rooms.empty()) {
                    OpenLoginDialog();
                    return;
                }
                // With several rooms the list stays filled, so ChooseRoom opens the room list as
                // in a manual login.
                if (rooms.size() > 1) {
                    ChooseRoom();
                    return;
                }
                // One room: entered straight away; the list stays empty, so a refusal
                // leads through the room choice's "no rooms" text to the login dialog.
                m_roomList->FreeRooms();
                EnterRoom(rooms[0].ConfID, nullptr, [this] { ChooseRoom(); });
            });
        });
}

void CLoginFlow::Upgrade()
{
    m_state = StateWorking;
    ILoginSteps* steps = &m_steps;
    const UpgradeFolders folders = m_folders;
    m_runner->Post<UpgradeOutcome>([steps, folders] { return RunUpgrade(*steps, folders); },
                                   [this](UpgradeOutcome outcome) {
                                       // Set whatever the outcome; an outcome with no language key
                                       // ends the flow without a box.
                                       m_bUpgradeStarted = true;
                                       if (const char* key = UpgradeOutcomeKey(outcome))
                                           OpenText(LoadLangString(key), [this] { Finish(0); });
                                       else
                                           Finish(0);
                                   });
}

void CLoginFlow::Entered()
{
    // Only a login typed by the user is saved; an automatic login changes nothing it read.
    if (!m_bAutomatic)
        m_login->SaveLoginSettings();
    WriteTrace("CQuvelanApp::Login 5\n");
    Finish(1);
}

// Hides both dialogs and leaves them alive; they are destroyed with the flow.
void CLoginFlow::Finish(int entered)
{
    m_state = StateDone;
    m_login->hide();
    m_roomList->hide();
    // From the event loop, so done may destroy the flow and its dialogs; a flow destroyed
    // before then calls nothing.
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, entered] {
            if (alive.expired())
                return;
            // m_done is emptied before the call, so done runs at most once, even if it restarts or
            // destroys the flow.
            std::function<void(int)> done = std::move(m_done);
            m_done = nullptr;
            if (done)
                done(entered);
        },
        Qt::QueuedConnection);
}

// Every box the flow opens has the IDS_QUVELAN title and the flow's parent, and is opened without
// waiting.
void CLoginFlow::OpenText(const std::string& text, std::function<void()> next)
{
    OpenClientMessage(LoadLangString("IDS_QUVELAN"), text, m_parent, std::move(next));
}
