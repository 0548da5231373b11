/*
 * Holds the current skin in globals: the loaded folder in g_SkinInfo.hSkinLib, its index and six
 * colours from the skin ini. LoadSkin rereads the index, recomputes the folder path, drops the old
 * library and loads the new one, then rereads the colours. The image loaders load the library
 * lazily on their first request.
 */
#include "common/ui/SkinInfo.h"

#include "common/LangText.h"
#include "common/ui/SkinLibrary.h"
#include "platform/IniFile.h"

ST_SKIN_INFO g_SkinInfo;
std::string g_strSkinDll;

void GetSkinDllPath()
{
    const std::string section = "ResDetail_" + std::to_string(g_SkinInfo.nSkinIndex);
    const std::string name = qv::IniFile::GetString(section, "Name", "", g_strSkinIni, 999);
    // An empty or missing Name gives "Skins/", which CSkinLibrary::Load refuses without a trace
    // line.
    g_strSkinDll = "Skins/" + name;
}

void LoadSkinLibrary()
{
    if (g_SkinInfo.hSkinLib)
        return;
    // The path is read on demand only while unset; LoadSkin refreshes it before reloading.
    if (g_strSkinDll.empty())
        GetSkinDllPath();
    g_SkinInfo.hSkinLib = CSkinLibrary::Load(g_strAppDir, g_strSkinDll);
}

void FreeSkinLibrary()
{
    delete g_SkinInfo.hSkinLib;
    g_SkinInfo.hSkinLib = nullptr;
}

int GetSkinCount()
{
    return qv::IniFile::GetInt("SkinsConfig", "Count", 1, g_strConfigIni);
}

COLORREF ReadSkinColor(const char* sectionPrefix, int index)
{
    const std::string section = std::string(sectionPrefix) + "_" + std::to_string(index);
    // Masking keeps each channel in 0..255; R=300 in the file gives 44.
    const int r = qv::IniFile::GetInt(section, "R", 0, g_strSkinIni) & 0xFF;
    const int g = qv::IniFile::GetInt(section, "G", 0, g_strSkinIni) & 0xFF;
    const int b = qv::IniFile::GetInt(section, "B", 0, g_strSkinIni) & 0xFF;
    return RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
}

void LoadSkinListColor()
{
    g_SkinInfo.crList = ReadSkinColor("ListCol", g_SkinInfo.nSkinIndex);
}
void LoadSkinListBkColor()
{
    g_SkinInfo.crListBk = ReadSkinColor("ListBKCol", g_SkinInfo.nSkinIndex);
}
void LoadSkinAudioColor()
{
    g_SkinInfo.crAudio = ReadSkinColor("AudioCol", g_SkinInfo.nSkinIndex);
}
void LoadSkinBackColor()
{
    g_SkinInfo.crBack = ReadSkinColor("BackCol", g_SkinInfo.nSkinIndex);
}
void LoadSkinLineColor()
{
    g_SkinInfo.crLine = ReadSkinColor("LineCol", g_SkinInfo.nSkinIndex);
}
void LoadSkinPlayBackColor()
{
    g_SkinInfo.crPlayBack = ReadSkinColor("PlayBackCol", g_SkinInfo.nSkinIndex);
}

void LoadSkin()
{
    g_SkinInfo.nSkinIndex = qv::IniFile::GetInt("Skins", "Skin", 0, g_strConfigIni);
    GetSkinDllPath();
    // Needed before LoadSkinLibrary, which returns at once while a library is loaded.
    FreeSkinLibrary();  // images already handed out stay valid
    LoadSkinLibrary();
    LoadSkinListColor();
    LoadSkinListBkColor();
    LoadSkinAudioColor();
    LoadSkinBackColor();
    LoadSkinLineColor();
    LoadSkinPlayBackColor();
}

namespace {

// The skin that serves a request for id, loaded on first use; null for id 0 or no skin.
CSkinLibrary* SkinFor(int id)
{
    if (id == 0)
        return nullptr;
    LoadSkinLibrary();
    return g_SkinInfo.hSkinLib;
}

}  // namespace

QImage LoadSkinBitmap(int id)
{
    CSkinLibrary* skin = SkinFor(id);
    // Only the low 16 bits reach the library, so 65646 asks for bitmap 110.
    return skin ? skin->LoadBitmap(id & 0xFFFF) : QImage();
}

QCursor LoadSkinCursor(int id)
{
    CSkinLibrary* skin = SkinFor(id);
    return skin ? skin->LoadCursor(id & 0xFFFF) : QCursor();
}

QIcon LoadSkinIcon(int id)
{
    CSkinLibrary* skin = SkinFor(id);
    return skin ? skin->LoadIcon(id & 0xFFFF) : QIcon();
}
