#include "whiteboard/ui/WBModule.h"

#include <mutex>

#include "common/LangText.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/SkinInfo.h"
#include "platform/IniFile.h"
#include "whiteboard/PencilObj.h"

int g_nOpenFile = 0;
int g_nSaveFile = 0;
COLORREF g_crWBBack = 0;

void ReadWBFileControl()
{
    g_nOpenFile = qv::IniFile::GetInt("WBFileControl", "OpenFile", 0, g_strConfigIni);
    g_nSaveFile = qv::IniFile::GetInt("WBFileControl", "SaveFile", 0, g_strConfigIni);
}

void InstallStrokeNotice()
{
    CPencilObj::SetTooLongNotice([](const char* text, const char* caption) {
        // Without an owner and modeless: the stroke has ended already, and a nested loop
        // inside the canvas's mouse step would let arriving records change the page under it.
        auto* box = new CDlgMessageBox(QString::fromUtf8(caption), QString::fromUtf8(text), 0,
                                       CDlgMessageBox::ButtonsOk, nullptr);
        box->Create();
        box->SetModal(false);
    });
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
        InstallStrokeNotice();
        g_crWBBack = g_SkinInfo.crList;
    });
}
