// The library's start-up state: the page-file flags of the configuration ini, the frame
// background taken from the skin, and the skin pictures reloaded on a skin change.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include <cstdio>
#include "platform/Paths.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/ui/tests/WBTestApp.h"
#include "whiteboard/ui/QuvlDataCtr.h"
#include "whiteboard/ui/DlgConvertProgress.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBModule.h"

namespace {

void EnsureApp()
{
    WBTestApp();
}

class WBModuleTest : public ::testing::Test {
protected:
    // Each test gets its own temporary skin folder with a Hand subfolder, which matches the skin
    // named Hand in SkinTable; freeing the skin library and clearing g_strSkinDll here and in
    // TearDown keeps one test's LoadSkin from carrying into the next.
    void SetUp() override
    {
        EnsureApp();
        InitSkinPathsAt(m_dir.Path());
        qv::MakeDirs(m_dir / "Skins/Hand");
        FreeSkinLibrary();
        g_strSkinDll.clear();
    }
    void TearDown() override
    {
        FreeSkinLibrary();
        g_SkinInfo = ST_SKIN_INFO();
        g_strSkinDll.clear();
    }
    // Each call overwrites the ini, so every case in the flags test reads only its own text.
    void Config(const std::string& text) { qv::test::WriteFile(m_dir / "Vemoloni.ini", text); }
    // Skin 0 named Hand with the given list and list-background colours.
    void SkinTable(QRgb list, QRgb listBk)
    {
        auto section = [](const char* name, QRgb c) {
            // For example, section("ListCol", qRgb(10, 20, 30)) gives
            // "[ListCol_0]\nR=10\nG=20\nB=30\n".
            return std::string("[") + name + "_0]\nR=" + std::to_string(qRed(c)) + "\nG=" + std::to_string(qGreen(c)) +
                   "\nB=" + std::to_string(qBlue(c)) + "\n";
        };
        qv::test::WriteFile(m_dir / "Skins/Skin.ini",
                            "[ResDetail_0]\nName=Hand\n" + section("ListCol", list) + section("ListBKCol", listBk));
    }
    // A strip of 18-pixel images of the given colours, 16 high.
    void Strip(int id, std::initializer_list<QRgb> colours)
    {
        // Each colour gets its own 18-pixel-wide cell, so three colours make a 54x16 picture.
        QImage image(18 * static_cast<int>(colours.size()), 16, QImage::Format_RGB32);
        int x = 0;
        for (QRgb c : colours) {
            for (int y = 0; y < 16; ++y)
                for (int i = 0; i < 18; ++i)
                    image.setPixel(x + i, y, c);
            x += 18;
        }
        ASSERT_TRUE(image.save(QString::fromStdString(m_dir / ("Skins/Hand/" + std::to_string(id) + ".png"))));
    }
    void AllBitmaps(QRgb first)
    {
        // The three toolbar bitmaps each hold the given colour and then magenta, so Normal, Hot
        // and Disabled each expect two images. Bitmap 553 holds a third cell of (1, 2, 3), which
        // the test gives as the list-background colour.
        for (int id : {552, 550, 551})
            Strip(id, {first, qRgb(255, 0, 255)});
        Strip(553, {first, qRgb(1, 2, 3), qRgb(255, 0, 255)});
        for (int id : CWBSkinImages::kFullScreenIds)
            Strip(id, {first});
        for (int id : CWBSkinImages::kCloseIds)
            Strip(id, {first});
        for (int id : {116, 117, 118, 119})
            Strip(id, {first});  // the progress dialog's buttons
    }

    qv::test::TempDir m_dir;
};

TEST_F(WBModuleTest, FileControlFlagsComeFromTheConfigurationIni)
{
    struct Case {
        const char* ini;
        int open, save;
    } cases[] = {
        {"", 0, 0},
        {"[WBFileControl]\nOpenFile=1\nSaveFile=1\n", 1, 1},
        {"[WBFileControl]\nOpenFile=1\n", 1, 0},
        {"[wbfilecontrol]\nsavefile= 7x\n", 0, 7},
        {"[Other]\nOpenFile=1\nSaveFile=1\n", 0, 0},
    };
    // The cases show that a missing file, a missing key and another section each give 0. The
    // lowercase "savefile= 7x" gives 7, so names are matched regardless of case and the leading
    // digits are read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Config(c.ini);
        // Starting both flags at -1 shows that ReadWBFileControl wrote them, even where the
        // expected value is 0.
        g_nOpenFile = g_nSaveFile = -1;
        ReadWBFileControl();
        EXPECT_EQ(g_nOpenFile, c.open);
        EXPECT_EQ(g_nSaveFile, c.save);
    }
}

