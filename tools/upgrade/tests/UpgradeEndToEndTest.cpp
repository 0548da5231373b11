// The upgrade end to end: a client whose version differs from the conference server's
// is told where the upgrade is, starts the upgrade program with the password on its
// pipe, and the program downloads, verifies and runs the demo installer from the
// reference file server. Refusals run the window in this process with the real
// transfer code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "client/app/LoginSteps.h"
#include "client/app/UpgradeLaunch.h"
#include "client/panels/ClientSettings.h"
#include "common/LangText.h"
#include "common/testing/WaitUntil.h"
#include "confmgr/ConfManager.h"
#include "filetransfer/CReceiveManager.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "testing/servers/conference/ConfServer.h"
#include "testing/servers/file/FileServer.h"
#include "tools/upgrade/CUpgradeDlg.h"
#include "tools/upgrade/CdMessageBox.h"
#include "tools/upgrade/tests/TestKeys.h"
#include "tools/upgrade/tests/UpgradeTestEnv.h"

namespace fs = std::filesystem;

namespace {

using upgradetest::Exists;

constexpr DWORD kConf = 77;
constexpr DWORD kPassword = 424242;
constexpr const char* kGuid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// The client's login steps as far as the upgrade needs them, over the conference manager.
class UpdateSteps : public ILoginSteps {
public:
    explicit UpdateSteps(CConfManager& manager) : m_manager(manager) {}
    int ConnectServer(const std::string&, std::string&) override { return -4; }
    int GetConfList(const std::string&, const std::string&, std::vector<ST_CONF_LIST_ITEM>&, std::string&) override
    {
        return 0;
    }
    int LoginConf(DWORD, const std::string&, const std::string&, WORD&, BYTE) override { return -1; }
    int GetUpdateServerAddr(ST_UPDATE_SERVER_ADDR** entries) override
    {
        return m_manager.GetUpdateServerAddr(GUID{}, "1.0.0.1", entries);
    }

private:
    CConfManager& m_manager;
};

class UpgradeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* run = std::getenv("QV_RUN_DIR");
        ASSERT_NE(run, nullptr);
        m_run = std::string(run) + "/";
        m_app = testing::TempDir() + "qvupg-e2e-" + std::to_string(getpid()) + "/";
        m_data = m_app + "data/";
        fs::remove_all(m_app);
        fs::create_directories(m_data);
        fs::create_directories(m_app + "Language");
        for (const char* file : {"QVUpgrade", "libQuvlF.so"})
            fs::copy_file(m_run + file, m_app + file);
        for (const auto& entry : fs::directory_iterator(m_run + "Language"))
            fs::copy_file(entry.path(), m_app + "Language/" + entry.path().filename().string());
        ASSERT_TRUE(m_keys.WritePublicKey(m_app + "upgrade.pub"));
        ASSERT_TRUE(qvfile::FileIdFromGuidText(kGuid, m_id));
        ASSERT_TRUE(m_files.Start());
        m_marker = m_app + "installed.txt";
        m_installer = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + m_marker + "'\n";
    }
    void TearDown() override
    {
        m_files.Stop();
        fs::remove_all(m_app);
    }
    void Offer(const std::string& installer, const std::string& signature)
    {
        m_files.PutFile(kConf, m_id, 1, kPassword, installer);
        m_files.PutFile(kConf, m_id, 2, kPassword, signature);
    }

    upgradetest::TestKeys m_keys;
    CFileServer m_files;
    qvfile::FileId m_id{};
    std::string m_run, m_app, m_data, m_marker, m_installer;
};

TEST_F(UpgradeEndToEnd, ClientOfAnotherVersionStartsTheUpgradeWhichInstallsTheSignedInstaller)
{
    Offer(m_installer, m_keys.Sign(m_installer));
    ConfServerConfig config;
    config.version = "2.0.0.0";
    ConfServerRoom room;
    room.id = 1;
    room.name = "Room 1";
    config.rooms.push_back(room);
    config.update.offered = true;
    config.update.fileAddress = "127.0.0.1";
    config.update.filePort = m_files.Port();
    config.update.fileConfId = kConf;
    config.update.filePassword = kPassword;
    std::memcpy(config.update.fileId, m_id.data(), 16);
    CConfServer conference{config};
    ASSERT_TRUE(conference.Start());

    CConfManager manager;
    char serverVersion[12] = {};
    ST_SERVER_ADDR* servers = nullptr;
    manager.ConnectServer("127.0.0.1", conference.Port(), "1.0.0.1", serverVersion, &servers);
    ASSERT_STREQ(serverVersion, "2.0.0.0");
    UpdateSteps steps(manager);
    // Installed: the upgrade program comes from the program folder and runs from the
    // user's data folder.
    StartUpgrade(steps, {m_app, m_data});

    const std::string temp = m_data + "temp/";
    ASSERT_TRUE(qv::test::WaitUntil([&] { return Exists(m_marker); }, 30000))
        << upgradetest::ReadFile(temp + "log/QVUpgrade.log");
    EXPECT_TRUE(qv::test::WaitUntil([&] { return !Exists(temp + "UpgradeNew"); }, 30000));
    EXPECT_EQ(upgradetest::ReadFile(m_marker), "/s\n");
    EXPECT_FALSE(Exists(temp + "UpgradeNew.sig"));
    // The file server saw the installer and its signature asked for with the password.
    int asked = 0;
    for (const auto& e : m_files.Events())
        asked += e.wCmd == CMD_FILE_CTOS_REQRECV && e.ConfiD == kConf;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(upgradetest::ReadFile(temp + "log/QVUpgrade.log").find(std::to_string(kPassword)), std::string::npos);
}

