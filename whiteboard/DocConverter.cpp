/*
 * Runs one document conversion on the converter's worker thread and gives the resulting page
 * pictures their whiteboard names. Start copies the source into the target folder, works out the
 * lower-case name and kind, sets the shared result to running and starts the worker. ThreadProc
 * calls Convert, logs the timings, publishes the page count and the result code, marks the
 * converter idle and then tells the sink. Convert gets the engine under m_agentMutex and renders
 * into a fresh staging folder. It turns word-processor and sheet pages into GIFs, renames the
 * pages only once all of them exist, and removes the staging folder after each render attempt.
 * Cancel may run on any thread and reaches the engine through the same mutex.
 */
#include "whiteboard/DocConverter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "filetransfer/JpegCopy.h"
#include "platform/Paths.h"
#include "printprefs/VirtualPrinter.h"
#include "whiteboard/GifExport.h"

namespace fs = std::filesystem;

namespace {

// Lowers only A to Z and leaves every other byte, including multibyte UTF-8, as it is.
std::string LowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// A word processor's page and a sheet reach the board as the office programs' page copies
// did: the page at 96 dots per inch on a white canvas of at most 800 x 1050 (a sheet:
// 2000 x 1500), 20 pixels in from the left and top, written as a 256-colour GIF under the
// page's name. The page is rendered small enough to fit the canvas whole.
struct GifCanvas {
    int width, height;
};
// Fills canvas and returns true only for kWord and kExcel. For other kinds canvas is left
// untouched, and false tells callers to keep JPEG pages.
bool PagesAreGif(CDocConverter::Kind kind, GifCanvas* canvas)
{
    if (kind == CDocConverter::kWord)
        *canvas = {800, 1050};
    else if (kind == CDocConverter::kExcel)
        *canvas = {2000, 1500};
    else
        return false;
    return true;
}

// Slides and everything else keep the renderer's JPEG at 96 dots per inch.
DocrenderPageFit FitOf(CDocConverter::Kind kind)
{
    GifCanvas canvas{};
    // The render box is the canvas less the margin on both sides. With margin m, a word page must
    // fit (800 - 2m) by (1050 - 2m), so it lands whole on the canvas.
    if (PagesAreGif(kind, &canvas)) {
        const int inset = 2 * CGifExport::kCanvasMargin;
        return {96, canvas.width - inset, canvas.height - inset};
    }
    // Every other kind is limited only by a 4096 x 4096 box at 96 dots per inch.
    return {96, 4096, 4096};
}

// The rendered page (JPEG) as the GIF of its page copy; false when it cannot be read or written.
bool WritePageGif(const std::string& page, const std::string& gifPath, const GifCanvas& canvas)
{
    std::string bytes;
    qvfile::RgbPicture picture;
    // Reads the whole JPEG into memory and decodes it to RGB. If either step fails, the function
    // returns false before any GIF is written.
    if (!qv::ReadFileBytes(page, bytes) ||
        !qvfile::DecodePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), picture)) {
        return false;
    }
    RgbImage image;
    image.width = picture.width;
    image.height = picture.height;
    // The pixel buffer is moved out of picture, which is not used afterwards.
    image.pixels = std::move(picture.rgb);
    CGifExport gif;
    // Only a return of exactly 1 counts as written.
    return gif.SaveBitmapOnCanvas(gifPath, image, canvas.width, canvas.height) == 1;
}

}  // namespace

// Hands the engine's page progress to the progress view, and notes when the office step
// ended (the first page count arrives right after it).
class CDocConverter::PageProgress : public IDocrenderPages {
public:
    PageProgress(IConvertProgress* view, std::chrono::steady_clock::time_point begin) : m_view(view), m_begin(begin) {}
    void OnPageTotal(int pages) override
    {
        // m_officeMs stays 0 until the first page total arrives, so the first call records the
        // time elapsed since begin and later totals leave it alone.
        if (m_officeMs == 0) {
            m_officeMs = static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_begin)
                    .count());
        }
        // A null view is allowed; totals and steps are then dropped.
        if (m_view)
            m_view->SetTotal(pages);
    }
    void OnPageDone(int page) override
    {
        if (m_view)
            m_view->Step(page);
    }
    std::uint32_t OfficeMs() const { return m_officeMs; }

