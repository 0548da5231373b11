#pragma once
// What the kit's tests share: one QApplication, a program folder in a temporary
// directory that sees the built skins and language files, and PNG shots of what the
// tests render when QUVELAN_SHOT_DIR is set.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <string>

#include "platform/tests/TempDir.h"

class QWidget;

namespace uitest {

void EnsureApp();

// A program folder: Skins/ and Language/ from the run folder, Vemoloni.ini written here.
class ProgramDir {
public:
    explicit ProgramDir(int skinIndex = 0, const std::string& language = "Simplified Chinese");
    ~ProgramDir();
    const std::string& Path() const { return m_dir.Path(); }
    // Rewrites the skin index and reloads the skin.
    void UseSkin(int index);

private:
    qv::test::TempDir m_dir;
};

// A program folder with a hand-made skin: skin 0 is the folder Skins/Hand/, which the
// test fills before it calls LoadSkin.
class HandSkinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void SkinTable(const std::string& text);
    void SolidBitmap(int id, int w, int h, const QColor& color);
    std::string SkinFile(const std::string& name) const { return m_dir / ("Skins/Hand/" + name); }

    qv::test::TempDir m_dir;
};

QImage Grab(QWidget* widget);
// A one-colour picture file (a skin bitmap of a hand-made skin).
void WriteSolidBitmap(const std::string& path, int w, int h, const QColor& color);
// Sends a mouse event to widget at pos (widget coordinates).
void SendMouse(QWidget* widget, int type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons);
void Press(QWidget* widget, QPoint pos);
void Move(QWidget* widget, QPoint pos, bool leftDown);
void Release(QWidget* widget, QPoint pos);
// Saves the widget's picture as <QUVELAN_SHOT_DIR>/<name>.png when that is set.
void SaveShot(QWidget* widget, const QString& name);
void SaveShot(const QImage& image, const QString& name);
// The names of the built skins, by index.
const char* SkinName(int index);

}  // namespace uitest
