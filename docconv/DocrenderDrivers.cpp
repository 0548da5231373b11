// The drivers of the conversion engine: every document kind but pictures becomes a PDF
// through the office suite (headless, with the engine's private profile) and every PDF
// becomes JPEG pages through poppler, each helper program a job of the job monitor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/TraceLog.h"
#include "docconv/DocrenderEngine.h"
#include "docconv/DocrenderResult.h"
#include "docconv/DocumentKind.h"
#include "docconv/OfficeConfinement.h"
#include "docconv/OfficeInput.h"
#include "docconv/OfficeJail.h"
#include "docconv/PdfInfo.h"
#include "docconv/StagedFile.h"
#include "platform/Paths.h"
#include "printprefs/Rasterprefs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultDpi = 150;
constexpr int kDefaultQuality = 75;
// Each sheet on one page: as wide as the sheet, as tall as it needs.
constexpr const char* kSheetFilter =
    "pdf:calc_pdf_Export:{\"SinglePageSheets\":{\"type\":\"boolean\",\"value\":\"true\"}}";

// Documents are read whole for their checks and rewrites only up to this size; a larger
// one goes to the office suite as it is, unless it needs a rewrite (then it is refused).
constexpr std::size_t kMaxPreparedBytes = 64u << 20;
// The web kinds: pages open in the word processor's own HTML import, which lays them out
// as printed pages (the web layout prints a blank first page and loses the heading).
constexpr const char* kHtmlImport = "HTML (StarWriter)";
// Cleaned RTF and plain text go to their own imports by name: the suite's type detection,
// which reads the content, never runs on them.
constexpr const char* kRtfImport = "Rich Text Format";
constexpr const char* kTextImport = "Text";

// The office profile's settings: the suite reads nothing but the document it converts.
// Linked pictures and OLE links stay unloaded (links from a document outside the trusted
// locations, of which there are none, are blocked), links and fields are never updated
// from their sources, every connection goes to a proxy on a loopback port where nothing
// listens (no host is exempt), and no macro runs.
constexpr const char* kProfileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Field" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Chart" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetProxyType" oor:op="fuse"><value>2</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetNoProxy" oor:op="fuse"><value></value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyPort" oor:op="fuse"><value>9</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyPort" oor:op="fuse"><value>9</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetFTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetFTPProxyPort" oor:op="fuse"><value>9</value></prop></item>
</oor:items>
)";

constexpr const char* kSettingsFile = "registrymodifications.xcu";