private:
    IConvertProgress* m_view;
    std::chrono::steady_clock::time_point m_begin;
    std::uint32_t m_officeMs = 0;
};

// Maps converter and renderer codes to language-string keys. The renderer's printer errors share
// the printer message with kRendererFailed, and any unlisted code falls to IDS_CONVERT_UNKNOWN.
const char* ConvertFailureKey(int code)
{
    switch (code) {
    case wbconv::kUnsupported: return "IDS_CONVERT_UNSUPPORTED";
    case wbconv::kUnreadable: return "IDS_CONVERT_UNREADABLE";
    case wbconv::kPassword: return "IDS_CONVERT_PASSWORD";
    case wbconv::kTooManyPages: return "IDS_CONVERT_TOO_MANY_PAGES";
    case wbconv::kUnconfined: return "IDS_CONVERT_UNCONFINED";
    case wbconv::kTimedOut: return "IDS_CONVERT_TIMEOUT";
    case wbconv::kRendererFailed:
    case DOCRENDER_ERR_PRINTER_OPEN:
    case DOCRENDER_ERR_PRINTER_ACCESS: return "IDS_CONVERT_PRINTER";
    case DOCRENDER_ERR_FAILED:
    case DOCRENDER_ERR_NOENGINE:
    case DOCRENDER_ERR_NOT_READY:
    case DOCRENDER_ERR_APPSTART:
    case DOCRENDER_ERR_BROWSER:
    case DOCRENDER_ERR_EXCEPTION: return "IDS_CONVERT_FAILED";
    default: return "IDS_CONVERT_UNKNOWN";
    }
}

// Only two messages take a number: the page limit for too many pages, and the raw code for an
// unknown key. For example, code 42 fills the unknown text with 42.
std::string ConvertFailureText(const DocConvertResult& result)
{
    const std::string key = ConvertFailureKey(result.code);
    const std::string text = LoadLangString(key);
    if (result.code == wbconv::kTooManyPages)
        return FormatLangInts(text, {result.pageLimit});
    if (key == "IDS_CONVERT_UNKNOWN")
        return FormatLangInts(text, {result.code});
    return text;
}

CDocConverter::CDocConverter() = default;

CDocConverter::~CDocConverter()
{
    // Cancels first so that a running engine stops. Joining first could wait for the whole
    // conversion to finish.
    Cancel();
    JoinThread();
}

// Expects an extension that is already lower case and includes the dot; ".pdf" and anything
// unlisted give kOther.
CDocConverter::Kind CDocConverter::KindOf(const std::string& ext)
{
    if (ext == ".doc" || ext == ".docx" || ext == ".txt" || ext == ".rtf")
        return kWord;
    if (ext == ".xls" || ext == ".xlsx")
        return kExcel;
    if (ext == ".ppt" || ext == ".pptx")
        return kPowerPoint;
    return kOther;
}

std::string CDocConverter::GetName() const
{
    return m_name;
}

std::string CDocConverter::GetPagePath(int i) const
{
    // For kOther, page 1 has no number and later pages are numbered in parentheses: with name "a",
    // i = 2 gives folder/a(2).jpg. Other kinds append the number directly, giving folder/a2.jpg.
    if (m_kind == kOther) {
        return i == 1 ? m_folder + "/" + m_name + ".jpg" : m_folder + "/" + m_name + "(" + std::to_string(i) + ").jpg";
    }
    return m_folder + "/" + m_name + std::to_string(i) + ".jpg";
}

