#include "whiteboard/ui/WBModule.h"

#include <mutex>

#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "platform/IniFile.h"

int g_nOpenFile = 0;
int g_nSaveFile = 0;
COLORREF g_crWBBack = 0;

void ReadWBFileControl()
{
    g_nOpenFile = qv::IniFile::GetInt("WBFileControl", "OpenFile", 0, g_strConfigIni);
    g_nSaveFile = qv::IniFile::GetInt("WBFileControl", "SaveFile", 0, g_strConfigIni);
}

void InitWBModule()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The host program may have set its folder already (tests keep theirs elsewhere).
        if (g_strConfigIni.empty())
            InitSkinPaths();
        LoadSkin();
        ReadWBFileControl();
        g_crWBBack = g_SkinInfo.crList;
    });
}
