/*
 * Each test gets a new folder under TMPDIR (or /tmp) holding its own config and runtime folders,
 * with XDG_CONFIG_HOME and XDG_RUNTIME_DIR pointed into it. TearDown deletes the folder, and Block
 * reads a printer's settings file back as raw bytes.
 */
#include "printprefs/tests/PrinterFixture.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/Paths.h"
#include "printprefs/VirtualPrinter.h"

void PrinterFolders::SetUp()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/printprefs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
    std::filesystem::create_directories(m_root + "/run");
}

void PrinterFolders::TearDown()
{
    // The error_code overload makes a failed removal quiet instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

std::string PrinterFolders::Block(const std::string& printer)
{
    std::string bytes;
    qv::ReadFileBytes(qv::printer::SettingsPath(printer), bytes);
    return bytes;
}
