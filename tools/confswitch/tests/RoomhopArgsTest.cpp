// The room-switch program's command line: what it needs, the login flag rule, the password
// that only ever comes through the pipe, and what the client is started with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/confswitch/RoomhopArgs.h"

namespace {

// Each row is checked against both the result and the pipe. The fields after accepted are compared
// only for accepted rows, but readsPipe is compared for every row, so a refused command line must
// never read standard input.
struct ArgsCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    const char* piped;              // what standard input holds
    bool accepted;
    int loginFlag;
    const char* password;
    bool readsPipe;
};

// Gives gtest the row's name for failure output, instead of a byte dump of the struct.
void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoomhopArgs : public ::testing::TestWithParam<ArgsCase> {};

}  // namespace

TEST_P(RoomhopArgs, ParsesOrRefuses)
{
    const ArgsCase& c = GetParam();
    std::vector<const char*> argv{"Roomhop"};
    for (const std::string& a : c.args)
        argv.push_back(a.c_str());
    bool read = false;
    ST_ROOMHOP_ARGS out;
    // The lambda plays standard input and records that it ran. That lets the test tell whether the
    // parser asked for the pipe, which it should do only for the password "-".
    const bool ok = ParseRoomhopArgs(
        static_cast<int>(argv.size()), argv.data(),
        [&] {
            read = true;
            return std::string(c.piped);
        },
        out);
    ASSERT_EQ(ok, c.accepted);
    EXPECT_EQ(read, c.readsPipe);
    if (!ok)
        return;
    EXPECT_EQ(out.nLoginFlag, c.loginFlag);
    EXPECT_STREQ(out.szUserPassw, c.password);
    // Every accepted row uses 321 as its first argument, so this checks that the number is taken
    // as written.
    EXPECT_EQ(out.nProcessID, std::stoi(c.args[0]));
}

// The rows trace the login flag rule. A non-empty piped password gives 0, and the newline after it
// is dropped, so "pw-of-bob\n" becomes "pw-of-bob". An empty or missing password gives 1, and a
// seventh argument replaces either. A room id may have up to 9 digits.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomhopArgs,
    ::testing::Values(
        ArgsCase{"ThreeArguments", {"321", "10.0.0.5", "102"}, "", true, 1, "", false},
        ArgsCase{"MessageAndUser", {"321", "10.0.0.5", "102", "moving you", "bob"}, "", true, 1, "", false},
        ArgsCase{
            "PipedPassword", {"321", "10.0.0.5", "102", "m", "bob", "-"}, "pw-of-bob\n", true, 0, "pw-of-bob", true},
        ArgsCase{"EmptyPipedPassword", {"321", "10.0.0.5", "102", "m", "bob", "-"}, "", true, 1, "", true},
        ArgsCase{"EmptyPasswordArgument", {"321", "10.0.0.5", "102", "m", "bob", ""}, "x", true, 1, "", false},
        ArgsCase{"FlagReplacesTheRule", {"321", "10.0.0.5", "102", "m", "bob", "-", "5"}, "pw", true, 5, "pw", true},
        ArgsCase{"FlagAfterEmptyPassword", {"321", "10.0.0.5", "102", "m", "bob", "", "0"}, "", true, 0, "", false},
        ArgsCase{"NineDigitRoom", {"321", "10.0.0.5", "123456789"}, "", true, 1, "", false},
        ArgsCase{"TooFewArguments", {"321", "10.0.0.5"}, "", false, 0, "", false},
        ArgsCase{"TenDigitRoom", {"321", "10.0.0.5", "1234567890"}, "", false, 0, "", false},
        ArgsCase{"OptionAsRoom", {"321", "10.0.0.5", "-platform"}, "", false, 0, "", false},
        ArgsCase{"BadProcessId", {"12ab", "10.0.0.5", "102"}, "", false, 0, "", false},
        ArgsCase{"ZeroProcessId", {"0", "10.0.0.5", "102"}, "", false, 0, "", false},
        ArgsCase{
            "PasswordOnTheCommandLine", {"321", "10.0.0.5", "102", "m", "bob", "secret"}, "", false, 0, "", false}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST(RoomhopClientArgs, ServerUserPipeRoomFlagAndEvent)
{
    // The message slot holds "-m" and the user slot holds "-platform"; both are taken by position.
    // ClientArgs passes the server list through unchanged, with "-" for the pipe and flag 0
    // because a password was piped.
    const char* argv[] = {"Roomhop", "321", "127.0.0.1;127.0.0.2", "102", "-m", "-platform", "-"};
    ST_ROOMHOP_ARGS args;
    ASSERT_TRUE(ParseRoomhopArgs(
        7, argv, [] { return std::string("pw"); }, args));
    EXPECT_EQ(args.strPromptMsg, "-m");
    EXPECT_EQ(ClientArgs(args, "E77"),
              (std::vector<std::string>{"127.0.0.1;127.0.0.2", "-platform", "-", "102", "0", "E77"}));
}
