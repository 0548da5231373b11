#pragma once
// The conversion library's one class: a thin front over the conversion engine, which it
// creates in InitAgent, owns and deletes in CleanAgent. Every member reports through its
// result only (DocrenderResult.h); no exception leaves one.
//
// Calling order: constructor; InitAgent; any number of ConvertDoc, CreateCover and
// Text2TiffProperty calls; CleanAgent (or the destructor). GetTiffPageCount, TiffMerge and
// TiffMergeCover may be called at any time. All from the thread that made the object, except
// Cancel, which may come from any thread while a conversion runs.

#include "docconv/DocrenderEngine.h"
#include "docconv/DocrenderResult.h"
#include "platform/WinTypes.h"

class QV_EXPORT CDocrender {
public:
    CDocrender();
    ~CDocrender();
    CDocrender(const CDocrender&) = delete;
    // Takes the other object's engine over; the other is left without one, so each
    // engine is deleted exactly once.
    CDocrender& operator=(CDocrender& other);

    int InitAgent(const char* printerName, int jobTimeoutSeconds);
    int ConvertDoc(const char* source, const char* target);
    void CleanAgent();
    // The fax cover page: texts of at most 520 bytes each, the eighth drawn only when longer
    // than 30 bytes.
    int CreateCover(const char* templatePath, const char* outputTiff, const char* text1, const char* text2,
                    const char* text3, const char* text4, const char* text5, const char* text6, const char* text7,
                    const char* text8);
    // These three need no engine.
    int GetTiffPageCount(const char* tiffPath);
    int TiffMerge(const char* firstTiff, const char* secondTiff, const char* outputTiff);
    int TiffMergeCover(const char* coverTiff, const char* documentTiff, const char* outputTiff);
    bool Text2TiffProperty(int pageWidth, int pageHeight, int leftMargin, int rightMargin, int topMargin,
                           int bottomMargin, char* fontName, int fontHeight, int fontWeight);

    // The engine, for its settings (tools, page fit, page sink); null without one.
    CDocrenderEngine* Engine() const { return m_engine; }
    void Cancel();

private:
    CDocrenderEngine* m_engine = nullptr;
};

extern "C" {
QV_EXPORT int fnDocrender();
QV_EXPORT extern int nDocrender;
}
