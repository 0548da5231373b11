#pragma once
// The engine behind CDocrender: binds the library to one virtual printer (made the user's
// default printer while the engine lives) and turns one source file per call into JPEG
// page pictures at that printer's settings. Pictures are re-encoded directly; office
// documents, web pages, drawings and diagrams go through the office suite in headless
// mode into a PDF, with a private profile whose settings keep it to the document (no
// linked file, no network, no macro) and with web pages and RTF rewritten to load nothing
// (OfficeInput.h), the office program shut in with its job (OfficeJail.h), or where no jail
// can start confined with it (OfficeConfinement.h), or else not run; every PDF's pages are rendered by poppler, at most the page limit.
// Each helper program is a job of the job monitor with the engine's job time-out as its
// deadline; a stale-job cleaner deletes jobs older than that.
//
// Page names: the target for page 1, "<folder>/<name>(i).jpg" for page i after it. The
// pages are made in a fresh folder of the renderer's own beside the target and take their
// names only when all of them exist, so a failed conversion leaves no page behind. What
// the office program leaves in its staging folder and profile is read without following a
// link, and its PDF is copied out before poppler reads it (StagedFile.h).
//
// Threads: everything but Cancel runs on the caller's thread, one conversion at a time.
// Cancel may come from any thread: it deletes the running job and fails every later one
// until ResetCancel. The page sink is called on the caller's thread, without locks.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "docconv/PrinterMonitorThread.h"
#include "platform/WinTypes.h"

namespace qv::doc {
struct PdfInfo;
}

// The helper programs; tests put stand-ins in their place.
struct DocrenderTools {
    std::string office = "soffice";
    std::string pdfInfo = "pdfinfo";
    std::string pdfToPictures = "pdftoppm";
    // The jail the office program runs in (OfficeJail.h); empty for none.
    std::string jail = "bwrap";
    // Where the jail cannot start: the helper that confines the office program without one
    // (OfficeConfinement.h), a name beside this library or a path; empty for none.
    std::string confine = "docconfine";
    // Where neither can start, office documents are refused (DOCRENDER_ERR_UNCONFINED)
    // unless this allows converting them unconfined.
    bool allowUnconfined = false;
    // Off, documents reach the office suite as they are: tests of the jail alone.
    bool rewriteInput = true;
};

// Page pictures of a fixed density, limited to a box (keeping the page's shape), in place
// of the printer's resolution. The size comes from the first page.
struct DocrenderPageFit {
    int dpi = 0;  // 0: the printer's resolution
    int maxWidth = 0;
    int maxHeight = 0;
};

class IDocrenderPages {
public:
    virtual void OnPageTotal(int pages) = 0;
    virtual void OnPageDone(int page) = 0;  // 1-based, in order

protected:
    virtual ~IDocrenderPages() = default;
};

class QV_EXPORT CDocrenderEngine {
public:
    // The applications the drivers use; each has its own start and close step.
    enum App { kSpreadsheet, kWordProcessor, kPresentation, kPdf, kDiagram, kDrawing, kBrowser, kAppCount };
    // Driver calls after which every application is closed before the next one.
    static constexpr int kRestartAfter = 124;
    // Pages a document may have when the printer's settings set no page range; one with
    // more is refused (DOCRENDER_ERR_TOO_MANY_PAGES) and leaves no page.
    static constexpr int kDefaultPageLimit = 200;

    CDocrenderEngine(const char* printerName, int jobTimeoutSeconds);
    virtual ~CDocrenderEngine();
    CDocrenderEngine(const CDocrenderEngine&) = delete;
    CDocrenderEngine& operator=(const CDocrenderEngine&) = delete;

    int Start();
    int Convert(const char* source, const char* target);
    void CloseApplications();

    const char* PrinterName() const { return m_printerName.c_str(); }
    void SetTools(const DocrenderTools& tools)
    {
        m_tools = tools;
        m_jail = kJailUntried;
        m_profileMade = false;
    }
    void SetPageFit(const DocrenderPageFit& fit) { m_fit = fit; }
    void SetPageSink(IDocrenderPages* sink) { m_pageSink = sink; }
    void Cancel();
    void ResetCancel();
    // Pages written by the last successful Convert.
    int LastPageCount() const { return m_lastPages; }
    // The page limit the last conversion of a document was held to.
    int PageLimit() const { return m_pageLimit; }
    int ConversionCount() const { return m_count; }
    bool AppRunning(App app) const { return m_running[app]; }
    const std::string& ProfileDir() const { return m_profileDir; }
    CPrinterMonitorThread* Monitor() { return m_monitor.get(); }

