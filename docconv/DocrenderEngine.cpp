/*
 * Converts office, PDF, drawing, diagram, web and picture files into JPEG images by having the
 * application that opens each file print it to a named virtual printer. Start makes that printer
 * the system default and starts a job monitor. A background cleaner thread then drops jobs older
 * than the timeout every two seconds, and Cancel drops all of them. Convert looks up the source
 * extension in the route table, writes the printer settings that route needs, calls the route's
 * driver and then writes back the idle settings. The destructor puts back the earlier default
 * printer, closes the applications, stops the cleaner and monitor, and deletes the engine's
 * profile directory.
 */
#include "docconv/DocrenderEngine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/TraceLog.h"
#include "docconv/DocrenderResult.h"
#include "docconv/PictureEncoder.h"
#include "platform/Paths.h"
#include "printprefs/Rasterprefs.h"
#include "printprefs/RegistryKey.h"
#include "printprefs/VirtualPrinter.h"

namespace fs = std::filesystem;

namespace {

// The cleaner thread wakes this often, or sooner when notified at shutdown.
constexpr int kCleanerPeriodMs = 2000;
// Longer printer names are cut to this many characters in the constructor.
constexpr std::size_t kMaxPrinterName = 255;

// Values the engine leaves for the printer between conversions.
constexpr int kMiscIdleFormat = 100;
constexpr int kMiscIdleYResolution = 0;
constexpr int kMiscIdleCompression = 100;
constexpr int kMiscSpreadsheetFormat = 2;

// Only the bytes A to Z are changed, so non-ASCII bytes pass through unchanged.
std::string LowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Expects an extension that has already been lowercased and includes its dot, such as ".png".
bool IsPicture(const std::string& lowerExtension)
{
    for (const char* e : {".emf", ".wmf", ".tif", ".bmp", ".gif", ".png", ".jpg"}) {
        if (lowerExtension == e)
            return true;
    }
    return false;
}

// Metafiles are drawings, not pixels: the office suite's Draw renders them.
bool IsMetafile(const std::string& lowerExtension)
{
    return lowerExtension == ".emf" || lowerExtension == ".wmf";
}

// Counts engines created in this process, so that two engines in the same process still get
// different profile directories.
std::atomic<unsigned> g_engineSerial{0};

}  // namespace

// The table is built once, on first use. Each route pairs a list of extensions with a driver, and
// with the kind of printer setting that must be written around the driver call.
const std::vector<CDocrenderEngine::Route>& CDocrenderEngine::Routes()
{
    static const std::vector<Route> routes = {
        {{".pptx", ".ppt", ".dps", ".pps"}, &CDocrenderEngine::PresentationDriver, Route::kNone},
        {{".xlsx", ".xls", ".et", ".xlw", ".xlc"}, &CDocrenderEngine::SpreadsheetDriver, Route::kSpreadsheetValues},
        {{".pdf"}, &CDocrenderEngine::PdfDriver, Route::kOutputPath},
        // AutoCAD opens its interchange format too; here it is the one drawing kind converted.
        {{".dwg", ".dxf"}, &CDocrenderEngine::DrawingDriver, Route::kOutputPath},
        {{".vsd"}, &CDocrenderEngine::DiagramDriver, Route::kOutputPath},
        {{".docx", ".doc", ".rtf", ".wps", ".txt", ".log"}, &CDocrenderEngine::WordDriver, Route::kNone},
        {{".htm", ".html", ".xml", ".shtm", ".shtml", ".mht"}, &CDocrenderEngine::BrowserDriver, Route::kOutputPath},
    };
    return routes;
}

CDocrenderEngine::CDocrenderEngine(const char* printerName, int jobTimeoutSeconds) : m_jobTimeout(jobTimeoutSeconds)
{
    // A null or empty name leaves m_printerName empty, so every registry key path becomes
    // "Software\\\\misc".
    if (printerName && *printerName)
        m_printerName.assign(printerName, std::min(std::strlen(printerName), kMaxPrinterName));
    m_profileDir =
        qv::GetRuntimeDir() + "docrender-" + std::to_string(getpid()) + "-" + std::to_string(++g_engineSerial) + "/";
    // The cleaner runs from the moment of construction, but it does nothing until Start installs
    // m_monitor.
    m_cleaner = std::thread(&CDocrenderEngine::CleanerLoop, this);
    WriteMisc(kMiscIdleFormat, kMiscIdleYResolution, kMiscIdleCompression);
    WriteOutputPath("");
}

