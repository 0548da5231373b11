/*
 * Gives each conversion test its own virtual printer, a work folder under the printer folders'
 * root, and an agent bound to that printer, plus helpers that plant files, list them, convert
 * while watching opens, wrap the office program in strace, and look for running processes. SetUp
 * must run before any helper, because it fills m_work and initialises m_agent. TearDown cleans the
 * agent before the base class removes the folders. ConvertWatched keeps m_opensSeen across calls,
 * so each call reports only the opens since the previous one. It reads the trace.* files that the
 * wrapper written by UseTracedOffice produces.
 */
#include "docconv/tests/DocrenderFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/TestPictures.h"
#include "printprefs/VirtualPrinter.h"

namespace fs = std::filesystem;

// The base class runs first because it supplies m_root, under which the work folder is made. The
// printer is installed before InitAgent because InitAgent binds to it by name and fails with
// DOCRENDER_ERR_PRINTER_OPEN for an unknown one. 120 is the job deadline in seconds that the
// cancel test refers to.
void DocrenderFixture::SetUp()
{
    PrinterFolders::SetUp();
    m_work = m_root + "/work";
    fs::create_directories(m_work);
    ASSERT_TRUE(qv::printer::Install(kPrinter));
    ASSERT_EQ(m_agent.InitAgent(kPrinter, 120), DOCRENDER_OK);
}

// The agent is cleaned first; the tests show this puts back the default printer it found. Only
// then does the base class remove the printer folders.
void DocrenderFixture::TearDown()
{
    m_agent.CleanAgent();
    PrinterFolders::TearDown();
}

// The name may include subfolders, as in "dir.v2/report", but they must already exist. Writing in
// binary passes the bytes unchanged, and an existing file of that name is overwritten.
std::string DocrenderFixture::Put(const std::string& name, const std::string& bytes) const
{
    const std::string path = m_work + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Lists only the direct entries of the work folder, files and folders alike, without descending
// into subfolders. Sorting makes comparisons independent of directory order.
std::vector<std::string> DocrenderFixture::Files() const
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_work))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Converts <work>/name to <work>/name.jpg, then totals the red pixels over every page the engine
// reports. It also reports this call's share of the watch's opens and what the strace files say
// about the planted path.
DocrenderFixture::Reached DocrenderFixture::ConvertWatched(const std::string& name, doccorpus::OpenWatch& watch,
                                                           const std::string& planted)
{
    Reached reached;
    const std::string target = m_work + "/" + name + ".jpg";
    reached.result = m_agent.ConvertDoc((m_work + "/" + name).c_str(), target.c_str());
    // The page count is taken only on DOCRENDER_OK; otherwise it is zero, so the loop never reads
    // pages left by an earlier conversion.
    reached.pages = reached.result == DOCRENDER_OK ? m_agent.Engine()->LastPageCount() : 0;
    // Pages are numbered from 1 and their paths come from PagePath. A page that cannot be read
    // adds no red.
    for (int page = 1; page <= reached.pages; ++page) {
        doccorpus::JpegInfo info;
        if (doccorpus::ReadJpeg(CDocrenderEngine::PagePath(target, page), &info))
            reached.red += info.red;
    }
    // The watch counts from its start, so subtracting the opens already seen gives this call's
    // opens. For example, 7 now after 4 earlier gives 3, and m_opensSeen moves to 7 for the next
    // call.
    reached.opens = watch.Opens() - m_opensSeen;
    m_opensSeen += reached.opens;
    // Counts from the trace.* files in the work folder: the planted file's successful opens become
    // the result, its attempts go into tried, and every traced open goes into traced.
    reached.opened = doccorpus::TracedOpens(m_work, "trace.", planted, &reached.tried, &reached.traced);
    return reached;
}

// Each probe runs through the shell with its output discarded. The jail probe starts bubblewrap
// with new user and network namespaces over a read-only root and runs true, so success means the
// jail really starts here. Because && short-circuits, bubblewrap is never tried when strace is
// missing.
bool DocrenderFixture::TracingRuns(bool jail)
{
    return std::system("strace -V >/dev/null 2>&1") == 0 &&
           (!jail || std::system("bwrap --unshare-user-try --unshare-net --ro-bind / / true >/dev/null 2>&1") == 0);
}

// The per-pixel callback ignores its coordinates and sets every pixel to (255, 0, 0). A page that
// shows this picture therefore contributes to the red that ConvertWatched totals.
bool DocrenderFixture::PlantRedPicture(const std::string& path, int width, int height)
{
    return doccorpus::WritePicturePixels(path, doccorpus::PictureKind::kPng, width, height,
                                         [](int, int, std::uint8_t* rgb) {
                                             rgb[0] = 255;
                                             rgb[1] = 0;
                                             rgb[2] = 0;
                                         });
}

// Writes a shell wrapper that runs either bwrap or QV_DOCCONFINE under strace with the arguments
// the engine passes. strace follows forks (-f) and logs only open, openat and openat2, writing to
// trace.<shell pid>, so each run gets a file of its own.
void DocrenderFixture::UseTracedOffice(bool jail)
{
    const std::string tracer = m_work + "/traced";
    doccorpus::WriteFile(tracer, "#!/bin/sh\nexec strace -f -qq -e trace=open,openat,openat2 -o '" + m_work +
                                     "/trace.'$$ " + (jail ? std::string("bwrap") : QV_DOCCONFINE) + " \"$@\"\n");
    // owner_all includes execute permission; without it the engine could not start the wrapper.
    fs::permissions(tracer, fs::perms::owner_all);
    DocrenderTools tools;
    // The jail is cleared first, so when jail is false the only tool set is the confinement
    // helper.
    tools.jail.clear();
    (jail ? tools.jail : tools.confine) = tracer;
    m_agent.Engine()->SetTools(tools);
}

bool DocrenderFixture::ProcessRunsWith(const std::string& text)
{
    // Walks /proc; entries whose names are not all digits are not process folders and are skipped.
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ends between the listing and the read fails the read (ESRCH): the
        // corpus's reader gives nothing then, where a stream buffer iterator would throw.
        const std::string line = doccorpus::ReadFile((e.path() / "cmdline").string());
        // cmdline holds the arguments separated by NUL bytes, so a text without NUL matches only
        // within a single argument.
        if (line.find(text) == std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string s;
        std::getline(stat, s);
        // The state letter follows the parenthesised command name and one space. rfind takes the
        // last ')' because the name itself may contain ')'. For example, in "123 (a)b) Z 1" the
        // last ')' is at 8 and 'Z' is at 10, which is close + 2.
        const std::size_t close = s.rfind(')');
        // Zombies are skipped because they still appear in /proc but no longer run. An unreadable
        // stat gives an empty line, and the process then counts as running.
        if (close != std::string::npos && close + 2 < s.size() && s[close + 2] == 'Z')
            continue;
        return true;
    }
    return false;
}
