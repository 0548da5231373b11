// The upgrade program's command line: an argument vector with the password on a pipe.

#include <gtest/gtest.h>

#include <cstring>

#include "tools/upgrade/UpgradeArgs.h"

namespace {

TEST(UpgradeArgs, ReadsTheSevenArgumentsAndThePasswordFromThePipe)
{
    const char* argv[] = {"/x/temp/QVUpgradeTmp", "10.0.0.9", "8870", "77", "-", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
                          "/x/temp/UpgradeNew",   "1"};
    int reads = 0;
    ST_UPGRADE_ARGS args;
    ASSERT_TRUE(ParseUpgradeArgs(
        8, argv,
        [&] {
            ++reads;
            return std::string("4294967295\n");
        },
        args));
    EXPECT_EQ(reads, 1);
    EXPECT_STREQ(args.szServerIp, "10.0.0.9");
    EXPECT_EQ(args.wPort, 8870);
    EXPECT_EQ(args.nConfID, 77);
    EXPECT_EQ(DWORD(args.nFilePwd), 0xFFFFFFFFu);
    EXPECT_EQ(args.fileId[0], 0x3C);
    EXPECT_EQ(args.fileId[15], 0xF0);
    EXPECT_STREQ(args.szInstaller, "/x/temp/UpgradeNew");
    EXPECT_EQ(args.nHideCancel, 1);
}

TEST(UpgradeArgs, UnreadableGuidGivesTheZeroIdAndLongTextsAreCut)
{
    const std::string longAddress(40, '1');
    const std::string longPath(300, 'p');
    const char* argv[] = {"p", longAddress.c_str(), "1", "2", "3", "not a guid", longPath.c_str(), "0"};
    ST_UPGRADE_ARGS args;
    ASSERT_TRUE(ParseUpgradeArgs(8, argv, nullptr, args));
    EXPECT_EQ(args.fileId, qvfile::FileId{});
    EXPECT_EQ(std::strlen(args.szServerIp), 31u);
    EXPECT_EQ(std::strlen(args.szInstaller), 262u);
    EXPECT_EQ(args.nFilePwd, 3);
    EXPECT_EQ(args.nHideCancel, 0);
}

TEST(UpgradeArgs, FewerThanSevenArgumentsAreRefused)
{
    const char* argv[] = {"p", "a", "1", "2", "-", "g", "/i"};
    ST_UPGRADE_ARGS args;
    EXPECT_FALSE(ParseUpgradeArgs(7, argv, nullptr, args));
    EXPECT_FALSE(ParseUpgradeArgs(1, argv, nullptr, args));
}
// A server address that reads as an option ends the program before anything is parsed
// for Qt (which sees the program's name alone in any case).
TEST(UpgradeArgs, AnOptionLookingAddressIsRefused)
{
    for (const char* address : {"-platformpluginpath=/tmp/evil", "-platform", "--style=x", "-"}) {
        const char* argv[] = {"p", address, "1", "2", "-", "g", "/i", "0"};
        ST_UPGRADE_ARGS args;
        EXPECT_FALSE(ParseUpgradeArgs(8, argv, nullptr, args)) << address;
    }
}
}  // namespace
