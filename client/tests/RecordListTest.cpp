// The recording list: it lists the *.qrf files of the recording folder (not folders,
// whatever their names), and Play or a double click starts the recording player with the
// chosen file as one argument, bytes as on disk, and closes the list; without a selection
// Play does nothing, and a missing player is reported while the list stays open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "client/panels/DlgRecordList.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/MainTestEnv.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/Process.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempDir.h"

using namespace logintest;

namespace {

// Names as they may lie on disk: blanks, shell characters, a line break, bytes that are
// no UTF-8, an upper-case extension.
const std::vector<std::string> kRecordings = {"周会 2026-12-14.qrf", "a.qrf",        "B.QRF",  "$(touch pwned);x.qrf",
                                              "line\nbreak.qrf",     "\xff\xfe.qrf", "-rf.qrf"};

class RecordList : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.Path() + "sRec";
        qv::test::MakeDir(folder);
        log = dir.Path() + "player.log";
    }
    void TearDown() override
    {
        if (savedPath)
            setenv("PATH", savedPath->c_str(), 1);
    }
    // A stand-in player beside the program: it writes its argument count and arguments,
    // each ended by a NUL, to the log.
    void InstallPlayer(const std::string& programDir = std::string())
    {
        const std::string player = (programDir.empty() ? dir.Path() : programDir) + "QPlayer";
        qv::test::WriteFile(player, "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > '" + log + ".part'\nmv '" + log +
                                        ".part' '" + log + "'\n");
        ASSERT_EQ(chmod(player.c_str(), 0700), 0);
    }
    // No player beside the program nor on the search path.
    void HidePlayer()
    {
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", empty.Path().c_str(), 1);
    }
    std::vector<std::string> PlayerArguments()
    {
        EXPECT_TRUE(maintest::WaitUntil([&] { return qv::test::FileExists(log); }, 20000));
        const std::string bytes = qv::test::ReadFile(log);
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            parts.push_back(bytes.substr(start, end - start));
        return parts;
    }
    std::unique_ptr<CDlgRecordList> Open()
    {
        auto dialog = std::make_unique<CDlgRecordList>(folder);
        dialog->Create();
        dialog->show();
        return dialog;
    }
    // Press, release, press again as a double click, release: as the mouse does it.
    static void DoubleClick(CDlgRecordList& dialog, QListWidgetItem* item)
    {
        dialog.List()->scrollToItem(item);
        QWidget* viewport = dialog.List()->viewport();
        const QPointF at = dialog.List()->visualItemRect(item).center();
        const QPointF global = viewport->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
    }
    static QListWidgetItem* ItemOf(CDlgRecordList& dialog, const std::string& name)
    {
        for (int row = 0; row < dialog.List()->count(); ++row) {
            QListWidgetItem* item = dialog.List()->item(row);
            if (item->data(Qt::UserRole).toByteArray().toStdString() == name)
                return item;
        }
        return nullptr;
    }

    ProgramDir dir;
    MessageCapture messages;
    qv::test::TempDir empty;
    std::string folder, log;
    std::optional<std::string> savedPath;
};

}  // namespace

TEST_F(RecordList, ListsTheRecordingFilesOnlySorted)
{
    for (const std::string& name : kRecordings)
        qv::test::WriteFile(folder + "/" + name, "QRF");
    for (const char* other : {"notes.txt", "a.qrf.bak", "qrf"})
        qv::test::WriteFile(folder + "/" + other, "x");
    qv::test::MakeDir(folder + "/folder.qrf");
    ASSERT_EQ(symlink((folder + "/a.qrf").c_str(), (folder + "/link.qrf").c_str()), 0);
    ASSERT_EQ(symlink((folder + "/folder.qrf").c_str(), (folder + "/dirlink.qrf").c_str()), 0);
    auto dialog = Open();
    std::vector<std::string> listed;
    QStringList shown;
    for (int row = 0; row < dialog->List()->count(); ++row) {
        listed.push_back(dialog->List()->item(row)->data(Qt::UserRole).toByteArray().toStdString());
        shown.push_back(dialog->List()->item(row)->text());
    }
    std::vector<std::string> expected = kRecordings;
    expected.push_back("link.qrf");
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    QStringList sorted = shown;
    sorted.sort();
    EXPECT_EQ(shown, sorted);
    // No line breaks or other control characters reach the list.
    for (const QString& text : shown)
        for (QChar c : text)
            EXPECT_NE(c.category(), QChar::Other_Control) << text.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("周会 2026-12-14.qrf")));
}

