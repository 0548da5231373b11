#pragma once
// The current skin: its bitmap folder, its number and the six colours of the skin table
// (Skins/Skin.ini). UI thread only.

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <string>

#include "platform/WinTypes.h"

class CSkinLibrary;

struct ST_SKIN_INFO {
    CSkinLibrary* hSkinLib = nullptr;  // null while no skin is loaded
    int nSkinIndex = 0;
    COLORREF crList = 0;      // list and tree backgrounds
    COLORREF crListBk = 0;    // panel around a list
    COLORREF crAudio = 0;     // audio panel
    COLORREF crLine = 0;      // frame and separator lines
    COLORREF crBack = 0;      // dialog bodies and panels
    COLORREF crPlayBack = 0;  // media playback area
};

extern ST_SKIN_INFO g_SkinInfo;
// "Skins/<Name>" of the current skin; empty until first computed.
extern std::string g_strSkinDll;

// Reads the skin index from g_strConfigIni ([Skins] Skin=, default 0), reloads the skin
// folder and reads that skin's six colours.
void LoadSkin();
void GetSkinDllPath();
// Loads the skin folder named by g_strSkinDll unless one is loaded; stays null on failure.
void LoadSkinLibrary();
// Forgets the loaded skin (program exit, or before a reload).
void FreeSkinLibrary();
// The number of skins the configuration offers ([SkinsConfig] Count=, default 1).
int GetSkinCount();

// Id 0 gives a null image without touching the skin; only the low 16 bits of id count.
QImage LoadSkinBitmap(int id);
QCursor LoadSkinCursor(int id);
QIcon LoadSkinIcon(int id);

void LoadSkinListColor();
void LoadSkinListBkColor();
void LoadSkinAudioColor();
void LoadSkinBackColor();
void LoadSkinLineColor();
void LoadSkinPlayBackColor();
// R | G << 8 | B << 16 of section "<prefix>_<index>" of the skin table, low 8 bits each.
COLORREF ReadSkinColor(const char* sectionPrefix, int index);
