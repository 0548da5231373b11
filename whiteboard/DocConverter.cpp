#include "whiteboard/DocConverter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/TraceLog.h"
#include "docconv/PdfInfo.h"

namespace fs = std::filesystem;

namespace {

std::string LowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// A path as a file URL for the office suite's profile option.
std::string FileUrl(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

struct PixelBox {
    int maxWidth;
    int maxHeight;
};

// Page pictures as the office applications made them: at 96 dots per inch, a word
// processor's page limited to 800 x 1050, a sheet to 2000 x 1500, a slide at its size.
PixelBox LimitOf(CDocConverter::Kind kind)
{
    switch (kind) {
    case CDocConverter::kWord: return {800, 1050};
    case CDocConverter::kExcel: return {2000, 1500};
    default: return {4096, 4096};
    }
}

void PicturePixels(CDocConverter::Kind kind, const qv::doc::PdfInfo& info, int* width, int* height)
{
    // Points to pixels: whole points times 4 / 3, as for a slide export.
    long w = static_cast<long>(info.widthPts) * 4 / 3;
    long h = static_cast<long>(info.heightPts) * 4 / 3;
    const PixelBox box = LimitOf(kind);
    if (w > box.maxWidth || h > box.maxHeight) {
        if (w * box.maxHeight > h * box.maxWidth) {
            h = h * box.maxWidth / w;
            w = box.maxWidth;
        } else {
            w = w * box.maxHeight / h;
            h = box.maxHeight;
        }
    }
    *width = static_cast<int>(std::max(1L, w));
    *height = static_cast<int>(std::max(1L, h));
}

}  // namespace

std::string ConvertErrorText(int code)
{
    if (code == wbconv::kUnsupported) return "不支持该类型文档";
    if (code == wbconv::kRendererFailed) return "虚拟打印机初始化失败";
    char text[64];
    std::snprintf(text, sizeof text, "未知错误%d", code);
    return text;
}

bool ShowsConvertError(const DocConvertResult& result)
{
    return result.end == DocConvertResult::End::Failed && result.kind == CDocConverter::kOther;
}

CDocConverter::CDocConverter() = default;

CDocConverter::~CDocConverter()
{
    m_runner.Stop();
    JoinThread();
}

CDocConverter::Kind CDocConverter::KindOf(const std::string& ext)
{
    if (ext == ".doc" || ext == ".docx" || ext == ".txt" || ext == ".rtf") return kWord;
    if (ext == ".xls" || ext == ".xlsx") return kExcel;
    if (ext == ".ppt" || ext == ".pptx") return kPowerPoint;
    return kOther;
}

std::string CDocConverter::GetName() const { return m_name; }

std::string CDocConverter::GetPagePath(int i) const
{
    if (m_kind == kOther) {
        return i == 1 ? m_folder + "/" + m_name + ".jpg" : m_folder + "/" + m_name + "(" + std::to_string(i) + ").jpg";
    }
    return m_folder + "/" + m_name + std::to_string(i) + ".jpg";
}

bool CDocConverter::Start(const char* source, const char* folder)
{
    if (!source || !folder || !m_idle.load()) return false;
    JoinThread();
    std::error_code ec;
    m_source = source;
    m_folder = fs::absolute(folder, ec).lexically_normal().string();
    while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
    const fs::path src(m_source);
    m_name = LowerAscii(src.stem().string());
    m_extension = src.extension().string();
    m_kind = KindOf(LowerAscii(m_extension));
    m_workingCopy = m_folder + "/" + m_name + m_extension;
    if (!fs::copy_file(src, m_workingCopy, fs::copy_options::overwrite_existing, ec)) {
        m_workingCopy = fs::absolute(src, ec).string();
    }
    m_pageCount = 0;
    m_shared = wbconv::kRunning;
    m_runner.Reset();
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeLimitMs);
    m_idle = false;
    StartThread();
    return true;
}

void CDocConverter::Cancel()
{
    m_runner.Stop();
    if (m_progress) m_progress->End();
}

void CDocConverter::Wait() { JoinThread(); }

int CDocConverter::ThreadProc()
{
    if (m_progress) m_progress->Begin();
    DocConvertResult result = Convert();
    result.kind = m_kind;
    if (m_progress) m_progress->End();
    if (result.end == DocConvertResult::End::Cancelled) {
        g_TraceLog.Write("stop event cancel convert files=%s\n", m_workingCopy.c_str());
    }
    m_pageCount = result.end == DocConvertResult::End::Done ? result.pages : 0;
    m_shared = result.code;
    m_idle = true;
    if (m_sink) m_sink->OnConvertEnd(this, result);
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

DocConvertResult CDocConverter::FromChild(const CChildRunner::Outcome& outcome) const
{
    switch (outcome.end) {
    case CChildRunner::End::TimedOut: return Failure(DocConvertResult::End::Failed, wbconv::kTimedOut);
    case CChildRunner::End::Stopped: return Failure(DocConvertResult::End::Cancelled, 0);
    default: return Failure(DocConvertResult::End::Failed, wbconv::kUnsupported);
    }
}

DocConvertResult CDocConverter::Convert()
{
    std::error_code ec;
    const std::string stage = m_folder + "/.convert-" + std::to_string(++m_stageCounter);
    fs::remove_all(stage, ec);
    if (!fs::create_directories(stage, ec)) {
        g_TraceLog.Write("CDocConverter: no staging folder %s\n", stage.c_str());
        return Failure(DocConvertResult::End::Failed, wbconv::kRendererFailed);
    }
    std::string pdf = m_workingCopy;
    DocConvertResult result;
    result.end = DocConvertResult::End::Done;
    m_officeMs = 0;
    if (LowerAscii(m_extension) != ".pdf") {
        const auto begin = std::chrono::steady_clock::now();
        result = OfficeToPdf(stage, &pdf);
        m_officeMs = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count());
    }
    if (result.end == DocConvertResult::End::Done) result = RenderPages(pdf, stage);
    fs::remove_all(stage, ec);
    return result;
}

