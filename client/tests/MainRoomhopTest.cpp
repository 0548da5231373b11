// The room-switch program's steps with a hand-driven clock: waiting for the old client,
// ending it after 10 s, starting the new one with the password on its standard input,
// and waiting up to 15 s for its event.

#include <gtest/gtest.h>

#include <optional>

#include "client/panels/Roomhop.h"

namespace {

// Stands in for the process, clock and event calls CRoomhop::Run makes, recording what it was
// given; the counters decide when the old client ends and when the new one answers.
struct Fake {
    qv::ManualClock clock;
    int oldAliveChecks = 0;     // the old client ends after this many checks (-1: never)
    int eventAfterChecks = 0;   // the new client's event appears after this many (-1: never)
    int spawnResult = 4242;
    int terminated = 0;
    int sleeps = 0;
    std::string program;
    std::vector<std::string> args;
    std::optional<std::string> stdinData;

    // The hooks capture this, so the Fake must outlive the Run call that uses them.
    CRoomhop::Hooks Hooks()
    {
        CRoomhop::Hooks hooks;
        hooks.clock = &clock;
        // Each sleep advances the manual clock by exactly its length, so TickMs equals the total
        // time Run waited.
        hooks.sleep = [this](std::uint32_t ms) {
            ++sleeps;
            clock.Advance(ms);
        };
        // With oldAliveChecks = 3 the old client is alive for three checks and gone on the fourth;
        // -1 is never decremented and stays alive until terminate is called.
        hooks.processExists = [this](int pid) {
            EXPECT_EQ(pid, 321);
            if (terminated)
                return false;
            return oldAliveChecks < 0 || oldAliveChecks-- > 0;
        };
        hooks.terminate = [this](int) { return ++terminated > 0; };
        hooks.spawn = [this](const std::string& p, const std::vector<std::string>& a, const qv::SpawnOptions& o) {
            program = p;
            args = a;
            stdinData = o.stdinData;
            return spawnResult;
        };
        // With eventAfterChecks = 2 the first two checks fail (2→1, 1→0) and the third succeeds;
        // -1 never succeeds.
        hooks.eventExists = [this](const std::string& name) {
            EXPECT_EQ(name, "E77");
            return eventAfterChecks >= 0 && eventAfterChecks-- == 0;
        };
        return hooks;
    }
};

// The process id 321 is the one processExists expects.
const std::vector<std::string> kArgs = {"321", "10.0.0.5;10.0.0.6", "102", "moving you", "bob"};

}  // namespace

TEST(MainRoomhop, StartsTheClientOnceTheOldOneEnded)
{
    Fake fake;
    fake.oldAliveChecks = 3;
    fake.eventAfterChecks = 2;
    EXPECT_EQ(CRoomhop::Run(kArgs, "pw-of-bob", "/opt/qv/Quvelan", 77, fake.Hooks()), CRoomhop::kStarted);
    EXPECT_EQ(fake.terminated, 0);
    EXPECT_EQ(fake.program, "/opt/qv/Quvelan");
    // The password is not on the command line: "-" stands in its place, the fourth argument does
    // not appear, and the event name is "E" plus the 77 passed to Run.
    EXPECT_EQ(fake.args, (std::vector<std::string>{"10.0.0.5;10.0.0.6", "bob", "-", "102", "0", "E77"}));
    ASSERT_TRUE(fake.stdinData.has_value());
    EXPECT_EQ(*fake.stdinData, "pw-of-bob");
    // One sleep follows each failed check: three while the old client lives and two before the
    // event appears.
    EXPECT_EQ(fake.sleeps, 3 + 2);
}

TEST(MainRoomhop, EndsAnOldClientThatStillRunsAfterTenSeconds)
{
    Fake fake;
    fake.oldAliveChecks = -1;
    EXPECT_EQ(CRoomhop::Run(kArgs, "pw", "/opt/qv/Quvelan", 77, fake.Hooks()), CRoomhop::kStarted);
    EXPECT_EQ(fake.terminated, 1);
    // The clock stops exactly at the limit, so Run terminates the old client as soon as
    // kEndLimitMs has passed and waits no further.
    EXPECT_EQ(fake.clock.TickMs(), CRoomhop::kEndLimitMs);
}

TEST(MainRoomhop, FailedStartAndMissingAnswer)
{
    Fake failed;
    failed.spawnResult = -1;
    EXPECT_EQ(CRoomhop::Run(kArgs, "pw", "/opt/qv/Quvelan", 77, failed.Hooks()), CRoomhop::kStartFailed);

    Fake silent;
    silent.eventAfterChecks = -1;
    EXPECT_EQ(CRoomhop::Run(kArgs, "pw", "/opt/qv/Quvelan", 77, silent.Hooks()), CRoomhop::kNoAnswer);
    // The answer wait likewise ends exactly at kAnswerLimitMs.
    EXPECT_EQ(silent.clock.TickMs(), CRoomhop::kAnswerLimitMs);
}

TEST(MainRoomhop, RefusesMalformedArguments)
{
    Fake fake;
    // Four arguments are too few, and a process id that is not a number is refused.
    EXPECT_EQ(CRoomhop::Run({"321", "a", "1", "p"}, "pw", "x", 77, fake.Hooks()), CRoomhop::kBadArguments);
    EXPECT_EQ(CRoomhop::Run({"12ab", "a", "1", "p", "u"}, "pw", "x", 77, fake.Hooks()), CRoomhop::kBadArguments);
    // Neither refused call reached spawn.
    EXPECT_TRUE(fake.program.empty());
}
