// The window a program shows when it has no data folder of the user's own: in each
// interface language it names the folder and what to change.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "common/LangText.h"
#include "common/ui/DataDirRefusalBox.h"
#include "common/ui/tests/UiTestEnv.h"

namespace {

using Reason = qv::DirRefusal::Reason;

// Builds a refusal with a fixed group "staff", owner 1001 and a read-only detail, so each case
// below can check that the box quotes whichever of these its reason uses: the group case looks for
// "staff", the owner case for "1001" and the kOther case for "Read-only file system".
qv::DirRefusal Refusal(Reason reason, const std::string& folder)
{
    qv::DirRefusal refusal(reason, folder);
    refusal.group = "staff";
    refusal.owner = 1001;
    refusal.detail = "cannot be made: Read-only file system";
    return refusal;
}

// One row per refusal reason: shot is the screenshot's suffix, folder the path handed to the
// refusal, and says the extra texts that must appear beside the folder.
struct Case {
    const char* shot;
    Reason reason;
    const char* folder;
    // Besides the folder, the box says these (in either language).
    std::vector<std::string> says;
};

TEST(DataDirRefusalBox, NamesTheFolderAndWhatToChangeInEachLanguage)
{
    const Case cases[] = {
        {"others", Reason::kOthersMayWrite, "/home/ann/", {"chmod go-w /home/ann/"}},
        {"group", Reason::kGroupMayWrite, "/home/ann/.local/", {"staff", "chmod go-w /home/ann/.local/"}},
        {"owner", Reason::kOtherOwner, "/home/ann/.local/share/", {"1001", "XDG_DATA_HOME"}},
        {"file", Reason::kNotAFolder, "/home/ann/.local/share/quvelan/", {"/home/ann/.local/share/quvelan"}},
        {"other", Reason::kOther, "/home/ann/.local/share/", {"Read-only file system"}},
    };
    for (const char* language : {"English", "Simplified Chinese"}) {
        // ProgramDir sets the interface language that the boxes built in this iteration load their
        // texts in, so all five cases run once in English and once in Chinese.
        uitest::ProgramDir dir(0, language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.shot);
            DataDirRefusalBox box(Refusal(c.reason, c.folder));
            const std::string text = box.text().toStdString();
            // "Not found" in the text means a language string failed to load, so this checks that
            // every text the box uses exists in both languages.
            EXPECT_EQ(text.find("Not found"), std::string::npos) << text;
            const std::string folder(c.folder);
            // The folder is searched for without its last character, the trailing slash:
            // "/home/ann/" is looked for as "/home/ann", so the box may print the path with or
            // without the slash.
            EXPECT_NE(text.find(folder.substr(0, folder.size() - 1)), std::string::npos) << text;
            for (const std::string& part : c.says)
                EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
            EXPECT_EQ(box.windowTitle().toStdString(), LoadLangString("IDS_DATADIR_TITLE"));
            // The box offers exactly one button in every case.
            EXPECT_EQ(box.buttons().size(), 1);
            box.show();
            // The shot name joins the language code and case, e.g. "datadir-refusal-zh-owner" for
            // the owner case in Chinese.
            uitest::SaveShot(
                &box, QString("datadir-refusal-%1-%2").arg(language == std::string("English") ? "en" : "zh", c.shot));
        }
    }
}

}  // namespace