// Installed: the user keeps the ini an older version copied on its first start and chose
// Chinese in the client. The upgrade program goes beyond the running client's version and
// speaks the user's language: an installer signed for an older version is refused, in Chinese.
TEST_F(UpgradeEndToEnd, TheUpgradeSpeaksTheUsersLanguageAndRefusesAnInstallerOlderThanTheClient)
{
    Offer(m_installer, m_keys.Sign(m_installer, "1.5.0.0"));
    fs::copy_file(m_run + "Com.ini", m_app + "Com.ini");  // as shipped
    upgradetest::WriteFile(m_data + qv::GetExeBaseName() + ".ini", "[appinfo]\nVersion=1.0.0.1\n");
    InitSkinPathsAt(m_app, m_data);
    SelectLanguageFile("Simplified Chinese");
    const std::string refusal = LoadLangString("IDS_UPGNOTSIGNED");
    g_clientSettings.version = "2.0.0.0";  // what the program folder says the client is
    const int pid =
        LaunchUpgrade("127.0.0.1", static_cast<WORD>(m_files.Port()), kConf, kPassword, kGuid, {m_app, m_data});
    g_clientSettings = CClientSettings();
    SelectLanguageFile("English");
    ASSERT_GT(pid, 0);

    const std::string log = m_data + "temp/log/QVUpgrade.log";
    const bool refused = qv::test::WaitUntil(
        [&] { return upgradetest::ReadFile(log).find("IDS_UPGNOTSIGNED") != std::string::npos; }, 60000);
    qv::TerminateProcess(pid);  // the refusal's message box waits for the user
    qv::WaitProcess(pid, 0xFFFFFFFF);
    ASSERT_TRUE(refused) << upgradetest::ReadFile(log);
    EXPECT_NE(upgradetest::ReadFile(log).find("installer version 1.5.0.0 is older than 2.0.0.0"), std::string::npos);
    EXPECT_NE(upgradetest::ReadFile(log).find("IDS_UPGNOTSIGNED: " + refusal), std::string::npos)
        << upgradetest::ReadFile(log);
    EXPECT_NE(refusal, LoadLangString("IDS_UPGNOTSIGNED"));  // the English text differs
    EXPECT_FALSE(Exists(m_marker));
    EXPECT_FALSE(Exists(m_data + "temp/UpgradeNew"));
}

// A download task of the real transfer code with a short pause between connect tries.
std::unique_ptr<CReceiveManager> g_task;

int QuickRecFile(DWORD conf, const BYTE* id, DWORD password, const char* const* files, const char* address, int port,
                 int count, BOOL compress, WORD extra)
{
    g_task = std::make_unique<CReceiveManager>();
    g_task->SetRetryWait(5);
    return g_task->RecFile(conf, id, password, files, address, port, count, compress, extra);
}

int QuickGetRecState(int, int* index, int* percent, int* done)
{
    return g_task ? int(g_task->GetState(index, percent, done)) : 0;
}

int QuickStopRec(int)
{
    g_task.reset();
    return 1;
}

class UpgradeRefusals : public UpgradeEndToEnd {
protected:
    void SetUp() override
    {
        UpgradeEndToEnd::SetUp();
        upgradetest::EnsureQtApp();
        InitSkinPathsAt(m_app);
        g_strConfigIni = "/nonexistent/none.ini";
        SelectLanguageFile("English");
        CdMessageBox::SetAnswer([this](const std::string& text, const std::string&) {
            m_messages.push_back(text);
            return 1;
        });
        std::snprintf(m_args.szServerIp, sizeof m_args.szServerIp, "127.0.0.1");
        m_args.wPort = m_files.Port();
        m_args.nConfID = int(kConf);
        m_args.nFilePwd = int(kPassword);
        m_args.fileId = m_id;
        std::snprintf(m_args.szInstaller, sizeof m_args.szInstaller, "%sUpgradeNew", m_app.c_str());
    }
    void TearDown() override
    {
        CdMessageBox::SetAnswer(nullptr);
        UpgradeEndToEnd::TearDown();
    }
    ST_UPGRADE_ARGS m_args;
    std::vector<std::string> m_messages;
};

TEST_F(UpgradeRefusals, TamperedInstallerIsRefusedAndDeleted)
{
    std::string tampered = m_installer;
    tampered.insert(10, "touch /tmp/x; ");
    Offer(tampered, m_keys.Sign(m_installer));
    QuvlFApi api;
    std::string why;
    ASSERT_TRUE(LoadQuvlF(m_app, api, why)) << why;
    CUpgradeDlg dialog(m_args, api, m_app);
    dialog.exec();  // ends by itself once the download is judged
    EXPECT_EQ(m_messages, std::vector<std::string>{LoadLangString("IDS_UPGNOTSIGNED")});
    EXPECT_FALSE(Exists(m_args.szInstaller));
    EXPECT_FALSE(Exists(std::string(m_args.szInstaller) + ".sig"));
    EXPECT_FALSE(Exists(m_marker));
}

TEST_F(UpgradeRefusals, NoFileServerShowsItsTextAndLeavesNoFile)
{
    m_files.Stop();
    QuvlFApi api;
    api.RecFile = QuickRecFile;
    api.GetRecState = QuickGetRecState;
    api.StopRec = QuickStopRec;
    CUpgradeDlg dialog(m_args, api, m_app);
    dialog.exec();
    EXPECT_EQ(m_messages, std::vector<std::string>{LoadLangString("IDS_MES64")});
    EXPECT_FALSE(Exists(m_args.szInstaller));
    EXPECT_FALSE(Exists(m_marker));
}
}  // namespace
