// The reference screen server as a member's program meets it: the bytes it answers and
// relays over loopback.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "outside/screen/RemoteControlProtocol.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/screen/ScreenServer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr DWORD kPassword = 4242;

class Client {
public:
    explicit Client(WORD port) : m_handle(qtcpc_CreateSocket()) { m_connected = qtcpc_Connect(m_handle, "127.0.0.1", port) != 0; }
    ~Client() { qtcpc_CloseSocket(&m_handle); }
    bool Connected() const { return m_connected; }
    void Send(const Bytes& m) { ASSERT_EQ(qtcpc_Send(m_handle, m.data(), static_cast<int>(m.size())), static_cast<int>(m.size())); }
    // The next message; empty when none came within 10 s or the link ended.
    Bytes Next()
    {
        Bytes buffer(70000);
        const int n = qtcpc_RecvTimeout(m_handle, buffer.data(), static_cast<int>(buffer.size()), 10);
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buffer;
    }
    bool Ended()
    {
        Bytes buffer(16);
        return qtcpc_RecvTimeout(m_handle, buffer.data(), static_cast<int>(buffer.size()), 10) < 0;
    }
    void Login(WORD user, DWORD password = kPassword)
    {
        Send(RcLogin(user, password));
        EXPECT_EQ(Next(), RcAnswer(kRcLoginAnswer, kRcOk));
    }

private:
    std::uint32_t m_handle;
    bool m_connected = false;
};

class ScreenServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(0)); }
    CScreenServer server{kPassword};
};

TEST_F(ScreenServerTest, ALoginWithAnotherPasswordIsRefusedAndTheLinkEnds)
{
    Client c(server.Port());
    ASSERT_TRUE(c.Connected());
    c.Send(RcLogin(5, kPassword + 1));
    EXPECT_EQ(c.Next(), RcAnswer(kRcLoginAnswer, kRcRefused));
    EXPECT_TRUE(c.Ended());
}

TEST_F(ScreenServerTest, AnythingButALoginFirstOrAMalformedMessageEndsTheLink)
{
    const std::vector<Bytes> openers = {RcBare(kRcPublish), Bytes{kRcLogin, 1, 0}, Bytes{0x42}};
    for (const Bytes& opener : openers) {
        Client c(server.Port());
        c.Send(opener);
        EXPECT_TRUE(c.Ended());
    }
}

TEST_F(ScreenServerTest, PicturesGoToViewersWithThePasswordAndInputGoesBack)
{
    Client sender(server.Port()), viewer(server.Port()), stranger(server.Port());
    sender.Login(1);
    viewer.Login(2);
    stranger.Login(3);

    viewer.Send(RcView(9, kPassword));  // nobody logged in as 9
    EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcNotThere));
    stranger.Send(RcView(1, kPassword + 5));
    EXPECT_EQ(stranger.Next(), RcAnswer(kRcViewAnswer, kRcRefused));

    sender.Send(RcBare(kRcPublish));
    EXPECT_EQ(sender.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    sender.Send(RcAllowInput(2, true));
    viewer.Send(RcView(1, kPassword));
    EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sender.Next(), RcBare(kRcKeyRequest));  // the new viewer needs a whole picture

    const std::uint8_t record[] = {1, 2, 3, 4, 5};
    sender.Send(RcScreen(1, record, sizeof record));
    EXPECT_EQ(viewer.Next(), RcScreenFrom(1, 1, record, sizeof record));

    viewer.Send(RcInput(kRcLButtonDown, 1, (7 << 16) | 3));
    EXPECT_EQ(sender.Next(), RcInputFrom(2, kRcLButtonDown, 1, (7 << 16) | 3));
    // Input from a member who views nobody goes nowhere; the sender's next message is the
    // stop notice's counterpart below, not this.
    stranger.Send(RcInput(kRcKeyDown, 'X', 0));

    sender.Send(RcBare(kRcUnpublish));
    EXPECT_EQ(viewer.Next(), RcSenderGone(1));
    viewer.Send(RcInput(kRcKeyDown, 'Y', 0));  // the sender no longer sends: dropped
    // A round trip on the viewer's link: 'Y' has been handled before the sender sends again.
    viewer.Send(RcView(1, kPassword));
    EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    sender.Send(RcBare(kRcPublish));
    EXPECT_EQ(sender.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    sender.Send(RcAllowInput(2, true));  // a publish starts with nobody steering
    viewer.Send(RcInput(kRcKeyDown, 'Z', 0));
    EXPECT_EQ(sender.Next(), RcInputFrom(2, kRcKeyDown, 'Z', 0));
    EXPECT_EQ(server.Viewers(1), 1);
}

TEST_F(ScreenServerTest, ASenderThatLeavesIsReportedToItsViewers)
{
    Client viewer(server.Port());
    {
        Client sender(server.Port());
        sender.Login(1);
        sender.Send(RcBare(kRcPublish));
        EXPECT_EQ(sender.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
        viewer.Login(2);
        viewer.Send(RcView(1, kPassword));
        EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    }
    EXPECT_EQ(viewer.Next(), RcSenderGone(1));
}

}  // namespace
