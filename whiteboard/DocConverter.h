#pragma once
// Turns a document into one picture per page in the whiteboard's temporary folder, on a
// worker thread of its own, through the suite's conversion library (libDocrender.so)
// bound to the whiteboard's virtual printer: office documents and everything else become
// a PDF in the office suite, whose pages poppler renders at the size the document's kind
// asks for. The pages of a word processor or a sheet then go through CGifExport, as the
// office programs' page copies did: a 256-colour GIF under the page's .jpg name (peers
// and whiteboard files read pictures by their bytes). Slides and the other kinds stay JPEG. Every helper program is a job with a deadline that Cancel ends at once. The
// pages are made in a staging folder and moved to their page names only when all of them
// exist, so a failed or cancelled conversion leaves no page picture behind.
//
// The outside converter program of the Windows suite, its named shared-memory result and
// the printed-page window messages have no counterpart here: the library runs inside this
// process, the result is kept in the converter (ReadShareMem), and the page progress
// comes from the library's page sink. Every kind, office documents too, goes through the
// one engine, and every failure is told by the library's code.
//
// Threads: Start, IsIdle, GetName, GetPageCount, SetPageCount and GetPagePath on the
// frame's thread; Cancel from any thread; the progress view and the sink are called on
// the worker (End also on the cancelling thread). Neither is called with a lock held.

#include <atomic>
#include <chrono>
#include <string>

#include <memory>
#include <mutex>

#include "docconv/Docrender.h"
#include "whiteboard/DocConvertResult.h"
#include "whiteboard/IConvertProgress.h"
#include "whiteboard/IDocConvertSink.h"
#include "whiteboard/WBThread.h"

class CDocConverter : public CWBThread {
public:
    enum Kind { kWord = 0, kExcel = 1, kPowerPoint = 2, kOther = 3 };
    // The programs used; tests put stand-ins in their place.
    using Tools = DocrenderTools;
    // The virtual printer the whiteboard converts on; made when it does not exist.
    static constexpr const char* kPrinterName = "Oblimar Printer";
    static constexpr std::uint32_t kDefaultTimeLimitMs = 180000;

    CDocConverter();
    ~CDocConverter() override;

    void SetProgress(IConvertProgress* progress) { m_progress = progress; }
    void SetSink(IDocConvertSink* sink) { m_sink = sink; }
    void SetTools(Tools tools) { m_tools = std::move(tools); }
    // Each step of a conversion (the office step, every poppler run) must end within this
    // time, rounded up to whole seconds.
    void SetTimeLimitMs(std::uint32_t ms) { m_timeLimitMs = ms; }

    // Only while idle; false (nothing started) otherwise. The folder must exist.
    bool Start(const char* source, const char* folder);
    void Cancel();
    bool IsIdle() const { return m_idle.load(); }
    // Waits for the worker of the last conversion to end (for teardown and tests).
    void Wait();

    int GetPageCount() const { return m_pageCount.load(); }
    void SetPageCount(int n) { m_pageCount = n; }
    std::string GetName() const;
    int GetKind() const { return m_kind; }
    // i from 1: kind 3 "<folder>/<name>.jpg" for page 1 and "<folder>/<name>(<i>).jpg"
    // after it; kinds 0 to 2 "<folder>/<name><i>.jpg".
    std::string GetPagePath(int i) const;
    // The shared result: -1 while converting, 0 after success, else the error code.
    int ReadShareMem() const { return m_shared.load(); }
    // How long the office step of the last conversion took (0 for a PDF).
    std::uint32_t LastOfficeMs() const { return m_officeMs.load(); }

    // The lower-case extension decides the kind.
    static Kind KindOf(const std::string& lowerExtension);

protected:
    int ThreadProc() override;

private:
    class PageProgress;
    DocConvertResult Convert();
    DocConvertResult Failure(DocConvertResult::End end, int code) const;
    // The agent of this converter, bound to its printer on first use; null when it cannot be.
    CDocrenderEngine* Engine(int* initResult);

    IConvertProgress* m_progress = nullptr;
    IDocConvertSink* m_sink = nullptr;
    Tools m_tools;
    std::uint32_t m_timeLimitMs = kDefaultTimeLimitMs;
    // The agent is made on the worker; Cancel reaches its engine from any thread.
    std::mutex m_agentMutex;
    std::unique_ptr<CDocrender> m_agent;
    bool m_cancelled = false;   // guarded by m_agentMutex
    int m_agentJobSeconds = 0;  // the job time-out the agent was made with

    // Written by Start before the worker exists, read by it and (constant while it runs)
    // by the frame's thread.
    std::string m_source, m_folder, m_workingCopy, m_name, m_extension;
    Kind m_kind = kOther;

    std::atomic<bool> m_idle{true};
    std::atomic<int> m_pageCount{0};
    std::atomic<int> m_shared{wbconv::kOk};
    std::atomic<std::uint32_t> m_officeMs{0};
    unsigned m_stageCounter = 0;  // worker only
};
