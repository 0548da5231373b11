/*
 * Starts at most one QApplication per process and offers whole-file write, read and existence
 * helpers that report failures only as empty or false results.
 */
#pragma once
// What the upgrade tests share: the application object the windows need, and small file
// helpers.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>

#include "common/ui/UiFont.h"

namespace upgradetest {

inline void EnsureQtApp()
{
    // Static because QApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "upgrade_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
    CreateUIFont();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A missing or unreadable file reads as an empty string.
    return text.str();
}

inline bool Exists(const std::string& path)
{
    std::error_code ec;
    // The error_code form makes an unreadable path count as absent instead of throwing.
    return std::filesystem::exists(path, ec);
}

}  // namespace upgradetest
