#pragma once
// Why a program of the suite has no data folder, said where the user sees it: a program
// started from the desktop's menu has no terminal, so the refusal is a window in the user's
// language as well as a line on standard error.

#include <QMessageBox>
#include <string>

#include "platform/DirRefusal.h"

class DataDirRefusalBox : public QMessageBox {
    Q_OBJECT
public:
    // The window for refusal, in the current language file's words.
    explicit DataDirRefusalBox(const qv::DirRefusal& refusal, QWidget* parent = nullptr);

    // Its text: the folder, what is wrong and what to change.
    static std::string Message(const qv::DirRefusal& refusal);

    // A program's first step, before anything asks for the data folder: true when the process
    // has one; else says why on standard error and, when there is a display, in this window
    // in the desktop's language (the data folder that would name the chosen one is the one
    // refused), and the program ends with status 1. program is argv[0].
    static bool StartChecked(char* program);
};
