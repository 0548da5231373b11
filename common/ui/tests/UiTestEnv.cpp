/*
 * Sets up the environment the UI tests share. EnsureApp makes one QApplication and the UI font the
 * first time it is called. ProgramDir links the built Skins and Language folders into a temporary
 * program folder, writes the language and skin choice into the configuration, and loads the skin;
 * its destructor resets the skin and language globals. HandSkinTest does the same with a hand-made
 * skin folder, Skins/Hand. The mouse helpers send synthetic events straight to a widget, and
 * SaveShot writes PNGs only when QUVELAN_SHOT_DIR is set.
 */
#include "common/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace uitest {

void EnsureApp()
{
    // The application lives until the process ends; later calls find it already made and do
    // nothing.
    static QApplication* app = nullptr;
    if (!app) {
        // argc and argv are static because QApplication keeps referring to them for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "common_ui_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        // The UI font is made only once the application exists.
        CreateUIFont();
    }
}

namespace {
std::string RunDir()
{
    const char* dir = std::getenv("QV_RUN_DIR");
    // A non-empty QV_RUN_DIR wins; an unset or empty one falls back to the build-time
    // QV_TEST_RUN_DIR.
    return dir && *dir ? std::string(dir) : std::string(QV_TEST_RUN_DIR);
}
}  // namespace

ProgramDir::ProgramDir(int skinIndex, const std::string& language)
{
    EnsureApp();
    // Link errors are ignored on purpose. If a link cannot be made, that shows up later as missing
    // skins or language files.
    std::error_code ec;
    std::filesystem::create_directory_symlink(RunDir() + "/Skins", m_dir / "Skins", ec);
    std::filesystem::create_directory_symlink(RunDir() + "/Language", m_dir / "Language", ec);
    // The skin paths are pointed at the temporary folder before the configuration is written or
    // any skin is loaded.
    InitSkinPathsAt(m_dir.Path());
    qv::IniFile::WriteString("Language", "Language", language.c_str(), g_strConfigIni);
    // Clearing the remembered language file makes SelectLanguageFile choose again rather than keep
    // what a previous test picked.
    g_strLangFile.clear();
    SelectLanguageFile(language);
    UseSkin(skinIndex);
}

ProgramDir::~ProgramDir()
{
    // The library is freed and the globals reset so that the next test starts with no skin loaded
    // and default colours.
    FreeSkinLibrary();
    g_SkinInfo = ST_SKIN_INFO();
    g_strSkinDll.clear();
    g_strLangFile.clear();
}

void ProgramDir::UseSkin(int index)
{
    // LoadSkin reads the index back from the [Skins] section. Without this write it would reload
    // the previous skin.
    qv::IniFile::WriteInt("Skins", "Skin", index, g_strConfigIni);
    LoadSkin();
}

void HandSkinTest::SetUp()
{
    EnsureApp();
    InitSkinPathsAt(m_dir.Path());
    // Makes the folder for skin 0, which the default table below names "Hand".
    qv::MakeDirs(m_dir / "Skins/Hand");
    SkinTable("[ResDetail_0]\nName=Hand\n");
    // The library is freed and the folder name cleared so that a test can see that nothing loads
    // until it asks.
    FreeSkinLibrary();
    g_strSkinDll.clear();
}

void HandSkinTest::TearDown()
{
    FreeSkinLibrary();
    g_SkinInfo = ST_SKIN_INFO();
    g_strSkinDll.clear();
}

void HandSkinTest::SkinTable(const std::string& text)
{
    qv::test::WriteFile(m_dir / "Skins/Skin.ini", text);
}

void HandSkinTest::SolidBitmap(int id, int w, int h, const QColor& color)
{
    WriteSolidBitmap(SkinFile(std::to_string(id) + ".png"), w, h, color);
}

QImage Grab(QWidget* widget)
{
    // Converted to RGB32 so that pixel comparisons do not depend on the format or alpha of the
    // grabbed pixmap.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void WriteSolidBitmap(const std::string& path, int w, int h, const QColor& color)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    img.save(QString::fromStdString(path), "PNG");
}

void SendMouse(QWidget* widget, int type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local(pos);
    const QPointF global(widget->mapToGlobal(pos));
    // The local point is passed as both the local and the scene position. The global point comes
    // from mapToGlobal, so it follows the widget's place on screen.
    QMouseEvent event(static_cast<QEvent::Type>(type), local, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void Press(QWidget* widget, QPoint pos)
{
    SendMouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

void Move(QWidget* widget, QPoint pos, bool leftDown)
{
    SendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, leftDown ? Qt::LeftButton : Qt::NoButton);
}

void Release(QWidget* widget, QPoint pos)
{
    SendMouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

void SaveShot(const QImage& image, const QString& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (!dir || !*dir)
        return;
    // Makes the shot folder if it does not exist yet; each name overwrites an earlier shot with
    // the same name.
    QDir().mkpath(QString::fromLocal8Bit(dir));
    image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

void SaveShot(QWidget* widget, const QString& name)
{
    SaveShot(Grab(widget), name);
}

const char* SkinName(int index)
{
    // Index 0 is Azure and any other index is Jade.
    return index == 0 ? "Azure" : "Jade";
}

}  // namespace uitest