CDocrenderEngine::~CDocrenderEngine()
{
    // This is set only when Start replaced a different default. A default that Start set because
    // none existed is left in place.
    if (m_defaultChanged)
        qv::printer::SetDefaultPrinter(m_savedDefault);
    CloseApplications();
    {
        // Setting m_stopping under the lock means the cleaner cannot miss it between its loop
        // check and its wait.
        std::lock_guard<std::mutex> lock(m_cleanerMutex);
        m_stopping = true;
        m_cleanerCv.notify_all();
    }
    m_cleaner.join();
    if (m_monitor)
        m_monitor->Stop();
    m_monitor.reset();
    std::error_code ec;
    fs::remove_all(m_profileDir, ec);
}

// This must run before conversions so that the applications print to this printer. A printer that
// cannot be opened gives an access error for EACCES and an open error for any other code.
int CDocrenderEngine::Start()
{
    m_defaultChanged = false;
    const int error = qv::printer::OpenError(m_printerName);
    if (error != 0)
        return error == EACCES ? DOCRENDER_ERR_PRINTER_ACCESS : DOCRENDER_ERR_PRINTER_OPEN;
    const std::string current = qv::printer::DefaultPrinter();
    if (!current.empty()) {
        m_savedDefault = current;
        if (current != m_printerName) {
            m_defaultChanged = true;
            qv::printer::SetDefaultPrinter(m_printerName);
        }
    } else {
        qv::printer::SetDefaultPrinter(m_printerName);
    }
    // The monitor is created and started outside the lock. Only the pointer swap is locked, so the
    // cleaner never blocks on monitor startup.
    auto monitor = std::make_unique<CPrinterMonitorThread>(m_printerName.c_str());
    monitor->Start();
    std::lock_guard<std::mutex> lock(m_cleanerMutex);
    m_monitor = std::move(monitor);
    return DOCRENDER_OK;
}

void CDocrenderEngine::CleanerLoop()
{
    // The lock is held while stale jobs are deleted, and wait_for releases it only while sleeping,
    // so Cancel and Start wait for a cleanup pass to finish.
    std::unique_lock<std::mutex> lock(m_cleanerMutex);
    while (!m_stopping) {
        if (m_monitor)
            m_monitor->DeleteStaleJobs(m_jobTimeout);
        m_cleanerCv.wait_for(lock, std::chrono::milliseconds(kCleanerPeriodMs));
    }
}

void CDocrenderEngine::Cancel()
{
    // The flag is set before the lock is taken, so it takes effect even while the cleaner holds
    // the mutex.
    m_cancelled = true;
    std::lock_guard<std::mutex> lock(m_cleanerMutex);
    if (m_monitor)
        m_monitor->DeleteAllJobs();
}

void CDocrenderEngine::ResetCancel()
{
    m_cancelled = false;
}

std::string CDocrenderEngine::ExtensionOf(const std::string& path, const char* fallback)
{
    // The result starts at the last dot and includes it. For example, "a/report.XLSX" gives
    // ".XLSX".
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string(fallback) : path.substr(dot);
}

int CDocrenderEngine::TargetClass(const std::string& target)
{
    // Names of five characters or fewer return -1. Otherwise the last four characters, lowercased,
    // give the index in the list below. For example, "scan.JPG" gives 2.
    if (target.size() <= 5)
        return -1;
    const std::string tail = LowerAscii(target.substr(target.size() - 4));
    const char* classes[] = {".pdf", ".tif", ".jpg", ".bmp", ".png", ".gif", ".txt"};
    for (int i = 0; i < 7; ++i) {
        if (tail == classes[i])
            return i;
    }
    return -1;
}

std::string CDocrenderEngine::PagePath(const std::string& target, int page)
{
    // Page 1 keeps the target name. Later pages put the page number before the last dot, so
    // "out.jpg" for page 3 becomes "out(3).jpg".
    if (page == 1)
        return target;
    const std::size_t dot = target.rfind('.');
    return target.substr(0, dot) + "(" + std::to_string(page) + ")" + target.substr(dot);
}

void CDocrenderEngine::WriteMisc(int fileFormat, int yResolution, int compression)
{
    CRegistryKey key;
    const std::string name = "Software\\" + m_printerName + "\\misc";
    // If the key can be neither opened nor created, nothing is written.
    if (!key.Open(name.c_str()) && !key.CreateVolatile(name.c_str()))
        return;
    // Compression is written only if both earlier writes succeeded.
    if (key.WriteDword("nFileFormat", fileFormat) && key.WriteDword("DefaultYResolution", yResolution)) {
        key.WriteDword("Compression", compression);
    }
}

void CDocrenderEngine::WriteOutputPath(const std::string& target)
{
    CRegistryKey key;
    const std::string name = "Software\\" + m_printerName + "\\misc";
    if (!key.Open(name.c_str()) && !key.CreateVolatile(name.c_str()))
        return;
    key.WriteString("szOutput", target.c_str());
}

