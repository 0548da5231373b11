// libQVLoad.so: the program table beside the library, the parameter text split into an
// argument vector and passed unchanged, and every refusal (no table, no entry, a path
// over the limit, a command line over 2,047 characters) starting nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/testing/WaitUntil.h"
#include "launcher/QVLoad.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempDir.h"

namespace {

// Each test gets a fresh temporary directory holding a shell script registered as "Quvelan" in a
// table file there, so each run sees only what the test wrote.
class QVLoadRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = m_dir / "program";
        // Notes each argument on its own line, then what came on standard input.
        std::ofstream(m_program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_dir / "args.part"
                                 << "'\ncat > '" << m_dir / "stdin"
                                 << "'\nmv '" << m_dir / "args.part"
                                 << "' '" << m_dir / "args"
                                 << "'\n";
        ::chmod(m_program.c_str(), 0755);
        // Points the library's lookup at the temporary table; TearDown clears it so later tests do
        // not read a directory that is gone.
        qvload::SetTablePath(m_dir / "Programs.reg");
        qv::RegistryStore(m_dir / "Programs.reg").SetString(qvload::kTableKey, "Quvelan", m_program);
    }
    void TearDown() override { qvload::SetTablePath(""); }
    // Waits up to 20,000 ms; the script renames args.part to args only after standard input
    // closes, so args existing means both files are complete.
    std::string Args()
    {
        EXPECT_TRUE(qv::test::WaitUntil([&] { return qv::test::FileExists(m_dir / "args"); }, 20000));
        return qv::test::ReadFile(m_dir / "args");
    }

    qv::test::TempDir m_dir;
    std::string m_program;
};

}  // namespace

TEST_F(QVLoadRun, StartsTheRegisteredProgramWithTheWordsUnchanged)
{
    // The entry is named "Quvelan" but run as "quvelan". Quotes group words, \" yields a quote,
    // and the shell characters arrive literally, so no shell reads the text.
    ASSERT_EQ(QVRun("quvelan", "a \"b c\" -platform $(id) `x` ; | > d\\\"e"), 0);
    EXPECT_EQ(Args(), "a\nb c\n-platform\n$(id)\n`x`\n;\n|\n>\nd\"e\n");
}

TEST_F(QVLoadRun, InputGoesThroughThePipe)
{
    ASSERT_EQ(QVRunWithInput("Quvelan", "", "pw\n"), 0);
    // printf with no arguments still prints its format once, so a lone line break means the
    // program got no words.
    EXPECT_EQ(Args(), "\n") << "no words";
    EXPECT_EQ(qv::test::ReadFile(m_dir / "stdin"), "pw\n");
}

TEST_F(QVLoadRun, RefusalsStartNothing)
{
    qv::RegistryStore store(m_dir / "Programs.reg");
    store.SetString(qvload::kTableKey, "Relative", "program");
    // One character over kMaxPath, beside Limit at exactly kMaxPath: LookUp returns the latter,
    // and running it fails only because no such file exists.
    store.SetString(qvload::kTableKey, "Long", "/" + std::string(qvload::kMaxPath, 'p'));
    store.SetString(qvload::kTableKey, "Limit", "/" + std::string(qvload::kMaxPath - 1, 'p'));
    EXPECT_EQ(QVRun("Player", "x"), 1) << "no such entry";
    EXPECT_EQ(QVRun(nullptr, "x"), 1);
    EXPECT_EQ(QVRun("Relative", "x"), 1);
    EXPECT_EQ(QVRun("Long", "x"), 1) << "260 characters";
    EXPECT_EQ(qvload::LookUp("Limit").size(), qvload::kMaxPath);
    EXPECT_EQ(QVRun("Limit", "x"), 1) << "no such program";
    // Path, one blank and the parameters: 2,047 characters at most.
    const std::size_t room = qvload::kMaxCommandLine - m_program.size() - 1;
    EXPECT_EQ(QVRun("Quvelan", std::string(room + 1, 'x').c_str()), 1);
    qvload::SetTablePath(m_dir / "missing.reg");
    EXPECT_EQ(QVRun("Quvelan", "x"), 1) << "no table";
    qvload::SetTablePath(m_dir / "Programs.reg");
    EXPECT_FALSE(qv::test::FileExists(m_dir / "args"));
    ASSERT_EQ(QVRun("Quvelan", std::string(room, 'x').c_str()), 0);
    EXPECT_EQ(Args(), std::string(room, 'x') + "\n");
}

// Backslashes are literal unless they run into a quote; there each pair gives one backslash and an
// odd one escapes the quote. A doubled quote inside quotes is a literal quote, and an open quote
// runs to the end.
TEST(QVLoadSplit, WordsAsACommandLineIsSplit)
{
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b", {"a", "b"}},
        {"  a\t\tb  ", {"a", "b"}},
        {"\"\"", {""}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\b\\\\c", {"a\\b\\\\c"}},
        {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
        {"\"open", {"open"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvload::SplitCommandLine(c.text), c.words) << c.text;
}