bool CDocConverter::Start(const char* source, const char* folder)
{
    // Refuses null arguments and any call made while a conversion is running.
    if (!source || !folder || !m_idle.load())
        return false;
    // Joins the finished worker of the previous conversion before the members it read are
    // rewritten.
    JoinThread();
    std::error_code ec;
    m_source = source;
    m_folder = fs::absolute(folder, ec).lexically_normal().string();
    // Trailing slashes are stripped but a lone "/" is kept, so joined page paths normally get a
    // single separator.
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
    const fs::path src(m_source);
    // The page name is the lower-cased stem, while the extension keeps its case. Report.DOCX gives
    // name "report", extension ".DOCX" and kind kWord.
    m_name = LowerAscii(src.stem().string());
    m_extension = src.extension().string();
    m_kind = KindOf(LowerAscii(m_extension));
    m_workingCopy = m_folder + "/" + m_name + m_extension;
    // If the copy into the folder fails, the source itself is converted through its absolute path.
    if (!fs::copy_file(src, m_workingCopy, fs::copy_options::overwrite_existing, ec)) {
        m_workingCopy = fs::absolute(src, ec).string();
    }
    m_pageCount = 0;
    // Set before the worker starts, so a poll right after Start reads running rather than the
    // previous result.
    m_shared = wbconv::kRunning;
    {
        std::lock_guard<std::mutex> lock(m_agentMutex);
        m_cancelled = false;
        // A cancel in an earlier run leaves the engine cancelled. Both the flag and the engine's
        // own cancel are cleared under the lock that Cancel takes.
        if (m_agent && m_agent->Engine())
            m_agent->Engine()->ResetCancel();
    }
    // Idle turns false only after every member the worker reads has been set.
    m_idle = false;
    StartThread();
    return true;
}

void CDocConverter::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_agentMutex);
        // The flag is set even when there is no agent yet, so Engine cancels an engine made later
        // in this run.
        m_cancelled = true;
        if (m_agent)
            m_agent->Cancel();
    }
    // The progress view is ended outside the lock, here and again on the worker when ThreadProc
    // finishes.
    if (m_progress)
        m_progress->End();
}

void CDocConverter::Wait()
{
    JoinThread();
}

int CDocConverter::ThreadProc()
{
    if (m_progress)
        m_progress->Begin();
    const auto begin = std::chrono::steady_clock::now();
    DocConvertResult result = Convert();
    result.kind = m_kind;
    // How long the office suite takes on this machine is what a slow conversion needs known.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    g_TraceLog.Write("CDocConverter: %s ended %d (code %d, %d pages) after %lld ms, office step %u ms\n",
                     m_workingCopy.c_str(), static_cast<int>(result.end), result.code, result.pages,
                     static_cast<long long>(ms.count()), m_officeMs.load());
    if (m_progress)
        m_progress->End();
    if (result.end == DocConvertResult::End::Cancelled) {
        g_TraceLog.Write("stop event cancel convert files=%s\n", m_workingCopy.c_str());
    }
    // Pages count only after a full success; a failure or a cancel publishes 0.
    m_pageCount = result.end == DocConvertResult::End::Done ? result.pages : 0;
    // The code is stored before m_idle turns true, so a frame that sees idle reads this run's
    // result.
    m_shared = result.code;
    m_idle = true;
    // The sink hears last, when the count, the code and the idle flag already show the end.
    if (m_sink)
        m_sink->OnConvertEnd(this, result);
    return 0;
}

DocConvertResult CDocConverter::Failure(DocConvertResult::End end, int code) const
{
    DocConvertResult r;
    r.end = end;
    // A cancelled conversion never finished: the shared value stays "running", so a
    // frame that polls it never takes it for a success.
    r.code = end == DocConvertResult::End::Cancelled ? wbconv::kRunning : code;
    return r;
}

CDocrenderEngine* CDocConverter::Engine(int* initResult)
{
    std::lock_guard<std::mutex> lock(m_agentMutex);
    *initResult = DOCRENDER_OK;
    if (!m_agent)
        m_agent = std::make_unique<CDocrender>();
    // The time limit is rounded up to whole seconds: 180000 ms gives 180 s and 1500 ms gives 2 s.
    // A change in the seconds cleans the agent so that it is made again with the new limit.
    const int jobSeconds = static_cast<int>((m_timeLimitMs + 999) / 1000);
    if (m_agentJobSeconds != jobSeconds)
        m_agent->CleanAgent();
    // Only a missing engine leads to printer installation and agent setup, and initResult then
    // carries the setup code for the log.
    if (!m_agent->Engine()) {
        m_agentJobSeconds = jobSeconds;
        qv::printer::Install(kPrinterName);
        *initResult = m_agent->InitAgent(kPrinterName, jobSeconds);
    }
    CDocrenderEngine* engine = m_agent->Engine();
    // A Cancel that came before the engine existed is applied here, under the same lock.
    if (engine && m_cancelled)
        engine->Cancel();
    return engine;
}

