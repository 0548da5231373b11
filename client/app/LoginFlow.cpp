#include "client/app/LoginFlow.h"

#include <vector>

#include "client/app/DlgLogin.h"
#include "client/app/DlgRoomList.h"
#include "client/app/LoginError.h"
#include "client/app/LoginFlags.h"
#include "client/app/LoginSteps.h"
#include "client/app/UpgradeLaunch.h"
#include "client/main/ClientMessage.h"
#include "common/LangText.h"
#include "common/TraceLog.h"

namespace {
class CModalPrompt : public ILoginPrompt {
public:
    int RunLoginDialog(CDlgLogin& dialog) override { return dialog.exec(); }
    int RunRoomList(CDlgRoomList& dialog) override { return dialog.exec(); }
};

void ShowText(const char* key, QWidget* parent)
{
    ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString(key), 0, parent);
}
}  // namespace

CLoginFlow::CLoginFlow(ILoginSteps& steps, const std::string& iniPath, const std::string& appDir,
                       ILoginPrompt* prompt, QWidget* parent, CPasswordVault* vault)
    : m_steps(steps),
      m_iniPath(iniPath),
      m_appDir(appDir),
      m_prompt(prompt),
      m_parent(parent),
      m_vault(vault)
{
}

int CLoginFlow::Login()
{
    CModalPrompt modal;
    ILoginPrompt& prompt = m_prompt ? *m_prompt : modal;
    CDlgLogin login(&m_steps, m_iniPath, m_parent, m_vault);
    CDlgRoomList roomList(m_parent);

    enum State { StateLoginDialog, StateRoomChoice, StateEnterChosen, StateAutoLogin };
    State state = (g_loginFlags.nVerAlderon && g_loginFlags.nAutoLogin) ? StateAutoLogin
                                                                         : StateLoginDialog;
    bool automatic = false;
    std::string user, password;
    DWORD chosen = 0;
    WORD leftTime = 0;
    std::vector<ST_CONF_LIST_ITEM> rooms;

    for (;;) {
        switch (state) {
        case StateLoginDialog: {
            const int result = prompt.RunLoginDialog(login);
            WriteTrace("CQuvelanApp::Login 1\n");
            if (result != QDialog::Accepted) {
                if (login.UpgradeFlag()) {
                    StartUpgrade(m_steps, m_appDir, m_parent);
                    m_bUpgradeStarted = true;
                }
                return 0;
            }
            automatic = false;
            user = login.UserName();
            password = login.Password();
            roomList.FreeRooms();
            const int listed = m_steps.GetConfList(user, password, rooms);
            WriteTrace("CQuvelanApp::Login 2\n");
            if (listed == 1)
                roomList.SetRooms(rooms);
            state = listed == 1 ? StateRoomChoice : StateLoginDialog;
            break;
        }
        case StateRoomChoice: {
            const std::size_t count = roomList.Rooms().size();
            if (count == 0) {
                ShowText("IDS_MES37", m_parent);
                state = StateLoginDialog;
            } else if (count == 1) {
                const int result =
                    m_steps.LoginConf(roomList.Rooms()[0].ConfID, user, password, leftTime, 0);
                if (result == 0)
                    goto entered;
                ShowLoginError(result, leftTime, m_parent);
                state = StateLoginDialog;
            } else {
                prompt.RunRoomList(roomList);
                WriteTrace("CQuvelanApp::Login 3\n");
                if (roomList.Result() == CDlgRoomList::ResultCancel)
                    return 0;
                if (roomList.Result() == CDlgRoomList::ResultBack) {
                    state = StateLoginDialog;
                } else {
                    chosen = roomList.ChosenConfId();
                    state = StateEnterChosen;
                }
            }
            break;
        }
        case StateEnterChosen: {
            const int result = m_steps.LoginConf(chosen, user, password, leftTime, 0);
            WriteTrace("CQuvelanApp::Login 4\n");
            if (result == 0)
                goto entered;
            ShowLoginError(result, leftTime, m_parent);
            state = StateRoomChoice;
            break;
        }
        case StateAutoLogin: {
            automatic = true;
            CDlgLogin remembered(&m_steps, m_iniPath, m_parent, m_vault);
            user = remembered.UserName();
            password = remembered.Password();
            state = StateLoginDialog;
            // Nothing remembered yet: nothing to connect to, and no empty error box.
            if (remembered.ServerAddress().empty())
                break;
            std::string errorText;
            const int connected = m_steps.ConnectServer(remembered.ServerAddress(), errorText);
            if (connected == -4) {
                StartUpgrade(m_steps, m_appDir, m_parent);
                m_bUpgradeStarted = true;
                return 0;
            }
            if (connected < 0) {
                ShowClientMessage(LoadLangString("IDS_QUVELAN"), errorText, 0, m_parent);
                break;
            }
            roomList.FreeRooms();
            if (m_steps.GetConfList(user, password, rooms) != 1 || rooms.empty())
                break;
            if (rooms.size() > 1) {
                roomList.SetRooms(rooms);
                state = StateRoomChoice;
                break;
            }
            const int result = m_steps.LoginConf(rooms[0].ConfID, user, password, leftTime, 0);
            if (result == 0)
                goto entered;
            ShowLoginError(result, leftTime, m_parent);
            state = StateRoomChoice;
            break;
        }
        }
    }

entered:
    if (!automatic)
        login.SaveLoginSettings();
    WriteTrace("CQuvelanApp::Login 5\n");
    return 1;
}
