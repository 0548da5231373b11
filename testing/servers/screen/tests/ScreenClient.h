#pragma once
// A member's program reduced to the screen protocol's bytes, for the tests of the screen
// server and of the sessions that meet it (a viewer that misbehaves on purpose).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "outside/screen/RemoteControlProtocol.h"
#include "platform/qtcpc/qtcpc.h"

namespace screentest {

using Bytes = std::vector<std::uint8_t>;

class Client {
public:
    explicit Client(WORD port) : m_handle(qtcpc_CreateSocket())
    {
        m_connected = qtcpc_Connect(m_handle, "127.0.0.1", port) != 0;
    }
    ~Client() { qtcpc_CloseSocket(&m_handle); }
    bool Connected() const { return m_connected; }
    void Send(const Bytes& m)
    {
        ASSERT_EQ(qtcpc_Send(m_handle, m.data(), static_cast<int>(m.size())), static_cast<int>(m.size()));
    }
    // The next message; empty when none came within 10 s or the link ended.
    Bytes Next()
    {
        Bytes buffer(70000);
        const int n = qtcpc_RecvTimeout(m_handle, buffer.data(), static_cast<int>(buffer.size()), 10);
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buffer;
    }
    // The next message of that type, passing over the others (pictures); empty as Next.
    Bytes NextOf(std::uint8_t type)
    {
        Bytes message;
        do
            message = Next();
        while (!message.empty() && message[0] != type);
        return message;
    }
    bool Ended()
    {
        Bytes buffer(16);
        return qtcpc_RecvTimeout(m_handle, buffer.data(), static_cast<int>(buffer.size()), 10) < 0;
    }
    void Login(WORD user, DWORD password)
    {
        Send(RcLogin(user, password));
        EXPECT_EQ(Next(), RcAnswer(kRcLoginAnswer, kRcOk));
        TakeSession();
    }
    // A login that asks for the session of that secret back: whether it was given back.
    bool Resume(WORD user, DWORD password, std::uint64_t secret)
    {
        Send(RcResume(user, password, secret));
        EXPECT_EQ(Next(), RcAnswer(kRcLoginAnswer, kRcOk));
        return TakeSession();
    }
    void Logout() { Send(RcBare(kRcLogout)); }
    // The secret of this connection's session, as the server gave it.
    std::uint64_t Secret() const { return m_secret; }

private:
    // The session message after an accepted login; whether it says resumed.
    bool TakeSession()
    {
        const Bytes m = Next();
        RcMessage session;
        if (!ParseRcMessage(m.data(), m.size(), session) || session.type != kRcSession) {
            ADD_FAILURE() << "no session message after the login";
            return false;
        }
        EXPECT_NE(session.secret, 0u);
        m_secret = session.secret;
        return session.resumed;
    }

    std::uint32_t m_handle;
    bool m_connected = false;
    std::uint64_t m_secret = 0;
};

}  // namespace screentest
