// The file dialog the client opens, as a person sees it offscreen (Qt's own dialog): its
// buttons and labels speak the interface's language from the start and after the language
// is switched in the menu, while its title and filters stay the program's own. The
// pictures go to QUVELAN_SHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "client/app/QuvelanApp.h"
#include "client/panels/DocTreeCtrl.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/TextFit.h"

using namespace maintest;

namespace {

// What the open file dialog shows.
struct ShownDialog {
    QString title;
    QStringList words;  // its labels' and buttons' texts, without the '&' marks
    QStringList filters;
};

// Opens the upload's file dialog as the program does and reads it while it is open; the
// picture is saved under the name, then the dialog is cancelled.
ShownDialog OpenUploadDialog(const QString& shotName)
{
    ShownDialog shown;
    bool read = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || read)
            return;
        read = true;
        dialog->resize(640, 400);
        QCoreApplication::processEvents();
        shown.title = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                shown.words << label->text().remove(QLatin1Char('&'));
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisible() && !button->text().isEmpty())
                shown.words << button->text().remove(QLatin1Char('&'));
        if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < types->count(); ++i)
                shown.filters << types->itemText(i);
        logintest::SaveShot(dialog, shotName);
        dialog->reject();
    });
    poll.start(20);
    EXPECT_EQ(CDocTreeCtrl::ChooseDocument(nullptr), "");
    EXPECT_TRUE(read) << "no file dialog was shown";
    return shown;
}

void ExpectSpeaks(const ShownDialog& shown, bool chinese)
{
    // The toolkit's words ...
    const QStringList english{QStringLiteral("Look in:"), QStringLiteral("File name:"),
                              QStringLiteral("Files of type:"), QStringLiteral("Open"), QStringLiteral("Cancel")};
    const QStringList translated{QStringLiteral("查找范围："), QStringLiteral("文件名称(N)："),
                                 QStringLiteral("文件类型："), QStringLiteral("打开(O)"), QStringLiteral("取消")};
    for (const QString& word : chinese ? translated : english)
        EXPECT_TRUE(shown.words.contains(word)) << word.toStdString() << " in " << shown.words.join('|').toStdString();
    for (const QString& word : chinese ? english : translated)
        EXPECT_FALSE(shown.words.contains(word)) << word.toStdString();
    // ... and the program's own title and filters, as they stand in both.
    EXPECT_EQ(shown.title, QStringLiteral("Open File..."));
    EXPECT_EQ(shown.filters, CDocTreeCtrl::DocumentFilter().split(QStringLiteral(";;")));
}

class FileDialogLanguage : public ::testing::TestWithParam<textfit::Language> {};

}  // namespace

TEST_P(FileDialogLanguage, ToolkitWordsFollowTheInterfaceLanguageAndItsSwitch)
{
    const bool chinese = GetParam().shot == std::string("zh");
    ClientDir dir(GetParam().name);
    logintest::MessageCapture messages;
    CQuvelanApp app;
    // Start-up: the language the configuration names.
    app.SelectLanguage(std::string());
    ExpectSpeaks(OpenUploadDialog(QStringLiteral("file_dialog_%1").arg(GetParam().shot)), chinese);

    // The menu's switch to the other language and back.
    OfflineFrame frame;
    frame.SwitchLanguage(chinese ? "English" : "Simplified Chinese");
    ExpectSpeaks(OpenUploadDialog(QStringLiteral("file_dialog_switched_from_%1").arg(GetParam().shot)), !chinese);
    frame.SwitchLanguage(GetParam().name);
    ExpectSpeaks(OpenUploadDialog(QStringLiteral("file_dialog_switched_back_%1").arg(GetParam().shot)), chinese);
    frame.SwitchLanguage("English");
}

INSTANTIATE_TEST_SUITE_P(Languages, FileDialogLanguage, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });
