// The program options dialog: it shows the client's current settings, and OK writes what
// changed to section "appinfo" of the program's ini and makes it current (the interval
// always, and on to the video rotation); a bad interval or a folder that cannot be made
// stops it with a message, and Cancel or the close button change nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <map>
#include <vector>

#include "client/panels/ClientSettings.h"
#include "client/panels/DlgAppOption.h"
#include "client/tests/LoginTestEnv.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/IniFile.h"
#include "platform/tests/TempDir.h"

using namespace logintest;

namespace {

using Section = std::map<std::string, std::string>;

// Each test gets a fresh program directory and settings read from its ini. The file and folder
// choosers are replaced, so tests decide what each Browse button returns and can see where each
// chooser started.
class AppOption : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reading the settings from the temporary ini gives each test the same defaults that the
        // tests below rely on: a record folder of dir.Path() + "sRec", a receive folder of
        // dir.Path() + "receivefile", a sound file of dir.Path() + "toy.wav" and an interval of 6.
        settings.Load(dir.ProgramIni(), dir.Path(), dir.ProgramIni());
        // The chooser answers with choices[id]. An id that has no entry makes operator[] insert an
        // empty string and return it, which is how a test gets a chooser that gives nothing back.
        CDlgAppOption::SetChooser([this](QWidget*, int id, const QString& current) {
            asked.push_back({id, current.toStdString()});
            return QString::fromStdString(choices[id]);
        });
    }
    // The chooser lambda captures this, and the fixture dies after each test, so the hook is
    // cleared before another test can open a dialog.
    void TearDown() override { CDlgAppOption::SetChooser({}); }

    // Reads the section back from the file on each call, so comparisons see what the dialog
    // actually wrote to disk, not what is held in settings.
    Section Appinfo() const
    {
        Section values;
        for (const auto& [key, value] : qv::IniFile::Section("appinfo", dir.ProgramIni()))
            values[key] = value;
        return values;
    }
    // Opens the dialog as the user sees it.
    std::unique_ptr<CDlgAppOption> Open()
    {
        // The dialog reports the new interval in milliseconds through this callback. It is noted
        // so tests can check that it was, or was not, applied.
        auto dialog =
            std::make_unique<CDlgAppOption>(settings, dir.ProgramIni(), [this](DWORD ms) { intervals.push_back(ms); });
        // The dialog is created and then shown, because StaysOpen judges a refused OK by the
        // dialog still being visible.
        dialog->Create();
        dialog->show();
        return dialog;
    }
    // A result of 0 means neither OK nor Cancel has ended the dialog, so a refused OK leaves it
    // visible with result 0.
    static bool StaysOpen(const CDlgAppOption& dialog) { return dialog.isVisible() && dialog.result() == 0; }

    // A temporary program folder; its ini and Path() are where every setting is read and written.
    ProgramDir dir;
    // Collects each message box as "caption|text", which is the form the EXPECTs below build.
    MessageCapture messages;
    CClientSettings settings;
    // The path each Browse button's chooser returns, keyed by button id.
    std::map<int, std::string> choices;
    // Each chooser call as (button id, the text the chooser started at).
    std::vector<std::pair<int, std::string>> asked;
    std::vector<DWORD> intervals;
};

}  // namespace

TEST_F(AppOption, ShowsTheCurrentSettingsAndOnlyTheIntervalIsTyped)
{
    settings.cycleInterval = 42;
    settings.showSound = 0;
    settings.showPopDlg = 1;
    // The receive path is cleared so the test can show that the box falls back to dir.Path().
    settings.receivePath.clear();  // an empty folder shows the program's
    auto dialog = Open();
    // The record folder comes from the ini defaults loaded in SetUp.
    EXPECT_EQ(dialog->Box(CDlgAppOption::kRecordPathId)->text().toStdString(), dir.Path() + "sRec");
    EXPECT_EQ(dialog->Box(CDlgAppOption::kReceivePathId)->text().toStdString(), dir.Path());
    EXPECT_EQ(dialog->Box(CDlgAppOption::kSoundFileId)->text().toStdString(), dir.Path() + "toy.wav");
    EXPECT_EQ(dialog->Box(CDlgAppOption::kIntervalId)->text(), QStringLiteral("42"));
    EXPECT_FALSE(dialog->SoundCheck()->isChecked());
    EXPECT_TRUE(dialog->PopupCheck()->isChecked());
    // Only the interval may be typed; paths change only through the Browse buttons.
    for (int id : {CDlgAppOption::kRecordPathId, CDlgAppOption::kReceivePathId, CDlgAppOption::kSoundFileId})
        EXPECT_TRUE(dialog->Box(id)->isReadOnly()) << id;
    EXPECT_FALSE(dialog->Box(CDlgAppOption::kIntervalId)->isReadOnly());
    EXPECT_EQ(dialog->Button(CDlgAppOption::kBrowseSoundId)->text().toStdString(), LoadLangString("IDS_DOC_BROWSE"));
}

