#pragma once
// The outcome of one document conversion and the texts the user sees for it.

#include <string>

namespace wbconv {
// Values of the converter's shared result, as the outside converter program reported them.
constexpr int kRunning = -1;
constexpr int kOk = 0;
constexpr int kUnsupported = -14;     // the document could not be read
constexpr int kRendererFailed = -11;  // the page renderer could not be started
// A step of the conversion ran past its time limit (the conversion library's code).
constexpr int kTimedOut = -3;
}  // namespace wbconv

struct DocConvertResult {
    enum class End {
        Done,       // every page picture is in place
        Failed,     // code says why; no page picture of this conversion is left
        Cancelled,  // stopped by the user; nothing is left, nothing is shown; code -1
        NoProgram,  // the office converter could not be started (the IDS_MES53 box)
    };
    End end = End::Failed;
    int code = wbconv::kUnsupported;  // the shared value: 0 for Done
    int kind = 3;                     // 0 word processor, 1 spreadsheet, 2 presentation, 3 other
    int pages = 0;                    // for Done
};

// The text of a converter error ("不支持该类型文档", ...), UTF-8.
std::string ConvertErrorText(int code);
// Whether the failure is told with the converter's own text: documents of the outside
// converter (kind 3).
bool ShowsConvertError(const DocConvertResult& result);
// The language key that tells of a failed office document (kinds 0 to 2): a step that ran
// past its time limit, or a document the office suite could not turn into pages; null
// for anything else.
const char* OfficeFailureKey(const DocConvertResult& result);
