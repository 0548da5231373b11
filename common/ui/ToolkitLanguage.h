#pragma once
// The toolkit's own words in the interface's language: the buttons and labels of the file
// and font dialogs (Look in, File name, Cancel ...) come from Qt's translation of the
// language, which the system's Qt translations folder holds once qt6-translations-l10n is
// installed. The titles and filters the program passes to those dialogs are its own and
// stay; the dates the file dialog lists follow the desktop's locale.

#include <string>

// Installs the toolkit's translation for the language name of the language files
// ("English", "Simplified Chinese", "Traditional Chinese") in place of the one installed
// before. False when the language needs a translation and none is installed: the dialogs
// then speak English.
bool FollowInterfaceLanguage(const std::string& language);
