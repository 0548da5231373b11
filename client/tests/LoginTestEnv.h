#pragma once
// What the login and start-up tests share: one QApplication, a program folder in a
// temporary directory with the built skins, language files carrying the login keys,
// its own config and runtime folders, a reference conference server on loopback, a
// client base to log in with, captured message boxes, and PNG shots.

#include <QImage>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "client/main/ConfClient.h"
#include "platform/tests/TempDir.h"
#include "testing/servers/conference/ConfServer.h"

class QWidget;

namespace logintest {

void EnsureApp();

// A program folder with Skins/, Language/ (the run folder's files), Vemoloni.ini in the given language and Quvelan.ini
// ([appinfo] Version, port). XDG_CONFIG_HOME and XDG_RUNTIME_DIR point inside it.
class ProgramDir {
public:
    explicit ProgramDir(const std::string& language = "Simplified Chinese");
    ~ProgramDir();
    const std::string& Path() const { return m_dir.Path(); }
    std::string ProgramIni() const { return m_dir / "Quvelan.ini"; }
    void SetClientVersion(const std::string& version, int port);

private:
    qv::test::TempDir m_dir;
    std::string m_oldConfig, m_oldRuntime;
};

// Every message box shown while it lives: "title|text" each.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    std::vector<std::string> texts;
};

// A client base without a window: its sinks do nothing.
class TestClient : public CConfClient {
public:
    void OnLockConf(BYTE) override {}
    void OnKickUser(WORD, const char*) override {}
    void OnTransmitData(WORD, WORD, WORD, const BYTE*, WORD) override {}
    void OnRecvVideo(WORD, WORD, DWORD) override {}
    void OnBroadcastVideo(WORD, WORD, BYTE, DWORD) override {}
    void OnSpeekStatus(WORD, BYTE, BYTE, DWORD) override {}
    void OnObtainChair() override {}
    void OnConfMode(BYTE) override {}
    void OnConfPrivateData(WORD, WORD, const BYTE*) override {}
    void OnUserPrivateData(WORD, WORD, WORD, const BYTE*) override {}
    void OnDisconnect() override {}
    void OnUserAdd(const ST_USER_INFO*) override {}
    void OnUserRemove(WORD, BYTE) override {}
    void OnUserDeviceInfo(const ST_USER_INFO*) override {}
    void OnUserLeadingStatus(WORD, BYTE, BYTE) override {}
    void OnUserType(WORD, BYTE) override {}
    void OnNotify(int, int) override {}
    void OnError(int, int) override {}
};

constexpr const char* kVersion = "2.0.0.1";

// A server with user "alice" (password "secret1") and rooms named as given (ids 101...).
ConfServerConfig MakeConfig(const std::vector<std::string>& roomNames);

// Makes the server expect client version 3.0.0.0 and offer the upgrade from file server
// 127.0.0.9:7070, download id 12, download password 3456.
void OfferUpgrade(ConfServerConfig& config);

// The command ids of every message the server received on connection index.
std::vector<WORD> ReceivedCommands(CConfServer& server, int index);

// Saves the widget's picture as <QUVELAN_SHOT_DIR>/<name>.png when that is set.
void SaveShot(QWidget* widget, const QString& name);

}  // namespace logintest
