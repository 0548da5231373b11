// Two clients in a room on a sound server of the test's own that goes away mid-call: the
// clients stay in their room, and once the server is back their microphone and speaker
// streams are on it again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "client/tests/MainTestEnv.h"
#include "media/sound/tests/PulseServerTest.h"

using namespace maintest;

namespace {

class SoundServerRestart : public PulseServerTest {
protected:
    // The number of streams of a kind ("source-outputs", "sink-inputs") the server has.
    int Streams(const char* kind)
    {
        std::string text;
        if (m_server.Pactl(std::string("list short ") + kind, &text) != 0)
            return -1;
        std::istringstream lines(text);
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += !line.empty();
        return n;
    }
    bool BothStreamsThere() { return Streams("source-outputs") >= 2 && Streams("sink-inputs") >= 2; }
};

TEST_F(SoundServerRestart, ClientsStayInTheRoomAndTheirStreamsComeBackOnTheRestartedServer)
{
    setenv("QV_SOUND", "pulse", 1);
    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}, {"bob", "secret2"}};
    std::unique_ptr<QMainFrame> chair, member;
    ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, chair, member));
    ASSERT_TRUE(WaitUntil([&] { return BothStreamsThere(); })) << m_server.Log();
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();

    m_server.Kill();
    // Without sound the meeting goes on: the chair's lock reaches the other client.
    chair->LockConf();
    ASSERT_TRUE(WaitUntil([&] { return member->GetConfLockState() == 1; }));
    EXPECT_FALSE(chair->IsClosed());
    EXPECT_FALSE(member->IsClosed());

    std::string error;
    ASSERT_TRUE(m_server.Start(error)) << error;
    EXPECT_TRUE(WaitUntil([&] { return BothStreamsThere(); })) << m_server.Log();
    chair->UnlockConf();
    EXPECT_TRUE(WaitUntil([&] { return member->GetConfLockState() == 0; }));
}

}  // namespace
