// Remembered logins: the server list's order and limit, named entries, and passwords
// sealed with the user's own key.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "client/app/LoginStore.h"
#include "client/main/ServerText.h"
#include "common/PasswordVault.h"
#include "platform/IniFile.h"
#include "platform/tests/TempDir.h"

namespace {

class LoginStoreTest : public ::testing::Test {
protected:
    std::string Ini() const { return m_dir / "Quvelan.ini"; }
    std::string Value(const std::string& key) const { return qv::IniFile::GetString("login", key, "", Ini()); }
    qv::test::TempDir m_dir;
    CPasswordVault m_vault{m_dir / "login.key"};
    CLoginStore m_store{Ini(), &m_vault};
};

TEST_F(LoginStoreTest, NewestFirstAndATwentyFirstServerDropsTheOldest)
{
    for (int i = 0; i < 21; ++i)
        m_store.Save("10.0.0." + std::to_string(i), "user" + std::to_string(i), "", false, 0);
    const std::vector<std::string> servers = m_store.ServerTexts();
    ASSERT_EQ(servers.size(), 20u);
    EXPECT_EQ(servers.front(), "10.0.0.20");
    EXPECT_EQ(servers.back(), "10.0.0.1");  // 10.0.0.0 was the oldest
    EXPECT_EQ(m_store.UserName(0), "user20");
    EXPECT_EQ(Value("serverCount"), "20");
}

TEST_F(LoginStoreTest, ReusedServerMovesToTheTopWithoutGrowingTheList)
{
    for (const char* server : {"a.example", "b.example", "c.example", "d.example"})
        m_store.Save(server, "u", "", false, 0);
    // Entry 3 is the oldest, "a.example".
    m_store.Save("a.example", "again", "", false, 0);
    EXPECT_EQ(m_store.ServerTexts(), (std::vector<std::string>{"a.example", "d.example", "c.example", "b.example"}));
    EXPECT_EQ(m_store.UserName(0), "again");
    EXPECT_EQ(Value("serverCount"), "4");
}

TEST_F(LoginStoreTest, ShortHostNamesKeepTheEntriesAfterThem)
{
    // A server text of four characters or fewer once ended the list and lost the rest.
    for (const char* server : {"far.example", "gw", "near.example"})
        m_store.Save(server, "u", "", false, 0);
    m_store.Save("new.example", "u", "", false, 0);
    EXPECT_EQ(m_store.ServerTexts(), (std::vector<std::string>{"new.example", "near.example", "gw", "far.example"}));
}

TEST_F(LoginStoreTest, EntrySplitsAtTheFirstColonThatIsNoPort)
{
    // {server text, address, display}: lists written before ports were read stay as they were.
    const std::string cases[][3] = {
        {"10.1.1.1;10.1.1.2:Head office", "10.1.1.1;10.1.1.2", "Head office"},
        {"plain.example", "plain.example", "plain.example"},
        {"127.0.0.1:45273", "127.0.0.1:45273", "127.0.0.1:45273"},
        {"127.0.0.1:45273:Demo", "127.0.0.1:45273", "Demo"},
        {"a:8869;b:8870:Two offices", "a:8869;b:8870", "Two offices"},
        {"a:8869;b", "a:8869;b", "a:8869;b"},
        {"h:65535", "h:65535", "h:65535"},
        {"h:65536", "h", "65536"},
        {"h:0", "h", "0"},
        {"h:123456", "h", "123456"},
        {"h:80x", "h", "80x"},
        {"h:", "h", "h"},
        {"h::Name", "h", ":Name"},
        {"h:8869:会议室 2", "h:8869", "会议室 2"},
    };
    for (const auto& [text, wantAddress, wantDisplay] : cases) {
        std::string address, display;
        CLoginStore::SplitEntry(text, &address, &display);
        EXPECT_EQ(address, wantAddress) << text;
        EXPECT_EQ(display, wantDisplay) << text;
    }
}

TEST_F(LoginStoreTest, RememberedPasswordIsSealedWithAPrivateRandomKey)
{
    m_store.Save("srv", "alice", "secret1", true, 1);
    const std::string stored = Value("userpws0");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("secret1"), std::string::npos);
    EXPECT_EQ(m_store.Password(0), "secret1");
    EXPECT_TRUE(m_store.RememberPassword());
    EXPECT_EQ(m_store.AutoLogin(), 1);

