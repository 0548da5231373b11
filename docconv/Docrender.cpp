/*
 * Implements CDocrender's members as calls on the CDocrenderEngine held in m_engine. InitAgent
 * builds and starts it, and CleanAgent deletes it. The conversion, cover and setting members
 * return an error result while there is no engine. Exceptions from the engine and the TIFF helpers
 * are caught here and turned into result codes, while the page count and merges call free
 * functions that need no engine.
 */
#include "docconv/Docrender.h"

#include <new>
#include <string>

#include "docconv/FaxCover.h"
#include "docconv/TiffMerge.h"
#include "printprefs/RegistryKey.h"

CDocrender::CDocrender() = default;

CDocrender::~CDocrender()
{
    CleanAgent();
}

CDocrender& CDocrender::operator=(CDocrender& other)
{
    if (this != &other) {
        // Self-assignment is skipped, since it would delete the very engine being taken.
        CleanAgent();
        m_engine = other.m_engine;
        other.m_engine = nullptr;
    }
    return *this;
}

int CDocrender::InitAgent(const char* printerName, int jobTimeoutSeconds)
{
    // Any previous engine is deleted first, so calling InitAgent twice leaves exactly one.
    CleanAgent();
    try {
        m_engine = new CDocrenderEngine(printerName, jobTimeoutSeconds);
    } catch (...) {
        // A constructor that throws, std::bad_alloc included, is reported as no engine.
        return DOCRENDER_ERR_NOENGINE;
    }
    const int r = m_engine->Start();
    // An engine that fails to start is deleted, so m_engine is null whenever the result is not
    // DOCRENDER_OK.
    if (r != DOCRENDER_OK)
        CleanAgent();
    return r;
}

int CDocrender::ConvertDoc(const char* source, const char* target)
{
    if (!m_engine)
        return DOCRENDER_ERR_NOENGINE;
    return m_engine->Convert(source, target);
}

void CDocrender::CleanAgent()
{
    delete m_engine;
    // Reset to null so a second call, and the destructor, delete nothing more.
    m_engine = nullptr;
}

int CDocrender::CreateCover(const char* templatePath, const char* outputTiff, const char* text1, const char* text2,
                            const char* text3, const char* text4, const char* text5, const char* text6,
                            const char* text7, const char* text8)
{
    if (!m_engine)
        return DOCRENDER_ERR_NOT_INITIALIZED;
    if (!templatePath || !outputTiff)
        return DOCRENDER_ERR_SOURCE;
    // Null texts go into the array unchanged; only the template and output paths are required.
    const char* const texts[qv::doc::kCoverTexts] = {text1, text2, text3, text4, text5, text6, text7, text8};
    try {
        return qv::doc::CreateFaxCover(m_engine->PrinterName(), templatePath, outputTiff, texts);
    } catch (...) {
        return DOCRENDER_ERR_EXCEPTION;
    }
}

int CDocrender::GetTiffPageCount(const char* tiffPath)
{
    return tiffPath ? qv::doc::GetTiffPageCount(tiffPath) : DOCRENDER_ERR_SOURCE;
}

int CDocrender::TiffMerge(const char* firstTiff, const char* secondTiff, const char* outputTiff)
{
    // Null paths and exceptions are mapped onto the merge's own open-failure and write-failure
    // codes.
    if (!firstTiff || !secondTiff || !outputTiff)
        return kTiffMergeOpenFailed;
    try {
        return qv::doc::TiffMerge(firstTiff, secondTiff, outputTiff);
    } catch (...) {
        return kTiffMergeWriteFailed;
    }
}

int CDocrender::TiffMergeCover(const char* coverTiff, const char* documentTiff, const char* outputTiff)
{
    if (!coverTiff || !documentTiff || !outputTiff)
        return kTiffMergeOpenFailed;
    try {
        return qv::doc::TiffMergeCover(coverTiff, documentTiff, outputTiff);
    } catch (...) {
        return kTiffMergeWriteFailed;
    }
}

void CDocrender::Cancel()
{
    if (m_engine)
        m_engine->Cancel();
}

bool CDocrender::Text2TiffProperty(int pageWidth, int pageHeight, int leftMargin, int rightMargin, int topMargin,
                                   int bottomMargin, char* fontName, int fontHeight, int fontWeight)
{
    if (!m_engine)
        return false;
    CRegistryKey key;
    // The key is named after the engine's printer: printer Fax gives
    // Software\Fax\Text2TiffProperty. It is opened, or else created, and a null font name is
    // written as an empty string.
    const std::string name = std::string("Software\\") + m_engine->PrinterName() + "\\Text2TiffProperty";
    if (key.Open(name.c_str()) || key.Create(name.c_str())) {
        key.WriteString("FontName", fontName ? fontName : "");
        key.WriteDword("PageWidth", pageWidth);
        key.WriteDword("PageHeight", pageHeight);
        key.WriteDword("LeftMargin", leftMargin);
        key.WriteDword("RightMargin", rightMargin);
        key.WriteDword("TopMargin", topMargin);
        key.WriteDword("BottomMargin", bottomMargin);
        key.WriteDword("FontHeight", fontHeight);
        key.WriteDword("FontWeight", fontWeight);
    }
    return true;
}
