#pragma once
// A private virtual printer and work folder per test, and an agent bound to that printer.

#include <string>
#include <vector>

#include "docconv/Docrender.h"
#include "printprefs/tests/PrinterFixture.h"

class DocrenderFixture : public PrinterFolders {
protected:
    static constexpr const char* kPrinter = "Oblimar Printer";
    void SetUp() override;
    void TearDown() override;
    // Writes bytes under the work folder and returns the path.
    std::string Put(const std::string& name, const std::string& bytes) const;
    // The names in the work folder, sorted.
    std::vector<std::string> Files() const;
    // Whether a process still runs (not a zombie) whose command line names text.
    static bool ProcessRunsWith(const std::string& text);

    std::string m_work;
    CDocrender m_agent;
};