    struct stat st {};
    ASSERT_EQ(stat((m_dir / "login.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // Two seals of one password differ (fresh nonce), and another user's key opens neither.
    CPasswordVault other(m_dir / "other.key");
    EXPECT_NE(m_vault.Seal("secret1"), stored);
    EXPECT_EQ(CLoginStore(Ini(), &other).Password(0), "");
}

TEST_F(LoginStoreTest, PasswordIsNotKeptWithoutRememberAndBadValuesOpenEmpty)
{
    m_store.Save("srv", "alice", "secret1", false, 0);
    EXPECT_EQ(Value("userpws0"), "");
    EXPECT_EQ(m_store.Password(0), "");
    EXPECT_FALSE(m_store.RememberPassword());

    const std::string sealed = m_vault.Seal("pw");
    std::string tampered = sealed;
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    for (const std::string& bad : {tampered, std::string("Zm9v"), std::string("!!!!"), std::string("abc")})
        EXPECT_EQ(m_vault.Open(bad), "") << bad;
    EXPECT_EQ(m_vault.Open(sealed), "pw");
}

// What the login field keeps as a server text and what the client dials are read alike:
// the address the dialog keeps is the one whose servers are dialled, and text that names
// no server is not dialled.
TEST(ServerTextTest, TheAddressKeptIsTheOneDialled)
{
    using Server = CServerText::Server;
    constexpr WORD kPort = 8869;
    struct Case {
        std::string text, address, display;
        std::vector<Server> servers;
    };
    const Case cases[] = {
        {"a:80:90", "a:80", "90", {{"a", 80}}},
        {":8869", ":8869", ":8869", {}},
        {"host:", "host", "host", {{"host", kPort}}},
        {"[::1]:8869", "[::1]:8869", "[::1]:8869", {{"::1", 8869}}},
        {"::1", "::1", "::1", {{"::1", kPort}}},
        {"[::1]", "[::1]", "[::1]", {{"::1", kPort}}},
        {"[::1]:99:Lab", "[::1]:99", "Lab", {{"::1", 99}}},
        {"[::1", "[", ":1", {}},
        {"host:8870", "host:8870", "host:8870", {{"host", 8870}}},
        {"a:8869;b:8870:Two offices", "a:8869;b:8870", "Two offices", {{"a", 8869}, {"b", 8870}}},
        {"a;;b:", "a;;b", "a;;b", {{"a", kPort}, {"b", kPort}}},
        {"a;:1;b", "a;:1;b", "a;:1;b", {{"a", kPort}, {"b", kPort}}},
        {"127.0.0.1;", "127.0.0.1;", "127.0.0.1;", {{"127.0.0.1", kPort}}},
        {"h:65536", "h", "65536", {{"h", kPort}}},
        {"h:8869:会议室 2", "h:8869", "会议室 2", {{"h", 8869}}},
    };
    for (const Case& c : cases) {
        std::string address, display;
        CServerText::Split(c.text, &address, &display);
        EXPECT_EQ(address, c.address) << c.text;
        EXPECT_EQ(display, c.display) << c.text;
        EXPECT_EQ(CServerText::Servers(address, kPort), c.servers) << c.text;
    }
}

// What is saved reads back as it was: cut at a character, not inside one (which once made
// the whole file read as GBK, every other setting with it), blanks and quotes kept (which
// once made the same server a new entry at every save).
TEST_F(LoginStoreTest, SavedTextsReadBackAsSaved)
{
    const std::string folder = "/home/用户/接收";
    qv::IniFile::WriteString("appinfo", "rfilepath", folder.c_str(), Ini());
    std::string han, acute;
    for (int i = 0; i < 300; ++i)
        han += "会";
    acute += "é";
    struct Case {
        std::string server, user, wantServer, wantUser;
    };
    const Case cases[] = {
        {"a" + han, "b" + acute, "a" + han.substr(0, 254 * 3), "b" + acute.substr(0, 62 * 2)},
        {acute, "u", acute.substr(0, 255 * 2), "u"},
        {"  host.example  ", " alice ", "  host.example  ", " alice "},
        {"\"quoted.example\"", "'bob'", "\"quoted.example\"", "'bob'"},
        {"\" both \"", "\"", "\" both \"", "\""},
        {"h:8869:会议室 ", "carol\t", "h:8869:会议室 ", "carol\t"},
    };
    for (const Case& c : cases) {
        // Twice: the second finds the first and does not add it again.
        m_store.Save(c.server, c.user, "", false, 0);
        m_store.Save(c.server, c.user, "", false, 0);
        ASSERT_FALSE(m_store.ServerTexts().empty());
        EXPECT_EQ(m_store.ServerTexts().front(), c.wantServer) << c.server;
        EXPECT_EQ(m_store.UserName(0), c.wantUser) << c.user;
        EXPECT_EQ(qv::IniFile::GetString("appinfo", "rfilepath", "", Ini()), folder) << c.server;
    }
    EXPECT_EQ(Value("serverCount"), std::to_string(std::size(cases)));
    // The file stays UTF-8.
    std::ifstream in(Ini(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(bytes.find("rfilepath=" + folder), std::string::npos);
}

}  // namespace
