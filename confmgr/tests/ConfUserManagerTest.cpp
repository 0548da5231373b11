// The member table: ordering, duplicates, copies, names, and the sink rules.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "confmgr/ConfUserManager.h"
#include "confmgr/tests/ConfTestSupport.h"

using namespace conftest;

// Exercises the member table through its public calls only. Each test starts from an empty table
// whose event sink is a recording stub, so every raised event shows up as a string in
// notify.events. The tests cover duplicate IDs, sorted copies into caller buffers, name length and
// charset conversion, removal under the table's lock, and which setters raise events.
class ConfUserManagerTest : public ::testing::Test {
protected:
    // Set before any table call, so the add event of each test's first AddUser is already
    // recorded; gtest builds a fresh fixture for every test.
    void SetUp() override { table.SetNotify(&notify); }
    CConfUserManager table;
    RecordingNotify notify;
};

TEST_F(ConfUserManagerTest, DuplicateIdKeepsFirstRecordAndRaisesNothing)
{
    TraceCapture trace;
    const auto first = User(8, "alice");
    const auto second = User(8, "mallory");
    table.AddUser(&first);
    table.AddUser(&second);
    // The second AddUser with the same ID 8 leaves the first record, so the name stays alice and
    // only one add event exists.
    EXPECT_EQ(table.GetUserCount(), 1);
    EXPECT_STREQ(table.FindUser(8)->szUserName, "alice");
    EXPECT_EQ(notify.events, std::vector<std::string>{"add 8 alice"});
    EXPECT_TRUE(trace.Contains("AddUser False! already exist user!"));
}

TEST_F(ConfUserManagerTest, GetAllUsersCopiesInIdOrderOnlyWhenItFits)
{
    for (WORD id : {12, 4, 8}) {
        const auto user = User(id, "u");
        table.AddUser(&user);
    }
    ST_USER_INFO users[3] = {};
    // A buffer of 2 for 3 members gives -1 and writes nothing, as users[0] stays zero. With room
    // for 3, the records come back sorted 4, 8, 12, although they were added as 12, 4, 8.
    EXPECT_EQ(table.GetAllUsers(users, 2), -1);
    EXPECT_EQ(+users[0].wUserID, 0);
    ASSERT_EQ(table.GetAllUsers(users, 3), 3);
    EXPECT_EQ(+users[0].wUserID, 4);
    EXPECT_EQ(+users[1].wUserID, 8);
    EXPECT_EQ(+users[2].wUserID, 12);
}

TEST_F(ConfUserManagerTest, GetUserNameNeedsRoomForTheTerminator)
{
    const auto user = User(4, "abcdefghij");
    table.AddUser(&user);
    char name[11] = {};
    // A 10-character name needs 11 bytes with its terminator: size 10 gives -1, size 11 gives the
    // length 10, and an unknown ID gives 0.
    EXPECT_EQ(table.GetUserName(4, name, 10), -1);
    EXPECT_EQ(table.GetUserName(4, name, 11), 10);
    EXPECT_STREQ(name, "abcdefghij");
    EXPECT_EQ(table.GetUserName(99, name, 11), 0);
}

TEST_F(ConfUserManagerTest, NamesAreGbkInRecordsAndUtf8Outside)
{
    ST_USER_INFO user = User(4, "");
    const char gbk[] = "\xD5\xC5\xC8\xFD";  // 张三
    std::memcpy(user.szUserName, gbk, sizeof(gbk));
    table.AddUser(&user);
    char name[64] = {};
    // The record holds GBK bytes, but the result is the UTF-8 length: 6 bytes for two CJK
    // characters of three bytes each.
    EXPECT_EQ(table.GetUserName(4, name, sizeof(name)), 6);
    EXPECT_STREQ(name, "张三");
}

TEST_F(ConfUserManagerTest, UnterminatedNameIsCutAtTheField)
{
    ST_USER_INFO user = User(4, "");
    // The name field is filled to its end with no terminator; GetUserName still returns a bounded
    // length, 63.
    std::memset(user.szUserName, 'x', sizeof(user.szUserName));
    table.AddUser(&user);
    char name[128] = {};
    EXPECT_EQ(table.GetUserName(4, name, sizeof(name)), 63);
}

TEST_F(ConfUserManagerTest, RemoveCallsSinkUnderLockWhileRecordIsStillFound)
{
    const auto user = User(4, "alice");
    table.AddUser(&user);
    bool foundDuringCall = false;
    std::atomic<bool> sinkDone{false};
    std::atomic<bool> enteredDuringCall{false};
    std::thread other;
    // Inside the sink the record is still found. A second thread then tries the table lock; had
    // the lock been free, that thread would see sinkDone still false during the 20 ms sleep.
    // enteredDuringCall staying false shows that RemoveUser holds the lock across the sink call.
    notify.onRemove = [&](WORD id) {
        foundDuringCall = table.FindUser(id) != nullptr;
        // Another thread cannot enter the table while the sink runs.
        other = std::thread([&] {
            table.Lock();
            enteredDuringCall = !sinkDone;
            table.Unlock();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sinkDone = true;
    };
    // Unknown ID 99 raises nothing, so the event list still holds only the add.
    table.RemoveUser(99, 1);
    EXPECT_EQ(notify.events.size(), 1u);
    table.RemoveUser(4, 3);
    EXPECT_TRUE(notify.Has("remove 4 3"));
    other.join();
    EXPECT_TRUE(foundDuringCall);
    EXPECT_FALSE(enteredDuringCall);
    EXPECT_EQ(table.FindUser(4), nullptr);
    EXPECT_EQ(table.GetUserCount(), 0);
}

TEST_F(ConfUserManagerTest, StatusSettersRaiseOnlyOnChangeDeviceInfoAlways)
{
    const auto user = User(4, "alice");
    table.AddUser(&user);
    notify.events.clear();
    // Same values raise nothing, and a changed leading status or user type raises one event each.
    // SetDeviceInfo raises even when unchanged, but not for unknown ID 77. Speak status and video
    // state change the record without any event.
    table.SetLeadingStatus(4, 0, 9);  // unchanged
    table.SetLeadingStatus(4, 2, 9);
    table.SetUserType(4, 1);  // unchanged
    table.SetUserType(4, 0);
    const BYTE devices[6] = {0, 0, 0, 0, 0, 0};
    table.SetDeviceInfo(4, devices);   // unchanged, still raised
    table.SetDeviceInfo(77, devices);  // unknown member
    table.SetSpeekStatus(4, 2);
    table.SetVideoState(4, 5);
    EXPECT_EQ(notify.events, (std::vector<std::string>{"leading 4 2 9", "type 4 0", "device 4 000000"}));
    EXPECT_EQ(table.FindUser(4)->bSpeekStatus, 2);
    EXPECT_EQ(table.GetUserVideoState(4), 5);
    // An ID not in the table reads as video state 0.
    EXPECT_EQ(table.GetUserVideoState(8), 0);
}

TEST_F(ConfUserManagerTest, RemoveAllRaisesNothing)
{
    for (WORD id : {4, 8}) {
        const auto user = User(id, "u");
        table.AddUser(&user);
    }
    notify.events.clear();
    // Unlike RemoveUser, RemoveAllUsers empties the table without raising any remove event.
    table.RemoveAllUsers();
    EXPECT_EQ(table.GetUserCount(), 0);
    EXPECT_TRUE(notify.events.empty());
}