DocConvertResult CDocConverter::Convert()
{
    std::error_code ec;
    // Each run gets a new numbered staging folder, which is cleared first in case a leftover of
    // that name exists.
    const std::string stage = m_folder + "/.convert-" + std::to_string(++m_stageCounter);
    fs::remove_all(stage, ec);
    m_officeMs = 0;
    int initResult = DOCRENDER_OK;
    CDocrenderEngine* engine = Engine(&initResult);
    // A missing engine, or a staging folder that could not be made, ends the run as a renderer
    // failure before anything is rendered.
    if (!engine || !fs::create_directories(stage, ec)) {
        g_TraceLog.Write("CDocConverter: no converter (%d) or staging folder %s\n", initResult, stage.c_str());
        return Failure(DocConvertResult::End::Failed, wbconv::kRendererFailed);
    }
    engine->SetTools(m_tools);
    engine->SetPageFit(FitOf(m_kind));
    PageProgress progress(m_progress, std::chrono::steady_clock::now());
    // progress lives on this stack frame, so the page sink is unhooked as soon as the engine
    // returns.
    engine->SetPageSink(&progress);
    // The engine names the pages after its target; they take the whiteboard's names below.
    const std::string target = stage + "/page.jpg";
    const int code = engine->Convert(m_workingCopy.c_str(), target.c_str());
    engine->SetPageSink(nullptr);
    // No office step runs for a PDF, so its office time stays 0.
    if (LowerAscii(m_extension) != ".pdf")
        m_officeMs = progress.OfficeMs();
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(m_agentMutex);
        // The flag is read after the engine returns, so a cancel wins over whatever code the
        // engine gave.
        cancelled = m_cancelled;
    }
    DocConvertResult result;
    if (cancelled) {
        result = Failure(DocConvertResult::End::Cancelled, 0);
    } else if (code == DOCRENDER_ERR_APPSTART) {
        // An office program that would not start is reported as NoProgram with the generic
        // renderer code.
        result = Failure(DocConvertResult::End::NoProgram, wbconv::kRendererFailed);
    } else if (code != DOCRENDER_OK) {
        // The library's code is the converter's result: it tells the user what went wrong.
        result = Failure(DocConvertResult::End::Failed, code);
        result.pageLimit = engine->PageLimit();
    } else {
        result.end = DocConvertResult::End::Done;
        result.code = wbconv::kOk;
        result.pages = engine->LastPageCount();
        // made holds each page's current path, indexed by page number minus one; GIF conversion
        // replaces entries in place.
        std::vector<std::string> made;
        for (int i = 1; i <= result.pages; ++i)
            made.push_back(CDocrenderEngine::PagePath(target, i));
        GifCanvas canvas{};
        if (PagesAreGif(m_kind, &canvas)) {
            for (int i = 1; i <= result.pages; ++i) {
                const std::string gifPath = stage + "/copy" + std::to_string(i) + ".gif";
                // One page that cannot be converted stops the loop and fails the run; the GIFs
                // already made stay in the staging folder and are removed with it.
                if (!WritePageGif(made[static_cast<std::size_t>(i - 1)], gifPath, canvas)) {
                    g_TraceLog.Write("CDocConverter: page %d of %s not written as GIF\n", i, m_workingCopy.c_str());
                    result = Failure(DocConvertResult::End::Failed, wbconv::kRendererFailed);
                    break;
                }
                made[static_cast<std::size_t>(i - 1)] = gifPath;
            }
        }
        // All pages exist: now they take their page names.
        for (int i = 1; result.end == DocConvertResult::End::Done && i <= result.pages; ++i) {
            fs::rename(made[static_cast<std::size_t>(i - 1)], GetPagePath(i), ec);
            if (ec) {
                g_TraceLog.Write("CDocConverter: %s not placed: %s\n", GetPagePath(i).c_str(), ec.message().c_str());
                // Pages already placed are removed, so a failed rename leaves none of this run's
                // pages under page names.
                for (int j = 1; j < i; ++j)
                    fs::remove(GetPagePath(j), ec);
                result = Failure(DocConvertResult::End::Failed, wbconv::kRendererFailed);
                break;
            }
        }
    }
    // Removes the staging folder on success, failure and cancel alike, together with any pages
    // that were not moved.
    fs::remove_all(stage, ec);
    return result;
}
