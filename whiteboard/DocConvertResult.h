#pragma once
// The outcome of one document conversion and the texts the user sees for it.

#include <string>

namespace wbconv {
// Values of the converter's shared result: the conversion library's codes, which the outside
// converter program passed on.
constexpr int kRunning = -1;
constexpr int kOk = 0;
constexpr int kTimedOut = -3;         // a step of the conversion ran past its time limit
constexpr int kUnreadable = -9;       // damaged, or not what its name says
constexpr int kRendererFailed = -11;  // the page renderer could not be started
constexpr int kUnsupported = -14;     // a kind of document that is not converted
constexpr int kPassword = -17;        // opens only with a password
constexpr int kTooManyPages = -18;    // more pages than the page limit
constexpr int kUnconfined = -19;      // an office document where its program can be shut in with it by nothing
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
    int pageLimit = 0;                // the limit a document with too many pages passed
};

// The language key that tells the user why a conversion failed, for every code the
// conversion library returns (IDS_CONVERT_UNKNOWN for a code it does not).
const char* ConvertFailureKey(int code);
// That text in the current language, with the page limit or the unknown code in its place.
std::string ConvertFailureText(const DocConvertResult& result);
