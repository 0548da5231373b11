// The upgrade program's stand-in: the client's upgrade offer starts it from the temp
// folder; it takes the password off its standard input and never writes it down.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/app/UpgradeLaunch.h"
#include "client/tests/LoginTestEnv.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

TEST(MainUpgrade, StartedFromTheTempFolderWithThePasswordOnItsInputOnly)
{
    const char* run = std::getenv("QV_RUN_DIR");
    ASSERT_NE(run, nullptr);
    logintest::ProgramDir dir;
    const std::string appDir = dir.Path();
    fs::copy_file(std::string(run) + "/QVUpgrade", appDir + "QVUpgrade", fs::copy_options::overwrite_existing);
    // A transfer library that does not load: the program ends once it has said what it got.
    std::ofstream(appDir + "libQuvlF.so") << "no library";

    const int pid =
        LaunchUpgrade("127.0.0.1", 9123, 77, 424242, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", {appDir, appDir});
    ASSERT_GT(pid, 0);
    const std::optional<int> status = qv::WaitProcess(pid, 10000);
    ASSERT_TRUE(status.has_value());

    EXPECT_EQ(*status, 1);
    std::ifstream log(appDir + "temp/log/QVUpgrade.log");
    ASSERT_TRUE(log.good());
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0} from 127.0.0.1:9123 (room 77)"),
              std::string::npos)
        << text.str();
    EXPECT_EQ(text.str().find("424242"), std::string::npos);
}