TEST_F(WBModuleTest, ReloadSkinTakesTheNewListColourAndPictures)
{
    Config("[Skins]\nSkin=0\n");
    SkinTable(qRgb(10, 20, 30), qRgb(1, 2, 3));
    AllBitmaps(qRgb(200, 0, 0));
    // The skin is loaded before Init so that the first ReloadSkin finds the table and pictures.
    LoadSkin();

    QWidget host;
    host.resize(100, 80);
    CQuvlDataCtr ctr;
    ASSERT_EQ(ctr.Init(&host), 1);
    ASSERT_EQ(ctr.ReloadSkin(), 1);
    CWBFrame* frame = ctr.Frame();
    // In a 60x40 frame, the point (30, 32) lies below the toolbar, where only the background
    // colour is drawn.
    frame->setGeometry(0, 0, 60, 40);  // below the 25-pixel toolbar lies the empty area

    EXPECT_EQ(g_crWBBack, RGB(10, 20, 30));
    // The alpha byte is masked off, so only the RGB values of the grabbed pixel are compared.
    EXPECT_EQ(frame->grab().toImage().pixel(30, 32) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
    const CWBSkinImages& skin = frame->SkinImages();
    ASSERT_EQ(skin.Normal().size(), 2u);
    ASSERT_EQ(skin.Hot().size(), 2u);
    ASSERT_EQ(skin.Disabled().size(), 2u);
    EXPECT_EQ(skin.Normal()[0].size(), QSize(18, 16));
    EXPECT_EQ(skin.Normal()[0].pixel(5, 5), qRgb(200, 0, 0));
    EXPECT_EQ(qAlpha(skin.Normal()[1].pixel(5, 5)), 0);  // magenta is the toolbar's mask
    // The palette is masked with the list-background colour, not magenta.
    ASSERT_EQ(skin.Palette().size(), 3u);
    // Palette cell 1 is (1, 2, 3), the list-background colour, so it turns transparent. Cell 2 is
    // magenta and stays opaque.
    EXPECT_EQ(qAlpha(skin.Palette()[1].pixel(5, 5)), 0);
    EXPECT_EQ(skin.Palette()[2].pixel(5, 5), qRgb(255, 0, 255));
    ASSERT_EQ(skin.FullScreenButton().size(), 7u);
    ASSERT_EQ(skin.CloseButton().size(), 4u);
    EXPECT_EQ(skin.CloseButton()[3].width(), 18);
    // The conversion progress dialog's buttons are drawn from the skin too.
    CDlgConvertProgress* progress = frame->ConvertProgress();
    ASSERT_NE(progress, nullptr);
    progress->show();
    QApplication::processEvents();
    // The point (3, 11) falls inside an 18x16 button picture, so the grabbed button pixel shows
    // the skin's first colour.
    const QPoint inButton(3, 11);
    EXPECT_EQ(progress->HideButton()->grab().toImage().pixel(inButton) & 0xFFFFFF, qRgb(200, 0, 0) & 0xFFFFFF);

    // A new skin table and new pictures: everything follows on the next reload.
    SkinTable(qRgb(200, 100, 50), qRgb(9, 9, 9));
    // The new pictures change colour and the list background changes to (9, 9, 9), so palette cell
    // 1 must come out opaque after the reload.
    AllBitmaps(qRgb(0, 150, 0));
    ASSERT_EQ(ctr.ReloadSkin(), 1);
    EXPECT_EQ(g_crWBBack, RGB(200, 100, 50));
    EXPECT_EQ(progress->HideButton()->grab().toImage().pixel(inButton) & 0xFFFFFF, qRgb(0, 150, 0) & 0xFFFFFF);
    EXPECT_EQ(progress->CancelButton()->grab().toImage().pixel(inButton) & 0xFFFFFF, qRgb(0, 150, 0) & 0xFFFFFF);
    progress->hide();
    EXPECT_EQ(frame->grab().toImage().pixel(30, 32) & 0xFFFFFF, qRgb(200, 100, 50) & 0xFFFFFF);
    EXPECT_EQ(frame->SkinImages().Normal()[0].pixel(5, 5), qRgb(0, 150, 0));
    EXPECT_EQ(frame->SkinImages().Palette()[1].pixel(5, 5), qRgb(1, 2, 3));  // no longer the mask
    EXPECT_EQ(frame->SkinImages().FullScreenButton()[6].pixel(1, 1), qRgb(0, 150, 0));
}

TEST_F(WBModuleTest, AMissingToolbarBitmapFailsTheImageLists)
{
    Config("[Skins]\nSkin=0\n");
    SkinTable(qRgb(10, 20, 30), qRgb(1, 2, 3));
    AllBitmaps(qRgb(200, 0, 0));
    // Removing one of the three toolbar bitmaps must make the whole reload fail, leaving even the
    // palette empty.
    std::remove((m_dir / "Skins/Hand/551.png").c_str());
    LoadSkin();
    // A fresh CWBSkinImages is used, so both the false result and the empty lists come from this
    // Reload alone.
    CWBSkinImages skin;
    EXPECT_FALSE(skin.Reload());
    EXPECT_TRUE(skin.Normal().empty());
    EXPECT_TRUE(skin.Palette().empty());
}

}  // namespace
