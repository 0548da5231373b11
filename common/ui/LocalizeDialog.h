#pragma once
// Dialog texts from the language file: the caption from "IDD<dialog>_Title" and each
// direct child control's text from "IDD<dialog>_<control id>". Control ids are kept on
// the widgets as a property (SetCtrlId), as the dialog templates gave them.

#include <string>
#include <utility>
#include <vector>

class QWidget;

// The control id property's name.
constexpr const char* kCtrlIdProperty = "qvCtrlId";

void SetCtrlId(QWidget* control, int id);
int GetCtrlId(const QWidget* control);  // 0 when none
// The first direct child with that id, or null.
QWidget* GetDlgItem(QWidget* dialog, int id);

// A non-empty value replaces the text ("text" property, else "title", else a combo
// box's current text); a missing or
// empty key keeps the text. Children of children are left alone. No "\n" replacement.
void LocalizeDialog(QWidget* dialog, int dialogId);

// The languages the language menus offer, in menu order.
std::vector<std::string> GetOfferedLanguages();
// (name, path) of every language file in folder (ending in '/'), in directory order;
// files without a [Language] Language= name are skipped.
std::vector<std::pair<std::string, std::string>> EnumLanguageFiles(const std::string& folder);
