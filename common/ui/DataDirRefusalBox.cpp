/*
 * Builds the critical message box shown when the data folder check fails, and runs that check at
 * program start. StartChecked prints the refusal to standard error and, if a display can be used,
 * starts a short-lived QApplication, loads the language file for the desktop's language and shows
 * the box modally; after any refusal it returns false.
 */
#include "common/ui/DataDirRefusalBox.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/LangText.h"
#include "common/ui/ToolkitLanguage.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"

DataDirRefusalBox::DataDirRefusalBox(const qv::DirRefusal& refusal, QWidget* parent) : QMessageBox(parent)
{
    setIcon(QMessageBox::Critical);
    setWindowTitle(QString::fromStdString(LoadLangString("IDS_DATADIR_TITLE")));
    setText(QString::fromStdString(Message(refusal)));
    setStandardButtons(QMessageBox::Ok);
    // The folder and the command are there to be copied into a terminal.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

std::string DataDirRefusalBox::Message(const qv::DirRefusal& refusal)
{
    using Reason = qv::DirRefusal::Reason;
    const std::string& folder = refusal.folder;
    switch (refusal.reason) {
    case Reason::kOthersMayWrite: return FormatLang(LoadLangString("IDS_DATADIR_OTHERS"), {folder, folder});
    case Reason::kGroupMayWrite:
        return FormatLang(LoadLangString("IDS_DATADIR_GROUP"), {refusal.group, folder, folder});
    case Reason::kOtherOwner:
        return FormatLang(LoadLangString("IDS_DATADIR_OWNER"), {folder, std::to_string(refusal.owner)});
    case Reason::kNotAFolder:
        // The last character of folder is dropped for this message, so "/x/data/" would be shown
        // as "/x/data".
        return FormatLang(LoadLangString("IDS_DATADIR_FILE"), {folder.substr(0, folder.size() - 1)});
    // These reasons, like any not listed, use the generic text with the refusal's own wording.
    case Reason::kNone:
    case Reason::kOther: break;
    }
    return FormatLang(LoadLangString("IDS_DATADIR_OTHER"), {refusal.Text()});
}

bool DataDirRefusalBox::StartChecked(char* program)
{
    qv::DirRefusal refusal;
    if (qv::CheckDataDir(refusal))
        return true;
    std::fprintf(stderr, "quvelan: %s\n", qv::DataDirRefusalLine(refusal).c_str());
    // Without a display there is nobody to show a window to, and the toolkit could not start.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // When QT_QPA_PLATFORM is set and not empty, only "offscreen" means no display; otherwise no
    // display means neither DISPLAY nor WAYLAND_DISPLAY is set.
    if (platform != nullptr && *platform != '\0'
            ? std::strcmp(platform, "offscreen") == 0
            : std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        return false;
    int argc = 1;
    // QApplication keeps argc and argv for its whole life, so both are locals that outlive it, and
    // argv ends with a null entry.
    char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    const std::string language = DesktopLanguage();
    // The language file is chosen before the box is built, since its constructor loads its
    // strings.
    g_strLangFile = FindLanguageFile(qv::GetExeDir(), language);
    FollowInterfaceLanguage(language);
    DataDirRefusalBox box(refusal);
    box.exec();
    return false;
}
