/*
 * Reads and writes the remembered logins in the "login" section of the given ini, with entries
 * indexed from 0 under serverip<N>, username<N> and userpws<N>, and their number under
 * serverCount. Reads clamp the count to 0..kMaxEntries. Save rebuilds the whole list with the new
 * server first. Passwords are stored only as the vault's sealed text, and without a vault none is
 * stored or opened.
 */
#include "client/app/LoginStore.h"

#include <algorithm>

#include "client/main/ServerText.h"
#include "common/PasswordVault.h"
#include "platform/IniFile.h"

namespace {
constexpr const char* kSection = "login";
// What an entry's server text and user name keep, in characters.
constexpr std::size_t kServerChars = 255;
constexpr std::size_t kUserChars = 63;

// Key("serverip", 3) gives "serverip3".
std::string Key(const char* name, int index)
{
    return name + std::to_string(index);
}

// The first maxChars characters of UTF-8 text: never part of one, which would make the
// whole file read as GBK.
std::string CutChars(const std::string& text, std::size_t maxChars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only lead bytes (anything but 10xxxxxx) are counted, and the cut falls before the lead
        // byte of character maxChars+1. With maxChars 2, "aéb" is cut before "b", keeping both
        // bytes of "é".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars)
            return text.substr(0, i);
    }
    return text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Reading trims blanks and takes off one pair of enclosing quotes: a value that would lose
// either is written inside a pair of its own.
std::string Quoted(const std::string& value)
{
    // " host" becomes "\" host\"", and 'x' wrapped in single quotes gets an outer pair of double
    // quotes. An empty value is left as it is.
    const bool blankEdge = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return blankEdge || quoted ? '"' + value + '"' : value;
}
}  // namespace

CLoginStore::CLoginStore(std::string iniPath, CPasswordVault* vault) : m_iniPath(std::move(iniPath)), m_vault(vault) {}

std::vector<CLoginStore::Entry> CLoginStore::ReadEntries() const
{
    // A missing, negative or too-large serverCount gives 0 to 20 entries.
    const int count = std::clamp(qv::IniFile::GetInt(kSection, "serverCount", 0, m_iniPath), 0, kMaxEntries);
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.server = qv::IniFile::GetString(kSection, Key("serverip", i), "", m_iniPath, kServerChars);
        e.user = qv::IniFile::GetString(kSection, Key("username", i), "", m_iniPath, kUserChars);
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
    return qv::IniFile::GetString(kSection, Key("username", index), "", m_iniPath, kUserChars);
}

std::string CLoginStore::Password(int index) const
{
    const std::string sealed = qv::IniFile::GetString(kSection, Key("userpws", index), "", m_iniPath, 1024);
    // An entry saved without a password has an empty sealed text, so it reads as no password.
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

void CLoginStore::SplitEntry(const std::string& text, std::string* address, std::string* display)
{
    CServerText::Split(text, address, display);
}

void CLoginStore::Save(const std::string& serverText, const std::string& userName, const std::string& password,
                       bool remember, int autoLogin)
{
    // The new entry's password is sealed only when remembering is asked for, a password was typed
    // and a vault exists; otherwise its password slot is written empty.
    Entry fresh{CutChars(serverText, kServerChars), CutChars(userName, kUserChars), std::string()};
    if (remember && !password.empty() && m_vault != nullptr)
        fresh.sealed = m_vault->Seal(password);
    qv::IniFile::WriteInt(kSection, "AutoLogin", autoLogin, m_iniPath);

    // The list's end is its stored count: a short server text is an entry like any other.
    std::vector<Entry> entries = ReadEntries();
    // The new entry goes first and any stored entry with exactly the same server text is dropped.
    // Saving B over [A, B, C] gives [B, A, C]; saving a new D over 20 entries keeps D and the 19
    // newest.
    std::vector<Entry> list{fresh};
    for (Entry& e : entries) {
        if (e.server != fresh.server)
            list.push_back(std::move(e));
    }
    if (list.size() > static_cast<std::size_t>(kMaxEntries))
        list.resize(kMaxEntries);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int index = static_cast<int>(i);
        qv::IniFile::WriteString(kSection, Key("serverip", index).c_str(), Quoted(list[i].server).c_str(), m_iniPath);
        qv::IniFile::WriteString(kSection, Key("username", index).c_str(), Quoted(list[i].user).c_str(), m_iniPath);
        qv::IniFile::WriteString(kSection, Key("userpws", index).c_str(), list[i].sealed.c_str(), m_iniPath);
    }
    qv::IniFile::WriteInt(kSection, "serverCount", static_cast<int>(list.size()), m_iniPath);
    // ReservePWS is written after the entries, so a later RememberPassword reads this choice.
    qv::IniFile::WriteInt(kSection, "ReservePWS", remember ? 1 : 0, m_iniPath);
}