int CDocrenderEngine::Convert(const char* source, const char* target)
{
    try {
        // Null arguments are treated as empty strings, and an empty source then fails the readable
        // check.
        return ConvertUnguarded(source ? source : "", target ? target : "");
    } catch (const std::exception& e) {
        g_TraceLog.Write("CDocrenderEngine: conversion of %s failed: %s\n", source ? source : "", e.what());
    } catch (...) {
        g_TraceLog.Write("CDocrenderEngine: conversion of %s failed\n", source ? source : "");
    }
    // After an exception, the printer settings and open applications are reset here, whatever
    // state the route had left.
    WriteOutputPath("");
    WriteMisc(kMiscIdleFormat, kMiscIdleYResolution, kMiscIdleCompression);
    CloseApplications();
    return DOCRENDER_ERR_EXCEPTION;
}

int CDocrenderEngine::ConvertUnguarded(const std::string& source, const std::string& target)
{
    m_lastPages = 0;
    // A source without a dot is treated as ".doc".
    const std::string extension = LowerAscii(ExtensionOf(source, ".doc"));
    if (source.empty() || access(source.c_str(), R_OK) != 0)
        return DOCRENDER_ERR_SOURCE;
    // Only class 2, a ".jpg" target, is accepted.
    if (TargetClass(target) != 2)
        return DOCRENDER_ERR_UNSUPPORTED;
    if (IsPicture(extension)) {
        // Pictures skip the printer settings completely. EMF and WMF files are opened by the
        // drawing application, and other images are encoded directly.
        return IsMetafile(extension) ? OfficeDriver(kDrawing, source, target, "pdf") : EncodePicture(source, target);
    }

    CRasterprefs prefs(m_printerName.c_str());
    const int format = prefs.GetCurImageFileFormat();
    const int resolution = prefs.GetResolution();
    const int compression = prefs.GetCompressionMethod();
    // The printer is switched to 24-bit JPEG only when it is not already producing JPEG. The color
    // depth is left as it is otherwise.
    if (format != IMGFMT_JPEG) {
        prefs.SetCurImageFileFormat(IMGFMT_JPEG);
        prefs.SetColorDepth(CD_24BIT_TRUECOLOR);
    }
    // The first route whose list contains the extension handles the file. Extensions with no route
    // fall through to the unsupported result.
    for (const Route& route : Routes()) {
        if (std::find(route.extensions.begin(), route.extensions.end(), extension) == route.extensions.end())
            continue;
        if (route.misc == Route::kSpreadsheetValues) {
            int across = 0, down = 0;
            // Outside the table the printer keeps its own vertical resolution.
            if (!CRasterprefs::ResolutionDpi(resolution, &across, &down))
                down = 0;
            // The printer's resolution setting is mapped to a dpi pair, and only the vertical
            // value is passed on.
            WriteMisc(kMiscSpreadsheetFormat, down, compression);
        } else if (route.misc == Route::kOutputPath) {
            WriteOutputPath(target);
        }
        int result = DOCRENDER_ERR_EXCEPTION;
        try {
            result = (this->*route.driver)(source, target);
        } catch (...) {
            // The printer values go back on every path.
            if (route.misc == Route::kSpreadsheetValues)
                WriteMisc(kMiscIdleFormat, kMiscIdleYResolution, kMiscIdleCompression);
            // The output path is not cleared here. Convert's catch clears it after the rethrow.
            throw;
        }
        if (route.misc == Route::kSpreadsheetValues) {
            WriteMisc(kMiscIdleFormat, kMiscIdleYResolution, kMiscIdleCompression);
        } else if (route.misc == Route::kOutputPath) {
            WriteOutputPath("");
        }
        return result;
    }
    return DOCRENDER_ERR_UNSUPPORTED;
}

int CDocrenderEngine::EncodePicture(const std::string& source, const std::string& target)
{
    // An encoder failure is reported as no engine rather than as a source error.
    if (!qv::doc::EncodePictureAsJpeg(source, target))
        return DOCRENDER_ERR_NOENGINE;
    m_lastPages = 1;
    // The page sink is optional. A picture is always reported as a total of one page, with that
    // page done.
    if (m_pageSink) {
        m_pageSink->OnPageTotal(1);
        m_pageSink->OnPageDone(1);
    }
    return DOCRENDER_OK;
}

void CDocrenderEngine::CloseApplications()
{
    // Each of the seven application kinds is closed in turn, whether or not it was used.
    for (App app : {kWordProcessor, kSpreadsheet, kPresentation, kPdf, kBrowser, kDrawing, kDiagram})
        CloseApp(app);
}