TEST_F(RecordList, WithoutRecordingsOrSelectionPlayDoesNothing)
{
    InstallPlayer();
    for (bool folderExists : {true, false}) {
        SCOPED_TRACE(folderExists);
        if (!folderExists)
            folder = dir.Path() + "gone";
        auto dialog = Open();
        EXPECT_EQ(dialog->List()->count(), 0);
        dialog->PlayButton()->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), 0);
    }
    // A list with entries but none chosen.
    folder = dir.Path() + "sRec";
    qv::test::WriteFile(folder + "/a.qrf", "QRF");
    auto dialog = Open();
    ASSERT_EQ(dialog->List()->count(), 1);
    dialog->List()->clearSelection();
    dialog->PlayButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(messages.texts.empty());
    maintest::WaitUntil([] { return false; }, 50);
    EXPECT_FALSE(qv::test::FileExists(log));
}

TEST_F(RecordList, PlayStartsThePlayerWithTheFileAsOneArgument)
{
    InstallPlayer();
    for (const std::string& name : kRecordings)
        qv::test::WriteFile(folder + "/" + name, "QRF");
    for (const std::string& name : kRecordings) {
        for (bool doubleClick : {false, true}) {
            SCOPED_TRACE(name + (doubleClick ? " (double click)" : ""));
            std::remove(log.c_str());
            auto dialog = Open();
            QListWidgetItem* item = ItemOf(*dialog, name);
            ASSERT_NE(item, nullptr);
            dialog->List()->setCurrentItem(item);
            if (doubleClick) {
                DoubleClick(*dialog, item);
            } else {
                dialog->PlayButton()->click();
            }
            EXPECT_EQ(dialog->result(), IDOK);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(PlayerArguments(), (std::vector<std::string>{"1", folder + "/" + name}));
        }
    }
    EXPECT_FALSE(qv::test::FileExists(dir.Path() + "pwned"));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(RecordList, InstalledClientStartsThePlayerOfItsProgramFolder)
{
    // Installed: the programs in one folder, the user's files (and no player) in another.
    qv::test::TempDir programs;
    InstallPlayer(programs.Path());
    qv::test::WriteFile(folder + "/a.qrf", "QRF");
    auto dialog = Open();
    dialog->List()->setCurrentRow(0);
    InitSkinPathsAt(programs.Path(), dir.Path());
    dialog->PlayButton()->click();
    InitSkinPathsAt(dir.Path());
    EXPECT_EQ(dialog->result(), IDOK);
    EXPECT_EQ(PlayerArguments(), (std::vector<std::string>{"1", folder + "/a.qrf"}));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(RecordList, AMissingPlayerIsReportedAndTheListStaysOpen)
{
    HidePlayer();
    qv::test::WriteFile(folder + "/a.qrf", "QRF");
    auto dialog = Open();
    dialog->List()->setCurrentRow(0);
    dialog->PlayButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(messages.texts,
              std::vector<std::string>{LoadLangString("IDS_QUVELAN") + "|" + LoadLangString("IDS_NOPLAYER")});
}

TEST_F(RecordList, CancelAndTheCloseButtonStartNothing)
{
    InstallPlayer();
    qv::test::WriteFile(folder + "/a.qrf", "QRF");
    for (bool closeButton : {false, true}) {
        auto dialog = Open();
        dialog->List()->setCurrentRow(0);
        (closeButton ? dialog->CloseButton() : dialog->CancelButton())->click();
        EXPECT_EQ(dialog->result(), IDCANCEL);
        EXPECT_FALSE(dialog->isVisible());
    }
    maintest::WaitUntil([] { return false; }, 50);
    EXPECT_FALSE(qv::test::FileExists(log));
}

// Run by scripts/check-install.sh as an ordinary user, with QV_INSTALLED_CLIENT naming the
// installed command: the folders the installed client finds (its program folder
// <prefix>/lib/quvelan/, the user's data folder) and the list's start of the player.
TEST(InstalledClient, RecordingListStartsTheInstalledPlayer)
{
    const char* client = std::getenv("QV_INSTALLED_CLIENT");
    const char* data = std::getenv("XDG_DATA_HOME");
    if (client == nullptr || data == nullptr)
        GTEST_SKIP() << "for scripts/check-install.sh";
    const std::string programDir = std::filesystem::canonical(client).parent_path().string() + "/";
    ASSERT_TRUE(qv::test::FileExists(programDir + "installed")) << programDir;
    const std::string dataDir = std::string(data) + "/quvelan/";
    const qv::test::ScopedEnv noSearchPath({{"PATH", "/nonexistent"}});
    const std::string programWas = g_strAppDir, dataWas = g_strDataDir;
    InitSkinPathsAt(programDir, dataDir);
    const std::string playerLog = dataDir + "log/QPlayer.log";
    const int pid = CDlgRecordList::StartPlayer(dataDir + "sRec/none.qrf");
    InitSkinPathsAt(programWas, dataWas);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(maintest::WaitUntil([&] { return qv::test::FileExists(playerLog); }, 60000));
    EXPECT_TRUE(qv::ProcessExists(pid)) << "the player ended at once";
    qv::TerminateProcess(pid);
}
