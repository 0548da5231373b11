/*
 * Shared set-up for the room-switch tests. It finds the build's run folder, builds a program
 * folder in a temporary directory holding the built language files and a chosen language, and
 * saves widget pictures when QUVELAN_SHOT_DIR is set. Tests create a ProgramDir before building a
 * window, so the window reads its texts from that folder.
 */
#include "tools/confswitch/tests/RoomhopTestEnv.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <filesystem>

#include "common/LangText.h"
#include "common/ui/UiFont.h"
#include "platform/IniFile.h"

namespace roomhoptest {

std::string RunDir()
{
    const char* run = std::getenv("QV_RUN_DIR");
    // An unset or empty QV_RUN_DIR falls back to the current folder.
    return std::string(run && *run ? run : ".") + "/";
}

ProgramDir::ProgramDir(const std::string& language)
{
    // One QApplication is made on first use and kept for the whole process. Its argc and argv are
    // static because QApplication holds on to them.
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "confswitch_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    CreateUIFont();
    std::filesystem::create_directory(Path() + "Language");
    for (const char* file : {"Chinese.ini", "English.ini"})
        std::filesystem::copy_file(RunDir() + "Language/" + file, Path() + "Language/" + file);
    InitSkinPathsAt(Path());
    qv::IniFile::WriteString("Language", "Language", language.c_str(), g_strConfigIni);
    // The language file name is cleared here and in the destructor, so no test inherits another
    // test's language.
    g_strLangFile.clear();
    SelectLanguageFile(language);
}

ProgramDir::~ProgramDir()
{
    g_strLangFile.clear();
}

void SaveShot(QWidget* widget, const QString& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (!dir || !*dir)
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    widget->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

}  // namespace roomhoptest
