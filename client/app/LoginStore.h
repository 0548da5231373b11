#pragma once
// The remembered logins of section "login" of the program's ini: up to 20 servers, the
// most recent first, each with the user name last used there and, when asked, the
// password sealed by the user's password vault.
//
// An entry's server text is a server text ("host" or "host1;host2", each host optionally
// with ":port") optionally followed by ":" and a display name; the display name is what
// the list shows, the part before its colon is what is connected to, and the whole text is
// what is saved. A number (1-65535) after a host is its port, never a display name. What
// is saved reads back the same: cut at a character, its blanks and quotes kept.

#include <string>
#include <vector>

class CPasswordVault;

class CLoginStore {
public:
    static constexpr int kMaxEntries = 20;

    CLoginStore(std::string iniPath, CPasswordVault* vault);

    // The entries' server texts as stored, newest first.
    std::vector<std::string> ServerTexts() const;
    std::string UserName(int index) const;
    // The remembered password of an entry, empty when none was kept or it does not open.
    std::string Password(int index) const;
    bool RememberPassword() const;
    int AutoLogin() const;

    // The server text's address and display name (CServerText::Split).
    static void SplitEntry(const std::string& text, std::string* address, std::string* display);

    // After a room was entered: the server text moves to (or is put at) the top with the
    // user name and, when remember is set, the sealed password; a 21st server drops the
    // oldest. Writes "AutoLogin" and "ReservePWS" too.
    void Save(const std::string& serverText, const std::string& userName, const std::string& password, bool remember,
              int autoLogin);

private:
    struct Entry {
        std::string server;
        std::string user;
        std::string sealed;
    };
    std::vector<Entry> ReadEntries() const;

    std::string m_iniPath;
    CPasswordVault* m_vault;
};
