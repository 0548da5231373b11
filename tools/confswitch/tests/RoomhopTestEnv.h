#pragma once
// What the room-switch tests share: a Qt application, a program folder holding the
// built language files, and pictures of the window when QUVELAN_SHOT_DIR is set.

#include <QString>
#include <QWidget>

#include <string>

#include "platform/tests/TempDir.h"

namespace roomhoptest {

// The run folder of the build (QV_RUN_DIR), ending in '/'.
std::string RunDir();

// A program folder speaking language ("English" or "Simplified Chinese").
class ProgramDir {
public:
    explicit ProgramDir(const std::string& language);
    ~ProgramDir();
    const std::string& Path() const { return m_dir.Path(); }

private:
    qv::test::TempDir m_dir;
};

void SaveShot(QWidget* widget, const QString& name);

}  // namespace roomhoptest