TEST_F(AppOption, TheIntervalMustBeAWholeNumberFrom5To500)
{
    struct Case {
        const char* typed;
        int accepted;  // 0: refused
    };
    // The cases are the bounds and just past them (4, 5, 500, 501), empty text, non-digits, a
    // negative value, and a number too big for an int. " 60 " shows that surrounding spaces are
    // accepted.
    for (const Case& c : {Case{"4", 0}, Case{"501", 0}, Case{"", 0}, Case{"abc", 0}, Case{"-5", 0},
                          Case{"99999999999", 0}, Case{"5", 5}, Case{"500", 500}, Case{" 60 ", 60}}) {
        SCOPED_TRACE(c.typed);
        messages.texts.clear();
        intervals.clear();
        // Taken before opening, so a refusal can be shown to have written nothing.
        const Section before = Appinfo();
        auto dialog = Open();
        dialog->Box(CDlgAppOption::kIntervalId)->setText(QString::fromLatin1(c.typed));
        dialog->Button(IDOK)->click();
        if (c.accepted == 0) {
            EXPECT_TRUE(StaysOpen(*dialog));
            // One message only: the caption and the range text, joined by "|".
            EXPECT_EQ(messages.texts, std::vector<std::string>{LoadLangString("IDS_QUVELAN") + "|" +
                                                               LoadLangString("IDS_CYCLE_RANGE")});
            EXPECT_EQ(Appinfo(), before);
            EXPECT_TRUE(intervals.empty());
            continue;
        }
        EXPECT_EQ(dialog->result(), IDOK);
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_EQ(Appinfo()["cycleinterval"], std::to_string(c.accepted));
        EXPECT_EQ(settings.cycleInterval, c.accepted);
        // Seconds become milliseconds for the callback; for example, 500 is reported as 500000.
        EXPECT_EQ(intervals, std::vector<DWORD>{static_cast<DWORD>(c.accepted) * 1000});
    }
}

TEST_F(AppOption, OkWithoutChangesWritesOnlyTheInterval)
{
    Section expected = Appinfo();
    const CClientSettings before = settings;
    auto dialog = Open();
    dialog->Button(IDOK)->click();
    EXPECT_EQ(dialog->result(), IDOK);
    // The interval is written even when untouched, as the default 6.
    expected["cycleinterval"] = "6";
    EXPECT_EQ(Appinfo(), expected);
    EXPECT_EQ(settings.recordPath, before.recordPath);
    // The unchanged interval is still applied: 6 s gives 6000 ms.
    EXPECT_EQ(intervals, std::vector<DWORD>{6000});
    // No Browse button was clicked, so no chooser ran.
    EXPECT_TRUE(asked.empty());
}

TEST_F(AppOption, ChosenFoldersAreCreatedSavedAndMadeCurrent)
{
    const std::string record = dir.Path() + "new recordings";
    const std::string receive = dir.Path() + "incoming";
    const std::string sound = dir.Path() + "ding.wav";
    // A real file is written at the chosen sound path so the choice names an existing file.
    qv::test::WriteFile(sound, "RIFF");
    choices = {{CDlgAppOption::kBrowseRecordId, record},
               {CDlgAppOption::kBrowseReceiveId, receive},
               {CDlgAppOption::kBrowseSoundId, sound}};
    auto dialog = Open();
    // Buttons are clicked in record, receive and sound order, which is the order the asked check
    // below expects.
    for (int id : {CDlgAppOption::kBrowseRecordId, CDlgAppOption::kBrowseReceiveId, CDlgAppOption::kBrowseSoundId})
        dialog->Button(id)->click();
    // Each chooser starts at what its box shows.
    EXPECT_EQ(asked,
              (std::vector<std::pair<int, std::string>>{{CDlgAppOption::kBrowseRecordId, dir.Path() + "sRec"},
                                                        {CDlgAppOption::kBrowseReceiveId, dir.Path() + "receivefile"},
                                                        {CDlgAppOption::kBrowseSoundId, dir.Path() + "toy.wav"}}));
    // Turning the sound off shows that a changed checkbox is saved as "0".
    dialog->SoundCheck()->setChecked(false);
    dialog->Button(IDOK)->click();
    EXPECT_EQ(dialog->result(), IDOK);
    // The trailing slash makes the check about a directory: OK made both folders.
    EXPECT_TRUE(qv::test::FileExists(record + "/"));
    EXPECT_TRUE(qv::test::FileExists(receive + "/"));
    const Section values = Appinfo();
    EXPECT_EQ(values.at("recordpath"), record);
    EXPECT_EQ(values.at("rfilepath"), receive);
    EXPECT_EQ(values.at("soundfilepath"), sound);
    EXPECT_EQ(values.at("showsound"), "0");
    EXPECT_EQ(values.count("showpopdlg"), 0u);  // unchanged
    EXPECT_EQ(settings.recordPath, record);
    EXPECT_EQ(settings.receivePath, receive);
    EXPECT_EQ(settings.soundFile, sound);
    EXPECT_EQ(settings.showSound, 0);
    // The next start reads what was saved.
    CClientSettings next;
    next.Load(dir.ProgramIni(), dir.Path(), dir.ProgramIni());
    EXPECT_EQ(next.recordPath, record);
    EXPECT_EQ(next.receivePath, receive);
    EXPECT_EQ(next.soundFile, sound);
    EXPECT_EQ(next.showSound, 0);
    EXPECT_EQ(next.showPopDlg, 1);

    // A chooser that gives nothing back leaves the box alone.
    choices.clear();
    auto again = Open();
    again->Button(CDlgAppOption::kBrowseRecordId)->click();
    EXPECT_EQ(again->Box(CDlgAppOption::kRecordPathId)->text().toStdString(), record);
}