    // The page picture names for a target.
    static std::string PagePath(const std::string& target, int page);
    // The text from the last "." to the end, or fallback without one.
    static std::string ExtensionOf(const std::string& path, const char* fallback);
    // 0 ".pdf", 1 ".tif", 2 ".jpg", 3 ".bmp", 4 ".png", 5 ".gif", 6 ".txt", else -1.
    static int TargetClass(const std::string& target);

private:
    using Driver = int (CDocrenderEngine::*)(const std::string& source, const std::string& target);
    struct Route {
        std::vector<const char*> extensions;
        Driver driver;
        enum Misc { kNone, kSpreadsheetValues, kOutputPath } misc;
    };
    static const std::vector<Route>& Routes();

    int ConvertUnguarded(const std::string& source, const std::string& target);
    int EncodePicture(const std::string& source, const std::string& target);
    void WriteMisc(int fileFormat, int yResolution, int compression);
    void WriteOutputPath(const std::string& target);

    // Drivers (DocrenderDrivers.cpp).
    int SpreadsheetDriver(const std::string& source, const std::string& target);
    int WordDriver(const std::string& source, const std::string& target);
    int PresentationDriver(const std::string& source, const std::string& target);
    int PdfDriver(const std::string& source, const std::string& target);
    int DrawingDriver(const std::string& source, const std::string& target);
    int DiagramDriver(const std::string& source, const std::string& target);
    int BrowserDriver(const std::string& source, const std::string& target);
    int OfficeDriver(App app, const std::string& source, const std::string& target, const char* exportFilter,
                     const char* importFilter = nullptr);
    void CountDriverCall();
    // Whether office jobs run in the jail, tried once with a program that does nothing;
    // where it cannot start (no user namespaces, no bubblewrap), whether they run confined,
    // tried the same way; where neither can, office documents are refused
    // (DOCRENDER_ERR_UNCONFINED) unless the tools allow them unconfined. The log says which
    // once, and what is missing. DOCRENDER_ERR_TIMEOUT when a try was cancelled.
    int CheckJail();
    // The confinement helper's path: a name is looked for beside this library.
    std::string ConfinementProgram() const;
    // A profile for the next office job, copied afresh from one the office program set up
    // once with no document: what a job changes in its profile does not reach the next.
    // The set-up is done again when its folder went, and our settings written back into it
    // when they went. DOCRENDER_ERR_TIMEOUT when the set-up was cancelled.
    int FreshProfile();
    // A run of the office program with a profile and a staging folder, jailed or confined
    // as CheckJail found.
    int RunOffice(const std::vector<std::string>& args, const std::string& profile, const std::string& stage,
                  CPrinterMonitorThread::Outcome* outcome);
    bool StartApp(App app);
    void CloseApp(App app);
    // A job: 0, DOCRENDER_ERR_APPSTART or DOCRENDER_ERR_TIMEOUT; outcome filled on 0.
    int RunJob(const std::string& program, const std::vector<std::string>& args, bool keepOutput,
               CPrinterMonitorThread::Outcome* outcome);
    // The PDF's pages rendered into a fresh folder of the renderer's own and placed.
    int RenderPdf(const std::string& pdf, const std::string& target);
    // The document as the office suite gets it in the staging folder (Drivers.cpp).
    int PrepareInput(App app, const std::string& source, const std::string& stage, std::string* input,
                     const char** importFilter);
    // Only the regular files of the names the renderer gives its pages are placed.
    int PlacePages(const std::string& pictures, const std::string& target, int pages);
    std::string MakeStage(const std::string& target);
    void CleanerLoop();

    std::string m_printerName;
    bool m_defaultChanged = false;
    std::string m_savedDefault;
    int m_jobTimeout = 0;
    int m_count = 0;
    bool m_running[kAppCount] = {};
    std::unique_ptr<CPrinterMonitorThread> m_monitor;
    DocrenderTools m_tools;
    DocrenderPageFit m_fit;
    IDocrenderPages* m_pageSink = nullptr;
    std::string m_profileDir;
    int m_lastPages = 0;
    int m_pageLimit = kDefaultPageLimit;
    unsigned m_stageCounter = 0;
    enum { kJailUntried, kJailOn, kConfined, kUnconfined, kRefused } m_jail = kJailUntried;
    bool m_profileMade = false;
    std::atomic<bool> m_cancelled{false};

    // The stale-job cleaner.
    std::thread m_cleaner;
    std::mutex m_cleanerMutex;
    std::condition_variable m_cleanerCv;
    bool m_stopping = false;
};
