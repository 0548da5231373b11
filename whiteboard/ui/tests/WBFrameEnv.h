/*
 * Holds the setup the frame tests share. The fixtures declare ProgramDir before their frame, so
 * the application, UI font, skin and language file exist before any widget is built; its
 * destructor resets the skin and language globals it set. RecordLog is handed to a frame as its
 * data sender and collects what it sends. Rect, Stroke and Text build board objects, and RecordOf
 * serialises one into record bytes.
 */
#pragma once
// What the frame tests share: a program folder that sees the built skins and language
// files in the chosen language, a record log standing in for the session, a board made of
// a rectangle, a free-hand stroke and a Chinese text, and shots when QUVELAN_SHOT_DIR is set.

#include <QDir>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"
#include "platform/IniFile.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/IWBDataSender.h"
#include "whiteboard/PencilObj.h"
#include "whiteboard/RectObj.h"
#include "whiteboard/TextObj.h"
#include "whiteboard/ui/WBModule.h"
#include "whiteboard/ui/tests/WBTestApp.h"

namespace wbtest {

class ProgramDir {
public:
    explicit ProgramDir(const std::string& language = "Simplified Chinese")
    {
        WBTestApp();
        CreateUIFont();
        const char* run = std::getenv("QV_RUN_DIR");
        std::error_code ec;
        // Links the built Skins and Language folders from QV_RUN_DIR, or the working directory,
        // into the temporary folder; an error is held in ec and not thrown.
        std::filesystem::create_directory_symlink(std::string(run ? run : ".") + "/Skins", m_dir / "Skins", ec);
        std::filesystem::create_directory_symlink(std::string(run ? run : ".") + "/Language", m_dir / "Language", ec);
        InitSkinPathsAt(m_dir.Path());
        // Skin index 0 is written to the config before LoadSkin reads it.
        qv::IniFile::WriteInt("Skins", "Skin", 0, g_strConfigIni);
        g_strLangFile.clear();
        SelectLanguageFile(language);
        LoadSkin();
        // The board background is read from the skin, so this must follow LoadSkin.
        g_crWBBack = g_SkinInfo.crList;
    }
    // Clears the skin and language globals so the next test starts without them.
    ~ProgramDir()
    {
        FreeSkinLibrary();
        g_SkinInfo = ST_SKIN_INFO();
        g_strSkinDll.clear();
        g_strLangFile.clear();
    }
    const std::string& Path() const { return m_dir.Path(); }

private:
    qv::test::TempDir m_dir;
};

// Every record block the frame sends, in order.
class RecordLog : public IWBDataSender {
public:
    // Copies n bytes as one block and always reports success.
    int SendWBData(const void* records, WORD n) override
    {
        const auto* p = static_cast<const BYTE*>(records);
        blocks.emplace_back(p, p + n);
        return 1;
    }
    // Gives each block's first byte, or 0 for an empty block; blocks {5, 9} and {} give {5, 0}.
    std::vector<BYTE> TypesSent() const
    {
        std::vector<BYTE> types;
        for (const auto& b : blocks)
            types.push_back(b.empty() ? 0 : b[0]);
        return types;
    }
    std::vector<std::vector<BYTE>> blocks;
};

inline std::unique_ptr<CDrawObj> Rect(LONG id, WBRect box)
{
    auto obj = std::make_unique<CRectObj>(id);
    obj->SetBox(box);
    // COLORREF stores blue in the high byte, so 0x0000FF is red.
    const COLORREF red = 0x0000FF;
    obj->SetColor(&red);
    return obj;
}

// Needs at least one point: the first presses, each later point moves, and the last also releases;
// {a} gives down a, up a.
inline std::unique_ptr<CDrawObj> Stroke(LONG id, std::initializer_list<WBPoint> points)
{
    auto obj = std::make_unique<CPencilObj>(id);
    auto it = points.begin();
    obj->CreateLButtonDown(*it);
    for (++it; it != points.end(); ++it)
        obj->CreateMouseMove(*it);
    obj->CreateLButtonUp(*(points.end() - 1));
    return obj;
}

inline std::unique_ptr<CDrawObj> Text(LONG id, WBRect box, const std::string& utf8)
{
    auto obj = std::make_unique<CTextObj>(id);
    obj->SetBox(box);
    obj->SetText(utf8);
    return obj;
}

inline std::vector<BYTE> RecordOf(const CDrawObj& obj)
{
    std::vector<BYTE> out;
    obj.StoreRecord(out);
    return out;
}

inline void SaveShot(QWidget* widget, const QString& name)
{
    // With the variable unset or empty nothing is saved.
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (!dir || !*dir)
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    widget->grab().toImage().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace wbtest