TEST_F(AppOption, AFolderThatCannotBeMadeStopsTheSavingThere)
{
    const std::string record = dir.Path() + "rec2";
    // Only one level is made: a folder under a missing one fails.
    const std::string receive = dir.Path() + "missing/incoming";
    // Both folders are chosen and the popup and interval are changed, so the test can show which
    // of these reach the ini before the failure.
    choices = {{CDlgAppOption::kBrowseRecordId, record}, {CDlgAppOption::kBrowseReceiveId, receive}};
    auto dialog = Open();
    dialog->Button(CDlgAppOption::kBrowseRecordId)->click();
    dialog->Button(CDlgAppOption::kBrowseReceiveId)->click();
    // These later changes must not be written, because saving stops at the receive folder.
    dialog->PopupCheck()->setChecked(false);
    dialog->Box(CDlgAppOption::kIntervalId)->setText(QStringLiteral("30"));
    dialog->Button(IDOK)->click();
    EXPECT_TRUE(StaysOpen(*dialog));
    EXPECT_EQ(messages.texts,
              std::vector<std::string>{LoadLangString("IDS_QUVELAN") + "|" + LoadLangString("IDS_MES46")});
    const Section values = Appinfo();
    EXPECT_EQ(values.at("recordpath"), record);  // saved before the failing step
    EXPECT_EQ(settings.recordPath, record);
    // The receive path, popup flag and interval all come after the failing step, so none of them
    // was written or applied.
    for (const char* key : {"rfilepath", "showpopdlg", "cycleinterval"})
        EXPECT_EQ(values.count(key), 0u) << key;
    EXPECT_EQ(settings.receivePath, dir.Path() + "receivefile");
    EXPECT_EQ(settings.showPopDlg, 1);
    EXPECT_TRUE(intervals.empty());
    // The parent of the failing folder was not created either.
    EXPECT_FALSE(qv::test::FileExists(dir.Path() + "missing"));
}

TEST_F(AppOption, CancelAndTheCloseButtonChangeNothing)
{
    // The chosen folder does not exist yet, so its absence after closing shows that nothing was
    // created.
    choices = {{CDlgAppOption::kBrowseRecordId, dir.Path() + "elsewhere"}};
    // Cancel and the close button must behave the same; both end with the IDCANCEL result.
    for (int button : {IDCANCEL, CDlgAppOption::kCloseId}) {
        SCOPED_TRACE(button);
        const Section before = Appinfo();
        const CClientSettings old = settings;
        auto dialog = Open();
        dialog->Button(CDlgAppOption::kBrowseRecordId)->click();
        // The interval, folder and sound changes are all made before the dialog is closed, so the
        // checks show that none of them survives.
        dialog->Box(CDlgAppOption::kIntervalId)->setText(QStringLiteral("100"));
        dialog->SoundCheck()->setChecked(false);
        dialog->Button(button)->click();
        EXPECT_EQ(dialog->result(), IDCANCEL);
        EXPECT_EQ(Appinfo(), before);
        EXPECT_EQ(settings.recordPath, old.recordPath);
        EXPECT_EQ(settings.cycleInterval, old.cycleInterval);
        EXPECT_EQ(settings.showSound, old.showSound);
        EXPECT_TRUE(intervals.empty());
        // The chosen folder is made only on OK.
        EXPECT_FALSE(qv::test::FileExists(dir.Path() + "elsewhere"));
    }
}