// The profile's "user" folder, opened without following a link: whatever else the office
// program left under that name (a link, a file) goes, and a folder takes its place.
int OpenUserFolder(const std::string& profile)
{
    const int folder = open(profile.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int user = openat(folder, "user", kFlags);
    if (user < 0) {
        if (errno != ENOENT)
            unlinkat(folder, "user", 0);
        if (mkdirat(folder, "user", 0700) == 0 || errno == EEXIST)
            user = openat(folder, "user", kFlags);
    }
    close(folder);
    return user;
}

// Checked after the office program set up the profile and before each copy of it: the
// suite keeps its own settings beside ours in the file; a file that lacks one of ours is
// written anew. The office program wrote the folder: nothing in it is followed.
bool WriteProfileSettings(const std::string& profile)
{
    if (!qv::MakeDirs(profile, 0700))
        return false;
    const int user = OpenUserFolder(profile);
    if (user < 0)
        return false;
    std::string present;
    bool complete = qv::ReadFileBytesAt(user, kSettingsFile, present, O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    const std::string_view ours(kProfileSettings);
    for (std::size_t at = ours.find("<item "); complete && at != std::string_view::npos;
         at = ours.find("<item ", at + 1)) {
        complete = present.find(ours.substr(at, ours.find('\n', at) - at)) != std::string::npos;
    }
    // Written beside it and renamed over it: a link in its place is replaced, not followed.
    const bool ok = complete || qv::WriteFileAtomicAt(user, kSettingsFile, kProfileSettings, 0600);
    close(user);
    return ok;
}

// A path as a file URL for the office suite's profile option.
std::string FileUrl(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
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

// The office program's options for a headless run in a profile folder.
std::vector<std::string> OfficeOptions(const std::string& profile)
{
    return {"-env:UserInstallation=" + FileUrl(profile),
            "--headless",
            "--invisible",
            "--nologo",
            "--norestore",
            "--nodefault",
            "--nolockcheck"};
}

// Whether a program can be started: a path, or a name found on PATH.
bool ProgramExists(const std::string& program)
{
    return !qv::doc::FindProgram(program).empty();
}

std::string LowerExtension(const std::string& source)
{
    std::string e = CDocrenderEngine::ExtensionOf(source, ".doc");
    for (char& c : e) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return e;
}

// What a document is made into before the office suite gets it.
enum class Preparation {
    kAsItIs,     // an office container: its import reads nothing outside (the profile's settings)
    kRtf,        // RTF without field instructions
    kPage,       // a web page made safe
    kArchive,    // the page a web archive holds, made safe
    kXmlSource,  // the page of the XML's source text
    kText,       // plain text, read by the text import whatever it holds
    kRefused,    // a kind its name does not claim, or one that cannot be made safe
};

// By what the document is (its first bytes, as the suite's type detection reads them) and
// what its name claims. Web names are made into pages whatever they hold; text names are
// text; the office names take their containers, and RTF and web pages cleaned (as their
// programs open those too), the word processor's plain text too; a metafile name takes a
// metafile. Every other kind is refused: XML and what is made of it (SVG, flat
// OpenDocument), PDF and pictures under an office name, bytes of no known kind.
Preparation PreparationFor(CDocrenderEngine::App app, const std::string& extension, qv::doc::DocumentKind kind,
                           bool importNamed)
{
    using qv::doc::DocumentKind;
    if (app == CDocrenderEngine::kBrowser) {
        if (kind == DocumentKind::kRtf)
            return Preparation::kRtf;
        if (extension == ".mht")
            return Preparation::kArchive;
        return extension == ".xml" ? Preparation::kXmlSource : Preparation::kPage;
    }
    if (extension == ".txt" || extension == ".log")
        return kind == DocumentKind::kRtf ? Preparation::kRtf : Preparation::kText;
    // An import named by the driver reads the document as its kind, whatever it holds.
    if (importNamed)
        return Preparation::kAsItIs;
    if (app == CDocrenderEngine::kDrawing)
        return kind == DocumentKind::kMetafile ? Preparation::kAsItIs : Preparation::kRefused;
    switch (kind) {
    case DocumentKind::kRtf: return Preparation::kRtf;
    case DocumentKind::kHtml: return Preparation::kPage;
    case DocumentKind::kOle2:
    case DocumentKind::kZip: return Preparation::kAsItIs;
    case DocumentKind::kText:
        return app == CDocrenderEngine::kWordProcessor ? Preparation::kText : Preparation::kRefused;
    default: return Preparation::kRefused;
    }
}

void RemoveStage(const std::string& stage)
{
    std::error_code ec;
    if (!stage.empty())
        fs::remove_all(stage, ec);
}

}  // namespace

void CDocrenderEngine::CountDriverCall()
{
    const int old = m_count;
    m_count = old + 1;
    if (old > kRestartAfter) {
        CloseApplications();
        m_count = 0;
    }
}

bool CDocrenderEngine::StartApp(App app)
{
    if (app == kPdf) {
        m_running[app] = ProgramExists(m_tools.pdfInfo) && ProgramExists(m_tools.pdfToPictures);
    } else {
        m_running[app] = ProgramExists(m_tools.office) && qv::MakeDirs(m_profileDir);
    }
    if (!m_running[app])
        g_TraceLog.Write("CDocrenderEngine: application %d cannot be started\n", static_cast<int>(app));
    return m_running[app];
}

void CDocrenderEngine::CloseApp(App app)
{
    // The applications live only as long as their jobs: closing one ends what is left.
    std::lock_guard<std::mutex> lock(m_cleanerMutex);
    if (m_monitor)
        m_monitor->DeleteAllJobs();
    m_running[app] = false;
}

int CDocrenderEngine::RunJob(const std::string& program, const std::vector<std::string>& args, bool keepOutput,
                             CPrinterMonitorThread::Outcome* outcome)
{
    if (m_cancelled)
        return DOCRENDER_ERR_TIMEOUT;
    if (!m_monitor)
        return DOCRENDER_ERR_APPSTART;
    m_monitor->ClearJob();
    const std::uint32_t id = m_monitor->AddJob(program, args, keepOutput);
    if (id == 0)
        return DOCRENDER_ERR_APPSTART;
    // A cancel since the check above found no job to delete: the program goes now. Either
    // the cancel's delete sees the queued job or this sees its flag.
    if (m_cancelled)
        m_monitor->DeleteJob(id);
    if (!m_monitor->WaitJob(m_jobTimeout)) {
        const std::uint32_t late = m_monitor->GetJobId();
        m_monitor->ClearJob();
        m_monitor->DeleteJob(late);
        m_monitor->WaitJob(std::max(1, m_jobTimeout / 2));
        CPrinterMonitorThread::Outcome ignored;
        m_monitor->JobOutcome(late, &ignored);
        g_TraceLog.Write("CDocrenderEngine: %s ran past %d s and was deleted\n", program.c_str(), m_jobTimeout);
        return DOCRENDER_ERR_TIMEOUT;
    }
    // Another job leaving the queue also sets the event: wait for this one. The event is
    // cleared before the look, so this job ending in between still wakes the wait.
    for (;;) {
        m_monitor->ClearJob();
        if (m_monitor->JobOutcome(id, outcome))
            break;
        if (!m_monitor->WaitJob(m_jobTimeout)) {
            m_monitor->DeleteJob(id);
            return DOCRENDER_ERR_TIMEOUT;
        }
    }
    if (m_cancelled || !outcome->exited)
        return DOCRENDER_ERR_TIMEOUT;
    return DOCRENDER_OK;
}

int CDocrenderEngine::CheckJail()
{
    if (m_jail == kRefused)
        return DOCRENDER_ERR_UNCONFINED;
    if (m_jail != kJailUntried)
        return DOCRENDER_OK;
    // Each is tried with a program that does nothing: its exit code, -1 where it did not run.
    int exitCode = -1;
    const auto tryRun = [this, &exitCode](const std::string& program, const std::vector<std::string>& args) {
        CPrinterMonitorThread::Outcome outcome;
        const int r = RunJob(program, args, false, &outcome);
        exitCode = r == DOCRENDER_OK ? outcome.exitCode : -1;
        return r;
    };
    const char* why = "none is set";
    if (!m_tools.jail.empty() && !ProgramExists(m_tools.jail)) {
        why = "it is not installed";
    } else if (!m_tools.jail.empty()) {
        if (tryRun(m_tools.jail, qv::doc::JailArguments("true", {}, m_profileDir, m_profileDir)) ==
            DOCRENDER_ERR_TIMEOUT)
            return DOCRENDER_ERR_TIMEOUT;
        if (exitCode == 0) {
            m_jail = kJailOn;
            return DOCRENDER_OK;
        }
        why = "it cannot start here: no unprivileged user namespaces";
    }
    // The fallback: the helper confines itself and runs the program.
    const std::string confine = ConfinementProgram();
    std::string missing = "the confinement helper " + m_tools.confine + " is not installed";
    if (!confine.empty()) {
        if (tryRun(confine, qv::doc::ConfinementArguments("true", {}, m_profileDir, m_profileDir)) ==
            DOCRENDER_ERR_TIMEOUT)
            return DOCRENDER_ERR_TIMEOUT;
        if (exitCode == 0) {
            m_jail = kConfined;
            g_TraceLog.Write(
                "CDocrenderEngine: the office program runs confined (Landlock %d) without a jail (%s: %s)\n",
                qv::doc::LandlockAbi(), m_tools.jail.c_str(), why);
            return DOCRENDER_OK;
        }
        missing = qv::doc::ConfinementMissing(exitCode);
        if (missing.empty())
            missing = "the confinement helper " + confine + " failed (exit " + std::to_string(exitCode) + ")";
    }
    if (m_tools.allowUnconfined) {
        m_jail = kUnconfined;
        g_TraceLog.Write(
            "CDocrenderEngine: the office program runs without a jail (%s: %s) or confinement (%s), as the "
            "settings allow\n",
            m_tools.jail.c_str(), why, missing.c_str());
        return DOCRENDER_OK;
    }
    m_jail = kRefused;
    g_TraceLog.Write(
        "CDocrenderEngine: office documents are refused: the office program can be neither jailed (%s: "
        "%s; install bubblewrap and allow unprivileged user namespaces) nor confined (%s)\n",
        m_tools.jail.c_str(), why, missing.c_str());
    return DOCRENDER_ERR_UNCONFINED;
}

std::string CDocrenderEngine::ConfinementProgram() const
{
    const std::string& helper = m_tools.confine;
    if (helper.empty() || helper.find('/') != std::string::npos)
        return helper.empty() || access(helper.c_str(), X_OK) != 0 ? std::string() : helper;
    // Installed beside this library; never looked for on PATH.
    static const int anchor = 0;
    const std::string beside = qv::GetModuleDir(&anchor) + helper;
    return access(beside.c_str(), X_OK) == 0 ? beside : std::string();
}

int CDocrenderEngine::RunOffice(const std::vector<std::string>& args, const std::string& profile,
                                const std::string& stage, CPrinterMonitorThread::Outcome* outcome)
{
    if (m_jail == kJailOn)
        return RunJob(m_tools.jail, qv::doc::JailArguments(m_tools.office, args, profile, stage), false, outcome);
    if (m_jail == kConfined) {
        return RunJob(ConfinementProgram(), qv::doc::ConfinementArguments(m_tools.office, args, profile, stage), false,
                      outcome);
    }
    return RunJob(m_tools.office, args, false, outcome);
}

int CDocrenderEngine::FreshProfile()
{
    std::error_code ec;
    // A temporary-file cleaner or the user may take the profile away between jobs: it is
    // set up again, in the runtime folder made anew when that went too.
    if (m_profileMade && !fs::is_directory(fs::symlink_status(m_profileDir + "made", ec))) {
        g_TraceLog.Write("CDocrenderEngine: the office profile %smade is gone; it is set up again\n",
                         m_profileDir.c_str());
        m_profileMade = false;
        if (!qv::IsDirectory(m_profileDir))
            m_profileDir = qv::GetRuntimeDir() + fs::path(m_profileDir).parent_path().filename().string() + "/";
    }
    const std::string made = m_profileDir + "made";
    const std::string profile = m_profileDir + "profile";
    if (!m_profileMade) {
        // The office program's first start in a profile sets it up, which is slow: it is
        // done once, with no document, and the result copied for every job.
        fs::remove_all(made, ec);
        if (!WriteProfileSettings(made))
            return DOCRENDER_ERR_APPSTART;
        std::vector<std::string> args = OfficeOptions(made);
        args.push_back("--terminate_after_init");
        CPrinterMonitorThread::Outcome outcome;
        const int r = RunOffice(args, made, made, &outcome);
        if (r == DOCRENDER_ERR_TIMEOUT)
            return r;
        m_profileMade = true;
    }
    // Where the set-up failed each job sets up its own copy; ours stay in it either way,
    // and come back when a cleaner took the file since.
    if (!WriteProfileSettings(made))
        return DOCRENDER_ERR_APPSTART;
    fs::remove_all(profile, ec);
    if (ec)
        return DOCRENDER_ERR_APPSTART;
    fs::copy(made, profile, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // What cannot be copied (a part taken while it was copied) is set up anew next time.
        g_TraceLog.Write("CDocrenderEngine: the office profile was not copied: %s\n", ec.message().c_str());
        m_profileMade = false;
        return DOCRENDER_ERR_APPSTART;
    }
    return DOCRENDER_OK;
}

std::string CDocrenderEngine::MakeStage(const std::string& target)
{
    std::error_code ec;
    const fs::path folder = fs::absolute(fs::path(target), ec).parent_path();
    const std::string stage =
        (folder / (".docrender-" + std::to_string(getpid()) + "-" + std::to_string(++m_stageCounter))).string();
    fs::remove_all(stage, ec);
    return fs::create_directory(stage, ec) ? stage : std::string();
}

int CDocrenderEngine::OfficeDriver(App app, const std::string& source, const std::string& target,
                                   const char* exportFilter, const char* importFilter)
{
    CountDriverCall();
    if (!m_running[app]) {
        CloseApp(app);
        if (!StartApp(app))
            return DOCRENDER_ERR_APPSTART;
    }
    if (const int jail = CheckJail(); jail != DOCRENDER_OK)
        return jail;
    const std::string stage = MakeStage(target);
    if (stage.empty())
        return DOCRENDER_ERR_SOURCE;
    // The office suite sees the document under a plain name of ours in the staging folder;
    // it names its PDF after it.
    std::string input;
    const int prepared = PrepareInput(app, source, stage, &input, &importFilter);
    // A rewritten document is a text document now, whatever its name said.
    if (importFilter == kHtmlImport || importFilter == kRtfImport || importFilter == kTextImport)
        exportFilter = "pdf";
    const int profiled = prepared == DOCRENDER_OK ? FreshProfile() : prepared;
    if (profiled != DOCRENDER_OK) {
        RemoveStage(stage);
        return profiled;
    }
    // The PDF is taken out of the staging folder into a folder the jail never had.
    const std::string copies = qv::doc::MakePrivateFolder(fs::path(stage).parent_path().string());
    if (copies.empty()) {
        RemoveStage(stage);
        return DOCRENDER_ERR_SOURCE;
    }
    const std::string pdf = copies + "/document.pdf";
    std::vector<std::string> args = OfficeOptions(m_profileDir + "profile");
    if (importFilter)
        args.push_back(std::string("--infilter=") + importFilter);
    args.insert(args.end(), {"--convert-to", exportFilter, "--outdir", stage, input});
    // The office program now and then quits without a PDF while it sets up its profile on
    // a busy machine; a second try tells that apart from a document it cannot read.
    for (int attempt = 1;; ++attempt) {
        CPrinterMonitorThread::Outcome outcome;
        const int r = RunOffice(args, m_profileDir + "profile", stage, &outcome);
        if (r != DOCRENDER_OK) {
            RemoveStage(stage);
            RemoveStage(copies);
            if (r == DOCRENDER_ERR_APPSTART)
                m_running[app] = false;
            return r;
        }
        // Only a regular file of that name, not a link nor anything else the program left.
        if (qv::doc::CopyStagedFile(stage, "document.pdf", pdf))
            break;
        g_TraceLog.Write("CDocrenderEngine: no PDF of %s (exit %d, try %d)\n", source.c_str(), outcome.exitCode,
                         attempt);
        if (attempt == 2) {
            RemoveStage(stage);
            RemoveStage(copies);
            CloseApp(app);
            return DOCRENDER_ERR_SOURCE;
        }
    }
    RemoveStage(stage);
    const int r = RenderPdf(pdf, target);
    RemoveStage(copies);
    return r;
}

int CDocrenderEngine::PrepareInput(App app, const std::string& source, const std::string& stage, std::string* input,
                                   const char** importFilter)
{
    const std::string extension = LowerExtension(source);
    std::error_code ec;
    const auto size = fs::file_size(source, ec);
    if (ec)
        return DOCRENDER_ERR_SOURCE;
    // The kind is told by the first bytes; the whole document is read only when it is
    // small enough to be checked or rewritten in memory.
    std::string bytes;
    std::ifstream in(source, std::ios::binary);
    bytes.resize(size <= kMaxPreparedBytes ? size : qv::doc::kKindHeadBytes);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return DOCRENDER_ERR_SOURCE;
    const bool whole = bytes.size() == size;
    if (whole && qv::doc::NeedsPassword(bytes)) {
        g_TraceLog.Write("CDocrenderEngine: %s needs a password\n", source.c_str());
        return DOCRENDER_ERR_PASSWORD;
    }
    // The content decides what the document is, as it does for the office suite's own
    // type detection; the name decides what it may be.
    Preparation preparation = PreparationFor(app, extension, qv::doc::KindOf(bytes), *importFilter != nullptr);
    if (preparation == Preparation::kRefused) {
        if (m_tools.rewriteInput) {
            g_TraceLog.Write("CDocrenderEngine: %s is no document of the kind its name says\n", source.c_str());
            return DOCRENDER_ERR_SOURCE;
        }
        preparation = Preparation::kAsItIs;
    }
    if (preparation == Preparation::kAsItIs || preparation == Preparation::kText) {
        *input = stage + "/document" + extension;
        if (preparation == Preparation::kText)
            *importFilter = kTextImport;
        // The jail and the confinement show the office program the staging folder only: a
        // link out of it would lead nowhere.
        if (m_jail == kUnconfined)
            fs::create_symlink(fs::absolute(source, ec), *input, ec);
        if (m_jail != kUnconfined || ec)
            fs::copy_file(source, *input, ec);
        return ec ? DOCRENDER_ERR_SOURCE : DOCRENDER_OK;
    }
    if (!whole) {
        g_TraceLog.Write("CDocrenderEngine: %s is too large to be made safe\n", source.c_str());
        return DOCRENDER_ERR_SOURCE;
    }
    std::string page;
    // Cleaning a page may take a while on a large one: a cancel stops it too.
    const qv::doc::PageLimits limits{qv::doc::MaxPageBytes(bytes.size()), &m_cancelled};
    qv::doc::PageResult made = qv::doc::PageResult::kMade;
    const bool rtf = preparation == Preparation::kRtf;
    if (!m_tools.rewriteInput) {
        page = bytes;
    } else if (rtf) {
        std::optional<std::string> cleaned = qv::doc::RtfWithoutFieldInstructions(bytes);
        if (!cleaned) {
            g_TraceLog.Write("CDocrenderEngine: %s holds a number RTF readers read differently\n", source.c_str());
            return DOCRENDER_ERR_SOURCE;
        }
        page = std::move(*cleaned);
    } else if (preparation == Preparation::kArchive) {
        made = qv::doc::MhtPage(bytes, limits, &page);
        if (made == qv::doc::PageResult::kNoPage)
            made = qv::doc::SafeHtml(bytes, limits, &page);
    } else if (preparation == Preparation::kXmlSource) {
        made = qv::doc::XmlSourcePage(bytes, limits, &page);
    } else {
        made = qv::doc::SafeHtml(bytes, limits, &page);
    }
    if (made == qv::doc::PageResult::kCancelled)
        return DOCRENDER_ERR_TIMEOUT;
    if (made == qv::doc::PageResult::kUnknownCharset) {
        g_TraceLog.Write("CDocrenderEngine: %s is in a charset that cannot be read\n", source.c_str());
        return DOCRENDER_ERR_SOURCE;
    }
    if (made != qv::doc::PageResult::kMade) {
        g_TraceLog.Write("CDocrenderEngine: %s would make a page of more than %zu bytes\n", source.c_str(),
                         limits.maxBytes);
        return DOCRENDER_ERR_SOURCE;
    }
    *input = stage + (rtf ? "/document.rtf" : "/document.html");
    *importFilter = rtf ? kRtfImport : kHtmlImport;
    std::ofstream out(*input, std::ios::binary | std::ios::trunc);
    out << page;
    return out.flush() ? DOCRENDER_OK : DOCRENDER_ERR_SOURCE;
}

int CDocrenderEngine::SpreadsheetDriver(const std::string& source, const std::string& target)
{
    return OfficeDriver(kSpreadsheet, source, target, kSheetFilter);
}

int CDocrenderEngine::WordDriver(const std::string& source, const std::string& target)
{
    return OfficeDriver(kWordProcessor, source, target, "pdf");
}

int CDocrenderEngine::PresentationDriver(const std::string& source, const std::string& target)
{
    return OfficeDriver(kPresentation, source, target, "pdf");
}

int CDocrenderEngine::DrawingDriver(const std::string& source, const std::string& target)
{
    // The office suite here imports AutoCAD's interchange format (DXF) only: its binary
    // drawings (.dwg) are a kind it cannot convert.
    if (LowerExtension(source) == ".dwg") {
        g_TraceLog.Write("CDocrenderEngine: %s: DWG drawings are not converted\n", source.c_str());
        return DOCRENDER_ERR_UNSUPPORTED;
    }
    return OfficeDriver(kDrawing, source, target, "pdf", "DXF - AutoCAD Interchange");
}

int CDocrenderEngine::DiagramDriver(const std::string& source, const std::string& target)
{
    return OfficeDriver(kDiagram, source, target, "pdf");
}

int CDocrenderEngine::BrowserDriver(const std::string& source, const std::string& target)
{
    return OfficeDriver(kBrowser, source, target, "pdf");
}

int CDocrenderEngine::PdfDriver(const std::string& source, const std::string& target)
{
    CountDriverCall();
    if (!m_running[kPdf]) {
        CloseApp(kPdf);
        if (!StartApp(kPdf))
            return DOCRENDER_ERR_APPSTART;
    }
    std::error_code ec;
    return RenderPdf(fs::absolute(source, ec).string(), target);
}

int CDocrenderEngine::RenderPdf(const std::string& pdf, const std::string& target)
{
    CRasterprefs prefs(m_printerName.c_str());
    int quality = prefs.GetJPEGQuality();
    if (quality <= 0 || quality > 100)
        quality = kDefaultQuality;
    std::vector<std::string> args = {"-jpeg", "-jpegopt", "quality=" + std::to_string(quality)};
    const int maxPages = prefs.GetPrintMaxPage();
    m_pageLimit = maxPages > 0 ? maxPages : kDefaultPageLimit;
    // The page count first: a document past the limit is refused before any page is made.
    CPrinterMonitorThread::Outcome info;
    const int r = RunJob(m_tools.pdfInfo, {pdf}, true, &info);
    if (r != DOCRENDER_OK)
        return r;
    qv::doc::PdfInfo pdfInfo;
    if (info.exitCode != 0 || !qv::doc::ParsePdfInfo(info.output, &pdfInfo)) {
        g_TraceLog.Write("CDocrenderEngine: %s is no readable PDF (exit %d)\n", pdf.c_str(), info.exitCode);
        std::string bytes;
        std::error_code ec;
        const auto size = fs::file_size(pdf, ec);
        if (!ec && size <= kMaxPreparedBytes && qv::ReadFileBytes(pdf, bytes) && qv::doc::NeedsPassword(bytes))
            return DOCRENDER_ERR_PASSWORD;
        return DOCRENDER_ERR_SOURCE;
    }
    if (pdfInfo.pages > m_pageLimit) {
        g_TraceLog.Write("CDocrenderEngine: %s has %d pages, more than the limit of %d\n", pdf.c_str(), pdfInfo.pages,
                         m_pageLimit);
        return DOCRENDER_ERR_TOO_MANY_PAGES;
    }
    const int pages = pdfInfo.pages;
    if (m_fit.dpi > 0) {
        long w = static_cast<long>(pdfInfo.widthPts) * m_fit.dpi / 72;
        long h = static_cast<long>(pdfInfo.heightPts) * m_fit.dpi / 72;
        if (m_fit.maxWidth > 0 && m_fit.maxHeight > 0 && (w > m_fit.maxWidth || h > m_fit.maxHeight)) {
            if (w * m_fit.maxHeight > h * m_fit.maxWidth) {
                h = h * m_fit.maxWidth / w;
                w = m_fit.maxWidth;
            } else {
                w = w * m_fit.maxHeight / h;
                h = m_fit.maxHeight;
            }
        }
        args.insert(args.end(),
                    {"-scale-to-x", std::to_string(std::max(1L, w)), "-scale-to-y", std::to_string(std::max(1L, h))});
    } else {
        int across = kDefaultDpi, down = kDefaultDpi;
        CRasterprefs::ResolutionDpi(prefs.GetResolution(), &across, &down);
        args.insert(args.end(), {"-rx", std::to_string(across), "-ry", std::to_string(down)});
    }
    if (m_pageSink)
        m_pageSink->OnPageTotal(pages);
    const int depth = prefs.GetColorDepth();
    if (depth == CD_1BIT || depth == CD_8BIT_16GRAY || depth == CD_8BIT_256GRAY)
        args.push_back("-gray");
    // The pictures go into a fresh folder of the renderer's own, beside the target.
    std::error_code ec;
    const std::string pictures = qv::doc::MakePrivateFolder(fs::absolute(target, ec).parent_path().string());
    if (pictures.empty())
        return DOCRENDER_ERR_SOURCE;
    args.push_back(pdf);
    args.push_back(pictures + "/page");
    CPrinterMonitorThread::Outcome rendered;
    int rr = RunJob(m_tools.pdfToPictures, args, false, &rendered);
    if (rr == DOCRENDER_OK && rendered.exitCode != 0) {
        g_TraceLog.Write("CDocrenderEngine: pages of %s not rendered (exit %d)\n", pdf.c_str(), rendered.exitCode);
        rr = DOCRENDER_ERR_SOURCE;
    }
    if (rr == DOCRENDER_OK)
        rr = PlacePages(pictures, target, pages);
    RemoveStage(pictures);
    return rr;
}

int CDocrenderEngine::PlacePages(const std::string& pictures, const std::string& target, int pages)
{
    // The names pdftoppm gives: the page number padded to the width of the page count.
    const int width = static_cast<int>(std::to_string(pages).size());
    std::vector<std::string> names;
    for (int i = 1; i <= pages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%0*d.jpg", width, i);
        if (!qv::doc::IsStagedRegularFile(pictures, name)) {
            g_TraceLog.Write("CDocrenderEngine: no picture %s of %d pages\n", name, pages);
            return DOCRENDER_ERR_SOURCE;
        }
        names.emplace_back(name);
    }
    std::error_code ec;
    for (int i = 1; i <= pages; ++i) {
        fs::rename(pictures + "/" + names[static_cast<std::size_t>(i - 1)], PagePath(target, i), ec);
        if (ec) {
            g_TraceLog.Write("CDocrenderEngine: %s not placed: %s\n", PagePath(target, i).c_str(),
                             ec.message().c_str());
            for (int j = 1; j < i; ++j)
                fs::remove(PagePath(target, j), ec);
            return DOCRENDER_ERR_SOURCE;
        }
        if (m_pageSink)
            m_pageSink->OnPageDone(i);
    }
    m_lastPages = pages;
    return DOCRENDER_OK;
}
