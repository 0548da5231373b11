/*
 * Stores each control's numeric id as a dynamic property and finds direct children by it. It fills
 * a dialog's caption and control texts from the String section of the current language file, keyed
 * by dialog id and control id. It also lists the fixed menu languages and scans a folder for .ini
 * language files named in their Language section.
 */
#include "common/ui/LocalizeDialog.h"

#include <QVariant>
#include <QWidget>
#include <dirent.h>

#include "common/LangText.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

void SetCtrlId(QWidget* control, int id)
{
    if (control)
        control->setProperty(kCtrlIdProperty, id);
}

int GetCtrlId(const QWidget* control)
{
    if (!control)
        return 0;
    const QVariant v = control->property(kCtrlIdProperty);
    // A widget never given an id, or given one that is not a number, reads as 0.
    return v.isValid() ? v.toInt() : 0;
}

QWidget* GetDlgItem(QWidget* dialog, int id)
{
    if (!dialog)
        return nullptr;
    for (QObject* child : dialog->children()) {
        if (child->isWidgetType() && GetCtrlId(static_cast<QWidget*>(child)) == id)
            return static_cast<QWidget*>(child);
    }
    return nullptr;
}

namespace {

std::string ReadDialogText(const std::string& key)
{
    // With no language file loaded every key reads as empty, so LocalizeDialog leaves all texts as
    // they are.
    if (g_strLangFile.empty())
        return std::string();
    return qv::IniFile::GetString("String", key, "", g_strLangFile, 999);
}

void ApplyText(QWidget* w, const QString& text)
{
    if (w->metaObject()->indexOfProperty("text") >= 0)
        w->setProperty("text", text);
    else if (w->metaObject()->indexOfProperty("title") >= 0)
        w->setProperty("title", text);
    else if (w->metaObject()->indexOfProperty("currentText") >= 0)
        w->setProperty("currentText", text);  // a combo box's edit field
    else
        w->setWindowTitle(text);
}

}  // namespace

void LocalizeDialog(QWidget* dialog, int dialogId)
{
    if (!dialog)
        return;
    // Example: dialog 159 reads IDD159_Title for the caption and IDD159_1047 for the control with
    // id 1047.
    const std::string prefix = "IDD" + std::to_string(dialogId) + "_";
    const std::string title = ReadDialogText(prefix + "Title");
    if (!title.empty())
        dialog->setWindowTitle(QString::fromStdString(title));
    // Direct children only, in creation order (the window list of the dialog).
    const QObjectList children = dialog->children();
    for (QObject* child : children) {
        if (!child->isWidgetType())
            continue;
        QWidget* w = static_cast<QWidget*>(child);
        // Child widgets that are windows of their own, such as a dialog opened with this one as
        // parent, keep their texts.
        if (w->isWindow())
            continue;
        const QVariant id = w->property(kCtrlIdProperty);
        if (!id.isValid())
            continue;
        const std::string text = ReadDialogText(prefix + std::to_string(id.toInt()));
        if (!text.empty())
            ApplyText(w, QString::fromStdString(text));
    }
}

std::vector<std::string> GetOfferedLanguages()
{
    return {"English", "Simplified Chinese", "Traditional Chinese"};
}

std::vector<std::pair<std::string, std::string>> EnumLanguageFiles(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        const std::string file = e->d_name;
        // A name shorter than five characters cannot hold anything before ".ini"; the suffix test
        // is case-sensitive.
        if (file == "." || file == ".." || file.size() < 5)
            continue;
        if (file.compare(file.size() - 4, 4, ".ini") != 0)
            continue;
        // The path is a plain concatenation, so folder must end in a separator.
        const std::string path = folder + file;
        if (qv::IsDirectory(path))
            continue;
        const std::string name = qv::IniFile::GetString("Language", "Language", "", path, 999);
        if (!name.empty())
            out.emplace_back(name, path);
    }
    closedir(dir);
    return out;
}
