// Skins: the skin table's colours, the skin folder and its bitmaps and cursors, and
// what bad skin data does.

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <string>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/BitmapDialog.h"
#include "common/ui/SkinDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinLibrary.h"
#include "common/ui/tests/UiTestEnv.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {

// ProgramDir(0) writes skin index 0 and loads it, so Azure is the active skin before any check.
// The checks read the colours as 0x00BBGGRR values, with red in the low byte.
TEST(Skin, BuiltSkinsLoadWithColoursAsColorref)
{
    uitest::ProgramDir dir(0);
    ASSERT_NE(g_SkinInfo.hSkinLib, nullptr);
    EXPECT_EQ(g_strSkinDll, "Skins/Azure");
    EXPECT_EQ(g_SkinInfo.nSkinIndex, 0);
    // 0x00BBGGRR: R 247, G 249, B 252.
    EXPECT_EQ(g_SkinInfo.crBack, 0x00FCF9F7u);
    EXPECT_EQ(g_SkinInfo.crLine, RGB(196, 207, 222));
    EXPECT_EQ(g_SkinInfo.crList, 0x00FFFFFFu);
    EXPECT_EQ(g_SkinInfo.crPlayBack, RGB(22, 27, 34));

    // Snapshot of all six Azure colours. After switching to Jade and back, every one of them must
    // come back unchanged, so a reload leaves nothing behind from the previous skin.
    const COLORREF azure[6] = {g_SkinInfo.crList, g_SkinInfo.crListBk, g_SkinInfo.crAudio,
                               g_SkinInfo.crBack, g_SkinInfo.crLine,   g_SkinInfo.crPlayBack};
    dir.UseSkin(1);
    EXPECT_EQ(g_strSkinDll, "Skins/Jade");
    EXPECT_NE(g_SkinInfo.crBack, azure[3]);
    dir.UseSkin(0);
    const COLORREF again[6] = {g_SkinInfo.crList, g_SkinInfo.crListBk, g_SkinInfo.crAudio,
                               g_SkinInfo.crBack, g_SkinInfo.crLine,   g_SkinInfo.crPlayBack};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(again[i], azure[i]) << i;
    EXPECT_EQ(g_strSkinDll, "Skins/Azure");
}

TEST(Skin, EveryBitmapTheKitUsesExistsInBothSkins)
{
    uitest::ProgramDir dir(0);
    // Each bitmap id the kit asks for. The loop below checks them in skin 0 and skin 1 alike.
    const int ids[] = {110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
                       121, 122, 123, 133, 134, 135, 136, 308, 309, 310, 311};
    for (int skin = 0; skin < 2; ++skin) {
        dir.UseSkin(skin);
        for (int id : ids)
            EXPECT_FALSE(LoadSkinBitmap(id).isNull()) << "skin " << skin << " id " << id;
        // Only the low 16 bits of the id count.
        EXPECT_FALSE(LoadSkinBitmap(0x10000 + 110).isNull());
    }
    const QImage title = LoadSkinBitmap(110);
    EXPECT_EQ(title.size(), QSize(10, 32));
    EXPECT_EQ(LoadSkinBitmap(133).width() % 9, 0);
    // An id with no file in the skin folder yields a null image rather than a failure.
    EXPECT_TRUE(LoadSkinBitmap(999).isNull());
}

TEST(Skin, PictureDialogBackgrounds)
{
    uitest::ProgramDir dir(0);
    // The dialog takes the size of its background picture. The expected 344x245 is the size of
    // Login.png.
    CBitmapDialog login(107, nullptr);
    login.LoadBackground("Skins/Login.png");
    EXPECT_EQ(login.size(), QSize(344, 245));
    // Writes a PNG only when QUVELAN_SHOT_DIR is set; otherwise it does nothing.
    uitest::SaveShot(&login, QStringLiteral("login_background"));
    CBitmapDialog about(100, nullptr);
    about.LoadBackground("Skins/About.png");
    EXPECT_TRUE(about.HasBackground());
}

TEST(Skin, DialogsRepaintWithTheNewSkinAfterReload)
{
    uitest::ProgramDir dir(0);
    CSkinDialog dlg(100, nullptr);
    dlg.resize(200, 120);
    dlg.Create();
    // Two sample points: y 16 falls in the title picture and y 60 in the body of the 200x120
    // dialog.
    const QColor azureTitle = uitest::Grab(&dlg).pixelColor(100, 16);
    const QColor azureBody = uitest::Grab(&dlg).pixelColor(100, 60);
    dir.UseSkin(1);
    // Until it reloads, the dialog keeps its old pictures (the body follows the colours).
    EXPECT_EQ(uitest::Grab(&dlg).pixelColor(100, 16), azureTitle);
    // Only ReloadSkin makes the dialog pick up Jade's title picture. Until then the title pixel
    // still matches Azure.
    dlg.ReloadSkin();
    const QImage jade = uitest::Grab(&dlg);
    EXPECT_NE(jade.pixelColor(100, 16), azureTitle);
    EXPECT_NE(jade.pixelColor(100, 60), azureBody);
}

TEST(Skin, CursorCarriesItsHotSpot)
{
    uitest::ProgramDir dir(0);
    // The hot spot comes with the cursor picture itself: 900 gives (2, 29) and 903 gives (15, 15).
    const QCursor pen = LoadSkinCursor(900);
    EXPECT_FALSE(pen.pixmap().isNull());
    EXPECT_EQ(pen.hotSpot(), QPoint(2, 29));
    EXPECT_EQ(LoadSkinCursor(903).hotSpot(), QPoint(15, 15));
    // Id 0 yields a cursor with an empty pixmap.
    EXPECT_TRUE(LoadSkinCursor(0).pixmap().isNull());
}

