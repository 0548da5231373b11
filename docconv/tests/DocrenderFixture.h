#pragma once
// A private virtual printer and work folder per test, and an agent bound to that printer.

#include <string>
#include <vector>

#include "docconv/Docrender.h"
#include "docconv/tests/OutsideReads.h"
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
    // What converting a document of the work folder to "<name>.jpg" reached of a planted
    // file there: the pixels of a strong red on its pages, the file's opens the watch saw
    // since the last call, and what strace wrote into the work folder (trace.*, removed).
    struct Reached {
        int result = 0;
        int pages = 0;
        int red = 0;
        int opens = 0;   // as the watch saw them
        int opened = 0;  // as strace saw them succeed
        int tried = 0;   // as strace saw them tried
        int traced = 0;  // opens of any file strace saw
    };
    Reached ConvertWatched(const std::string& name, doccorpus::OpenWatch& watch, const std::string& planted);
    // Whether strace runs here, and bubblewrap too when the jail is wanted.
    static bool TracingRuns(bool jail);
    // A picture of the user's, all red.
    static bool PlantRedPicture(const std::string& path, int width, int height);
    // The office program jailed, or confined where no jail starts, with strace following
    // the jail or the confinement helper and all they start (trace.* in the work folder).
    void UseTracedOffice(bool jail);
    // Whether a process still runs (not a zombie) whose command line names text.
    static bool ProcessRunsWith(const std::string& text);

    std::string m_work;
    CDocrender m_agent;
    int m_opensSeen = 0;
};
