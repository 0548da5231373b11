#pragma once
// The interactive login: login dialog -> room list -> room entry, with the way back on
// every refusal, and the automatic login of the edition that has it. A version mismatch
// on the way starts the upgrade and ends the flow.
//
// Driven by callbacks on the UI thread: the dialogs and boxes are opened, never run in an
// event loop of their own, and the blocking steps (room list, entry, update query) run on
// the flow's step runner, whose results come back as queued calls. The UI thread never
// waits on the network.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/LoginPrompt.h"
#include "client/app/LoginStepRunner.h"
#include "client/app/UpgradeLaunch.h"
#include "confmgr/ConfProtocol.h"

class CDlgLogin;
class CDlgRoomList;
class CPasswordVault;
class ILoginSteps;
class QWidget;

class CLoginFlow {
public:
    // iniPath: the program's ini (remembered logins); folders: where an upgrade is found and runs.
    CLoginFlow(ILoginSteps& steps, const std::string& iniPath, const UpgradeFolders& folders,
               ILoginPrompt* prompt = nullptr, QWidget* parent = nullptr, CPasswordVault* vault = nullptr);
    ~CLoginFlow();
    CLoginFlow(const CLoginFlow&) = delete;
    CLoginFlow& operator=(const CLoginFlow&) = delete;

    // Starts the flow (UI thread). done(1) when a room was entered, done(0) when the user
    // gave up or the upgrade started; it is called once, from the event loop, and may
    // destroy the flow.
    void Start(std::function<void(int entered)> done);
    bool UpgradeStarted() const { return m_bUpgradeStarted; }
    bool Running() const { return m_state != StateIdle && m_state != StateDone; }

private:
    class COpenPrompt;
    enum State {
        StateIdle,
        StateLoginDialog,
        StateRoomList,
        StateWorking,  // a step runs or a box is open
        StateDone
    };

    void OpenLoginDialog();
    void OnLoginDialogEnded(int result);
    void FetchRooms(std::function<void(bool listed)> next);
    void ChooseRoom();
    void OnRoomListEnded();
    // Enters the room; trace (when given) is logged once the answer is in; a refusal's
    // text is shown, then afterRefusal.
    void EnterRoom(DWORD confId, const char* trace, std::function<void()> afterRefusal);
    void AutoLogin();
    void Upgrade();
    void Entered();
    void Finish(int entered);
    // The box with the text of key, then next.
    void OpenText(const std::string& text, std::function<void()> next);

    ILoginSteps& m_steps;
    std::string m_iniPath;
    UpgradeFolders m_folders;
    ILoginPrompt* m_prompt;
    QWidget* m_parent;
    CPasswordVault* m_vault;
    bool m_bUpgradeStarted = false;

    State m_state = StateIdle;
    bool m_bAutomatic = false;
    std::string m_strUser;
    std::string m_strPassword;
    std::function<void(int)> m_done;
    std::unique_ptr<COpenPrompt> m_ownPrompt;
    std::unique_ptr<CDlgLogin> m_login;
    std::unique_ptr<CDlgRoomList> m_roomList;
    // Gone with the flow: its posted end is dropped then.
    std::shared_ptr<bool> m_alive;
    // Last, so it is gone (its worker joined, its results dropped) before the rest.
    std::unique_ptr<CLoginStepRunner> m_runner;
};
