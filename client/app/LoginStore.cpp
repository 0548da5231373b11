#include "client/app/LoginStore.h"

#include <algorithm>

#include "common/PasswordVault.h"
#include "platform/IniFile.h"

namespace {
constexpr const char* kSection = "login";

std::string Key(const char* name, int index)
{
    return name + std::to_string(index);
}
}  // namespace

CLoginStore::CLoginStore(std::string iniPath, CPasswordVault* vault) : m_iniPath(std::move(iniPath)), m_vault(vault) {}

std::vector<CLoginStore::Entry> CLoginStore::ReadEntries() const
{
    const int count = std::clamp(qv::IniFile::GetInt(kSection, "serverCount", 0, m_iniPath), 0, kMaxEntries);
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.server = qv::IniFile::GetString(kSection, Key("serverip", i), "", m_iniPath, 255);
        e.user = qv::IniFile::GetString(kSection, Key("username", i), "", m_iniPath, 63);
        e.sealed = qv::IniFile::GetString(kSection, Key("userpws", i), "", m_iniPath, 1024);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<std::string> CLoginStore::ServerTexts() const
{
    std::vector<std::string> texts;
    for (Entry& e : ReadEntries())
        texts.push_back(std::move(e.server));
    return texts;
}

std::string CLoginStore::UserName(int index) const
{
    return qv::IniFile::GetString(kSection, Key("username", index), "", m_iniPath, 63);
}

std::string CLoginStore::Password(int index) const
{
    const std::string sealed = qv::IniFile::GetString(kSection, Key("userpws", index), "", m_iniPath, 1024);
    if (sealed.empty() || m_vault == nullptr)
        return std::string();
    return m_vault->Open(sealed);
}

bool CLoginStore::RememberPassword() const
{
    return qv::IniFile::GetInt(kSection, "ReservePWS", 0, m_iniPath) != 0;
}

int CLoginStore::AutoLogin() const
{
    return qv::IniFile::GetInt(kSection, "AutoLogin", 0, m_iniPath);
}

namespace {
// True when text holds a port at: 1 to 5 digits, 1-65535, up to a ";", a ":" or the end.
bool PortAt(const std::string& text, std::size_t at)
{
    const std::size_t end = std::min(text.find_first_of(";:", at), text.size());
    if (end == at || end - at > 5 || text.find_first_not_of("0123456789", at) < end)
        return false;
    const unsigned long port = std::stoul(text.substr(at, end - at));
    return port >= 1 && port <= 65535;
}
}  // namespace

void CLoginStore::SplitEntry(const std::string& text, std::string* address, std::string* display)
{
    // A colon followed by a port belongs to the address ("host:port"); the first other
    // colon starts the display name.
    std::size_t colon = text.find(':');
    while (colon != std::string::npos && PortAt(text, colon + 1))
        colon = text.find(':', colon + 1);
    if (address)
        *address = colon == std::string::npos ? text : text.substr(0, colon);
    if (display)
        *display = colon == std::string::npos ? text : text.substr(colon + 1);
}

void CLoginStore::Save(const std::string& serverText, const std::string& userName, const std::string& password,
                       bool remember, int autoLogin)
{
    Entry fresh{serverText.substr(0, 255), userName, std::string()};
    if (remember && !password.empty() && m_vault != nullptr)
        fresh.sealed = m_vault->Seal(password);
    qv::IniFile::WriteInt(kSection, "AutoLogin", autoLogin, m_iniPath);

    // The list's end is its stored count: a short server text is an entry like any other.
    std::vector<Entry> entries = ReadEntries();
    std::vector<Entry> list{fresh};
    for (Entry& e : entries) {
        if (e.server != fresh.server)
            list.push_back(std::move(e));
    }
    if (list.size() > static_cast<std::size_t>(kMaxEntries))
        list.resize(kMaxEntries);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int index = static_cast<int>(i);
        qv::IniFile::WriteString(kSection, Key("serverip", index).c_str(), list[i].server.c_str(), m_iniPath);
        qv::IniFile::WriteString(kSection, Key("username", index).c_str(), list[i].user.c_str(), m_iniPath);
        qv::IniFile::WriteString(kSection, Key("userpws", index).c_str(), list[i].sealed.c_str(), m_iniPath);
    }
    qv::IniFile::WriteInt(kSection, "serverCount", static_cast<int>(list.size()), m_iniPath);
    qv::IniFile::WriteInt(kSection, "ReservePWS", remember ? 1 : 0, m_iniPath);
}
