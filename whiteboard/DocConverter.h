#pragma once
// Turns a document into one JPEG picture per page in the whiteboard's temporary folder, on
// a worker thread of its own. Office documents and everything else go through the office
// suite's headless converter into a PDF (a PDF is used as it is); the PDF's pages are
// rendered one by one by poppler's pdftoppm at the size the document's kind asks for.
// Every step is a child process with a deadline that Cancel can end at once. Pictures
// are made in a staging folder and moved to their page names only when all of them
// exist, so a failed or cancelled conversion leaves no page picture behind.
//
// Threads: Start, IsIdle, GetName, GetPageCount, SetPageCount and GetPagePath on the
// frame's thread; Cancel from any thread; the progress view and the sink are called on
// the worker (End also on the cancelling thread). Neither is called with a lock held.

#include <atomic>
#include <chrono>
#include <string>

#include "whiteboard/ChildRunner.h"
#include "whiteboard/DocConvertResult.h"
#include "whiteboard/IConvertProgress.h"
#include "whiteboard/IDocConvertSink.h"
#include "whiteboard/WBThread.h"

class CDocConverter : public CWBThread {
public:
    enum Kind { kWord = 0, kExcel = 1, kPowerPoint = 2, kOther = 3 };
    // The programs used; tests put stand-ins in their place.
    struct Tools {
        std::string office = "soffice";
        std::string pdfInfo = "pdfinfo";
        std::string pdfToPictures = "pdftoppm";
    };
    static constexpr std::uint32_t kDefaultTimeLimitMs = 180000;

    CDocConverter();
    ~CDocConverter() override;

    void SetProgress(IConvertProgress* progress) { m_progress = progress; }
    void SetSink(IDocConvertSink* sink) { m_sink = sink; }
    void SetTools(Tools tools) { m_tools = std::move(tools); }
    // The whole conversion (office step and every page) must end within this time.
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
    DocConvertResult Convert();
    // The office step: the working copy to "<stage>/<name>.pdf". End::Done on success.
    DocConvertResult OfficeToPdf(const std::string& stage, std::string* pdf);
    DocConvertResult RenderPages(const std::string& pdf, const std::string& stage);
    DocConvertResult Failure(DocConvertResult::End end, int code) const;
    DocConvertResult FromChild(const CChildRunner::Outcome& outcome) const;
    CChildRunner::Deadline Deadline() const { return m_deadline; }

    IConvertProgress* m_progress = nullptr;
    IDocConvertSink* m_sink = nullptr;
    Tools m_tools;
    std::uint32_t m_timeLimitMs = kDefaultTimeLimitMs;
    CChildRunner m_runner;

    // Written by Start before the worker exists, read by it and (constant while it runs)
    // by the frame's thread.
    std::string m_source, m_folder, m_workingCopy, m_name, m_extension;
    Kind m_kind = kOther;
    CChildRunner::Deadline m_deadline{};

    std::atomic<bool> m_idle{true};
    std::atomic<int> m_pageCount{0};
    std::atomic<int> m_shared{wbconv::kOk};
    std::atomic<std::uint32_t> m_officeMs{0};
    unsigned m_stageCounter = 0;  // worker only
};
