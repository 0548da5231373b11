/*
 * Builds the shared test world: EnsureApp makes one QApplication for the process, ProgramDir fills
 * a temporary program folder, points the XDG variables into it and loads its language and skin
 * into the client's globals, and its destructor resets those globals and variables. MessageCapture
 * records message boxes in place of the client's presenter. The other helpers build
 * reference-server configurations, list the command ids a connection received and save widget
 * pictures.
 */
#include "client/tests/LoginTestEnv.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/IniFile.h"

namespace logintest {

void EnsureApp()
{
    if (QApplication::instance() == nullptr) {
        // QApplication keeps references to argc and argv for its whole life, so they are static;
        // the object is never deleted and later tests reuse it.
        static int argc = 1;
        static char name[] = "client_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    CreateUIFont();
}

namespace {
std::string EnvOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // An unset and an empty variable both give the fallback.
    return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

ProgramDir::ProgramDir(const std::string& language)
{
    EnsureApp();
    const std::string run = EnvOr("QV_RUN_DIR", ".");
    std::error_code ec;
    // Errors go to ec and are not checked, so an existing link does not throw; the copies below
    // have no error_code and throw if a language file is missing.
    std::filesystem::create_directory_symlink(run + "/Skins", m_dir / "Skins", ec);
    qv::test::MakeDir(m_dir / "Language");
    for (const char* file : {"Chinese.ini", "English.ini"})
        std::filesystem::copy_file(run + "/Language/" + file, m_dir / (std::string("Language/") + file),
                                   std::filesystem::copy_options::overwrite_existing);
    qv::test::MakeDir(m_dir / "config");
    qv::test::MakeDir(m_dir / "runtime");
    // Qt warns about an XDG runtime directory that is not private to the user.
    chmod((m_dir / "runtime").c_str(), 0700);
    // Unset and empty both store "", so the destructor unsets a variable that had been set to an
    // empty string.
    m_oldConfig = EnvOr("XDG_CONFIG_HOME", "");
    m_oldRuntime = EnvOr("XDG_RUNTIME_DIR", "");
    setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_dir / "runtime").c_str(), 1);

    // The variables are switched first, so the skin paths, language and skin are set up with the
    // temporary config and runtime folders already in place.
    InitSkinPathsAt(m_dir.Path());
    qv::IniFile::WriteString("Language", "Language", language.c_str(), g_strConfigIni);
    g_strLangFile.clear();
    SelectLanguageFile(language);
    qv::IniFile::WriteInt("Skins", "Skin", 0, g_strConfigIni);
    LoadSkin();
    g_strProgramIni = ProgramIni();
    SetClientVersion(kVersion, 8869);
}

// Members are destroyed after this body, so the temporary folder outlives the freeing of the skin
// library and the clearing of the skin, language and program globals.
ProgramDir::~ProgramDir()
{
    FreeSkinLibrary();
    g_SkinInfo = ST_SKIN_INFO();
    g_strSkinDll.clear();
    g_strLangFile.clear();
    g_strProgramIni.clear();
    auto restore = [](const char* name, const std::string& value) {
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    };
    restore("XDG_CONFIG_HOME", m_oldConfig);
    restore("XDG_RUNTIME_DIR", m_oldRuntime);
}

void ProgramDir::SetClientVersion(const std::string& version, int port)
{
    qv::IniFile::WriteString("appinfo", "Version", version.c_str(), ProgramIni());
    qv::IniFile::WriteInt("appinfo", "port", port, ProgramIni());
}

MessageCapture::MessageCapture()
{
    // Every box is answered IDOK, so a question counts as confirmed unless a test installs its own
    // presenter.
    SetClientMessagePresenter([this](const std::string& title, const std::string& text, int) {
        texts.push_back(title + "|" + text);
        return IDOK;
    });
}

MessageCapture::~MessageCapture()
{
    SetClientMessagePresenter(ClientMessagePresenter());
}

ConfServerConfig MakeConfig(const std::vector<std::string>& roomNames)
{
    ConfServerConfig config;
    config.version = kVersion;
    config.users["alice"] = "secret1";
    config.users["bob"] = "secret2";
    std::uint32_t id = 101;
    for (const std::string& name : roomNames) {
        ConfServerRoom room;
        room.id = id++;
        room.name = name;
        room.capacity = 16;
        config.rooms.push_back(room);
    }
    return config;
}

void OfferUpgrade(ConfServerConfig& config)
{
    config.version = "3.0.0.0";
    config.update.offered = true;
    config.update.fileAddress = "127.0.0.9";
    config.update.filePort = 7070;
    config.update.fileConfId = 12;
    config.update.filePassword = 3456;
}

std::vector<WORD> ReceivedCommands(CConfServer& server, int index)
{
    std::vector<WORD> ids;
    for (const CConfServer::Bytes& message : server.Received(index)) {
        // Messages shorter than a header are skipped; the header is copied out rather than read in
        // place.
        if (message.size() >= sizeof(ST_CONF_HEAD)) {
            ST_CONF_HEAD head;
            std::memcpy(&head, message.data(), sizeof head);
            ids.push_back(head.wCmdID);
        }
    }
    return ids;
}

void SaveShot(QWidget* widget, const QString& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (!dir || !*dir)
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    widget->grab().toImage().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"),
                                  "PNG");
}

}  // namespace logintest
