// The installer runs only when its signature verifies against the suite's public key.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tools/upgrade/InstallerSignature.h"
#include "tools/upgrade/tests/TestKeys.h"
#include "tools/upgrade/tests/UpgradeTestEnv.h"

namespace {

// One key pair signs and another exists only to be wrong; only the untouched installer, signed and
// checked with the suite's key, passes, and every other case must fail with a reason.
TEST(InstallerSignature, OnlyTheSuitesSignatureOfTheseBytesPasses)
{
    // A folder per process under the test temp dir, so parallel runs do not share files.
    const std::string dir = testing::TempDir() + "qvsig-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    upgradetest::TestKeys suite, other;
    ASSERT_TRUE(suite.WritePublicKey(dir + "upgrade.pub"));
    ASSERT_TRUE(other.WritePublicKey(dir + "other.pub"));
    const std::string installer = "#!/bin/sh\necho installed\n";
    upgradetest::WriteFile(dir + "inst", installer);
    std::string tampered = installer;
    // Index 12 is the 'h' of "echo", so the tampered script reads "ecXo installed" at the same
    // length.
    tampered[12] = 'X';
    upgradetest::WriteFile(dir + "tampered", tampered);
    upgradetest::WriteFile(dir + "good.sig", suite.Sign(installer));
    upgradetest::WriteFile(dir + "other.sig", other.Sign(installer));
    // 63 bytes is one short of the 64-byte signature, and no version text follows.
    upgradetest::WriteFile(dir + "short.sig", suite.Sign(installer).substr(0, 63));
    // A PEM frame whose body is no usable key: the file reads, but the check must still refuse.
    upgradetest::WriteFile(dir + "notakey.pub", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
    struct Case {
        const char* what;
        const char* file;
        const char* sig;
        const char* key;
        bool passes;
    } cases[] = {
        {"signed", "inst", "good.sig", "upgrade.pub", true},
        {"tampered", "tampered", "good.sig", "upgrade.pub", false},
        {"another key's signature", "inst", "other.sig", "upgrade.pub", false},
        {"checked with another key", "inst", "good.sig", "other.pub", false},
        {"signature cut", "inst", "short.sig", "upgrade.pub", false},
        {"no signature", "inst", "missing.sig", "upgrade.pub", false},
        {"no key", "inst", "good.sig", "missing.pub", false},
        {"broken key", "inst", "good.sig", "notakey.pub", false},
        {"no installer", "missing", "good.sig", "upgrade.pub", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(VerifyInstallerSignature(dir + c.file, dir + c.sig, dir + c.key, why), c.passes) << c.what;
        // why must be empty exactly when the check passes, so every refusal names its reason.
        EXPECT_EQ(why.empty(), c.passes) << c.what << ": " << why;
    }
    std::filesystem::remove_all(dir);
}

// The version is signed with the bytes: an older installer, signed in its day, is refused
// against a newer client, and its signature cannot be moved to a newer version number.
TEST(InstallerSignature, AnOlderSignedInstallerIsRefused)
{
    const std::string dir = testing::TempDir() + "qvsigver-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    upgradetest::TestKeys suite;
    ASSERT_TRUE(suite.WritePublicKey(dir + "upgrade.pub"));
    const std::string installer = "#!/bin/sh\necho old and vulnerable\n";
    upgradetest::WriteFile(dir + "inst", installer);
    const std::string old = suite.Sign(installer, "1.0.0.9");
    upgradetest::WriteFile(dir + "old.sig", old);
    // The same 64 signature bytes with another version text; since the version is signed, it fails
    // even with no current version given.
    upgradetest::WriteFile(dir + "relabelled.sig", old.substr(0, 64) + "1.0.0.10");
    struct Case {
        const char* sig;
        const char* current;
        bool passes;
    } cases[] = {
        {"old.sig", "", true},          {"old.sig", "1.0.0.1", true}, {"old.sig", "1.0.0.9", true},
        {"old.sig", "1.0.0.10", false}, {"old.sig", "2.0", false},    {"relabelled.sig", "1.0.0.10", false},
        {"relabelled.sig", "", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(VerifyInstallerSignature(dir + "inst", dir + c.sig, dir + "upgrade.pub", why, c.current), c.passes)
            << c.sig << " against " << c.current << ": " << why;
    }
    // Parts compare as numbers, so 9 < 10 though "9" sorts after "10" as text; missing parts count
    // as zero; the first differing part decides, so 2 beats 1.99.99.
    EXPECT_LT(CompareVersions("1.0.0.9", "1.0.0.10"), 0);
    EXPECT_EQ(CompareVersions("1.0", "1.0.0.0"), 0);
    EXPECT_GT(CompareVersions("2", "1.99.99"), 0);
    std::filesystem::remove_all(dir);
}
}  // namespace

namespace {

TEST(UpgradeSignTool, MakesAKeyPairAndSignaturesTheProgramAccepts)
{
    const std::string dir = testing::TempDir() + "qvsigtool-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    const std::string tool = QV_UPGRADESIGN_PROGRAM;
    ASSERT_EQ(std::system((tool + " keygen " + dir + "upgrade.pub " + dir + "upgrade.key").c_str()), 0);
    // Masking with perms::all keeps only the permission bits; the expected mode is 0600.
    EXPECT_EQ(std::filesystem::status(dir + "upgrade.key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    upgradetest::WriteFile(dir + "inst", "#!/bin/sh\n");
    ASSERT_EQ(std::system((tool + " sign " + dir + "upgrade.key " + dir + "inst 1.0.0.2 " + dir + "inst.sig").c_str()),
              0);
    std::string why;
    EXPECT_TRUE(VerifyInstallerSignature(dir + "inst", dir + "inst.sig", dir + "upgrade.pub", why, "1.0.0.1")) << why;
    EXPECT_FALSE(VerifyInstallerSignature(dir + "inst", dir + "inst.sig", dir + "upgrade.pub", why, "1.0.0.3"));
    EXPECT_NE(std::system(
                  (tool + " sign " + dir + "missing.key " + dir + "inst 1.0.0.2 " + dir + "x.sig 2>/dev/null").c_str()),
              0);
    std::filesystem::remove_all(dir);
}
}  // namespace