using CustomSkin = uitest::HandSkinTest;

TEST_F(CustomSkin, ComponentsKeepTheirLowEightBitsAndMissingOnesAreBlack)
{
    // Traced: R=300 keeps its low eight bits, 300 - 256 = 44, so crBack is RGB(44, 1, 2). LineCol
    // has only G=255, so R and B are 0, giving 0x0000FF00. With no ListCol section, crList is 0.
    SkinTable("[ResDetail_0]\nName=Hand\n[BackCol_0]\nR=300\nG=1\nB=2\n[LineCol_0]\nG=255\n");
    // No [Skins] section in the configuration: skin 0.
    LoadSkin();
    EXPECT_EQ(g_SkinInfo.nSkinIndex, 0);
    EXPECT_EQ(g_SkinInfo.crBack, RGB(44, 1, 2));
    EXPECT_EQ(g_SkinInfo.crLine, 0x0000FF00u);
    EXPECT_EQ(g_SkinInfo.crList, 0u);
    EXPECT_NE(g_SkinInfo.hSkinLib, nullptr);
}

TEST_F(CustomSkin, AnIndexWithoutSectionsGivesNoLibraryAndBlack)
{
    SkinTable("[ResDetail_0]\nName=Hand\n[BackCol_0]\nR=9\n");
    // Skin 7 has no ResDetail_7, so the skin name is empty. The folder becomes the bare "Skins/",
    // no library is loaded, and every colour is 0.
    qv::IniFile::WriteInt("Skins", "Skin", 7, g_strConfigIni);
    LoadSkin();
    EXPECT_EQ(g_strSkinDll, "Skins/");
    EXPECT_EQ(g_SkinInfo.hSkinLib, nullptr);
    EXPECT_EQ(g_SkinInfo.crBack, 0u);
    EXPECT_TRUE(LoadSkinBitmap(110).isNull());
}

TEST_F(CustomSkin, NamesLeavingTheSkinsFolderAreRefused)
{
    qv::MakeDirs(m_dir / "outside");
    // Each name would reach outside Skins/ or is not a single plain folder name; the empty name is
    // refused too.
    const char* names[] = {"..", ".", "../outside", "/tmp", "Hand/../../outside", "a\\b", ""};
    for (const char* name : names) {
        SkinTable(std::string("[ResDetail_0]\nName=") + name + "\n");
        LoadSkin();
        EXPECT_EQ(g_SkinInfo.hSkinLib, nullptr) << name;
        EXPECT_TRUE(LoadSkinBitmap(110).isNull()) << name;
    }
    EXPECT_TRUE(CSkinLibrary::IsSafeName("Azure"));
    // A name that only starts with dots is one ordinary component and is accepted.
    EXPECT_TRUE(CSkinLibrary::IsSafeName("..hidden"));
}

TEST_F(CustomSkin, IdZeroDoesNotLoadTheLibrary)
{
    // SetUp freed the library. Id 0 returns at once without loading it; the first real id, 110,
    // loads it.
    EXPECT_TRUE(LoadSkinBitmap(0).isNull());
    EXPECT_EQ(g_SkinInfo.hSkinLib, nullptr);
    // The first real request loads it.
    LoadSkinBitmap(110);
    EXPECT_NE(g_SkinInfo.hSkinLib, nullptr);
}

TEST_F(CustomSkin, CorruptPngIsRefusedWithATraceLine)
{
    // A PNG signature followed by bytes that are not a valid PNG.
    qv::test::WriteFile(SkinFile("110.png"), std::string("\x89PNG\r\n\x1a\n garbage", 17));
    std::string traced;
    // The sink collects every trace line, but only while output goes to the debugger (set next).
    g_TraceLog.SetDebugSink([&](const char* text, std::size_t n) { traced.append(text, n); });
    g_TraceLog.SetOutput(TRACE_OUTPUT_DEBUGGER);
    LoadSkin();
    EXPECT_TRUE(LoadSkinBitmap(110).isNull());
    // The sink is removed before the checks because its lambda refers to the local string traced.
    g_TraceLog.SetDebugSink(nullptr);
    EXPECT_NE(traced.find("Skin bitmap 110 refused"), std::string::npos) << traced;
}

TEST_F(CustomSkin, CursorHotSpotOutsideThePictureIsKeptOnIt)
{
    QImage img(16, 12, QImage::Format_ARGB32);
    img.fill(Qt::black);
    // Both hot spot values lie outside the 16x12 picture. x 5000 is clamped to the last column,
    // 15; y -7 is clamped to 0.
    img.setText(QStringLiteral("HotX"), QStringLiteral("5000"));
    img.setText(QStringLiteral("HotY"), QStringLiteral("-7"));
    ASSERT_TRUE(img.save(QString::fromStdString(SkinFile("901.png")), "PNG"));
    LoadSkin();
    EXPECT_EQ(LoadSkinCursor(901).hotSpot(), QPoint(15, 0));
}

TEST_F(CustomSkin, BmpFilesAreReadToo)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    // The same id can be a .bmp file; its pixels must come back as the same colour.
    ASSERT_TRUE(img.save(QString::fromStdString(SkinFile("308.bmp")), "BMP"));
    LoadSkin();
    const QImage back = LoadSkinBitmap(308);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixelColor(1, 1), QColor(10, 20, 30));
}

}  // namespace