DocConvertResult CDocConverter::OfficeToPdf(const std::string& stage, std::string* pdf)
{
    // A profile of its own for this folder, so conversions of two programs never meet in
    // one office process or lock each other's profile.
    const std::vector<std::string> args = {
        "-env:UserInstallation=" + FileUrl(m_folder + "/.office-profile"),
        "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
        "--convert-to", "pdf", "--outdir", stage, m_workingCopy};
    *pdf = stage + "/" + fs::path(m_workingCopy).stem().string() + ".pdf";
    // The office program now and then quits without a PDF while another one sets up its
    // profile on a busy machine; a second try tells that apart from a document it cannot read.
    for (int attempt = 1;; ++attempt) {
        const CChildRunner::Outcome outcome = m_runner.Run(m_tools.office, args, Deadline());
        if (outcome.end == CChildRunner::End::NotStarted) {
            g_TraceLog.Write("CDocConverter: %s could not be started\n", m_tools.office.c_str());
            return Failure(DocConvertResult::End::NoProgram, wbconv::kRendererFailed);
        }
        if (outcome.end != CChildRunner::End::Exited) return FromChild(outcome);
        std::error_code ec;
        if (fs::is_regular_file(*pdf, ec)) break;
        g_TraceLog.Write("CDocConverter: %s gave no PDF for %s (exit %d, try %d)\n", m_tools.office.c_str(),
                         m_workingCopy.c_str(), outcome.exitCode, attempt);
        if (attempt == 2) return Failure(DocConvertResult::End::Failed, wbconv::kUnsupported);
    }
    DocConvertResult done;
    done.end = DocConvertResult::End::Done;
    done.code = wbconv::kOk;
    return done;
}

DocConvertResult CDocConverter::RenderPages(const std::string& pdf, const std::string& stage)
{
    std::string text;
    const CChildRunner::Outcome info = m_runner.Run(m_tools.pdfInfo, {pdf}, Deadline(), &text);
    if (info.end == CChildRunner::End::NotStarted) return Failure(DocConvertResult::End::Failed, wbconv::kRendererFailed);
    if (info.end != CChildRunner::End::Exited) return FromChild(info);
    qv::doc::PdfInfo pdfInfo;
    if (info.exitCode != 0 || !qv::doc::ParsePdfInfo(text, &pdfInfo)) {
        g_TraceLog.Write("CDocConverter: %s is no readable PDF (exit %d)\n", pdf.c_str(), info.exitCode);
        return Failure(DocConvertResult::End::Failed, wbconv::kUnsupported);
    }
    int width = 0, height = 0;
    PicturePixels(m_kind, pdfInfo, &width, &height);
    const int n = pdfInfo.pages;
    if (m_progress) m_progress->SetTotal(n);
    std::vector<std::string> pictures;
    for (int i = 1; i <= n; ++i) {
        const std::string prefix = stage + "/p" + std::to_string(i);
        const std::string page = std::to_string(i);
        const CChildRunner::Outcome r = m_runner.Run(
            m_tools.pdfToPictures,
            {"-f", page, "-l", page, "-singlefile", "-jpeg", "-scale-to-x", std::to_string(width), "-scale-to-y",
             std::to_string(height), pdf, prefix},
            Deadline());
        if (r.end == CChildRunner::End::NotStarted) return Failure(DocConvertResult::End::Failed, wbconv::kRendererFailed);
        if (r.end != CChildRunner::End::Exited) return FromChild(r);
        std::error_code ec;
        if (r.exitCode != 0 || !fs::is_regular_file(prefix + ".jpg", ec)) {
            g_TraceLog.Write("CDocConverter: page %d of %s not rendered (exit %d)\n", i, pdf.c_str(), r.exitCode);
            return Failure(DocConvertResult::End::Failed, wbconv::kUnsupported);
        }
        pictures.push_back(prefix + ".jpg");
        if (m_progress) m_progress->Step(i);
    }
    // All pages exist: now they take their page names.
    for (int i = 1; i <= n; ++i) {
        std::error_code ec;
        fs::rename(pictures[static_cast<std::size_t>(i - 1)], GetPagePath(i), ec);
        if (ec) {
            g_TraceLog.Write("CDocConverter: %s not placed: %s\n", GetPagePath(i).c_str(), ec.message().c_str());
            for (int j = 1; j < i; ++j) fs::remove(GetPagePath(j), ec);
            return Failure(DocConvertResult::End::Failed, wbconv::kRendererFailed);
        }
    }
    DocConvertResult done;
    done.end = DocConvertResult::End::Done;
    done.code = wbconv::kOk;
    done.pages = n;
    return done;
}
