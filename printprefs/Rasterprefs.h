#pragma once
// The output settings of one virtual printer: image format, colour depth, compression,
// resolution, paper, the image folder and names, and the page header and footer texts.
// Every call opens the printer anew, reads or changes one setting and, for a setter,
// writes the changed block back at once; nothing is cached. A printer that cannot be
// opened, or whose private block is missing, gives each getter its fallback and makes
// each setter do nothing. Texts are UTF-8.
//
// No locks: the three text buffers of the string getters are shared by every object and
// thread and overwritten by the next call of the same getter; callers copy the text.

#include "platform/WinTypes.h"

enum COLOR_DEPTH : int {
    CD_1BIT = 0,
    CD_4BIT_16COLOR = 1,
    CD_8BIT_16GRAY = 2,
    CD_8BIT_256COLOR = 3,
    CD_8BIT_256GRAY = 4,
    CD_24BIT_TRUECOLOR = 5,
};

enum COMPRESSION : int {
    COMP_NONE = 0,
    COMP_CCITT_G3_1D = 1,
    COMP_CCITT_G3_2D = 2,
    COMP_CCITT_G4 = 3,
    COMP_LZW = 4,
    COMP_JPEG = 5,
    COMP_PACKBITS = 6,
    COMP_FLATE = 7,
};

enum RESOLUTION : int {
    RES_200 = 0,
    RES_100X200 = 1,
    RES_1200 = 2,
    RES_600 = 3,
    RES_300 = 4,
    RES_150 = 5,
    RES_120 = 6,
    RES_100 = 7,
    RES_75 = 8,
    RES_60 = 9,
    RES_50 = 10,
};

// Values other than IMGFMT_JPEG are the driver's and are stored as given.
enum IMAGE_FORMAT : int { IMGFMT_JPEG = 2 };
// The driver's own values, stored as given.
enum ORIENTATION : int {};
enum DITHER_TYPE : int { DITHER_OFF = -1 };
enum FILL_ORDER : int {};
enum PAGE_MODE : int {};
enum SAVE_MODE : int {};
enum DITHER_COLOR_THRESHOLD : int {};

struct ColorDepthRow {
    int bits;
    int value;
    int third;
    const char* text;
};
struct CompressionRow {
    int requiredDepth;  // 0: any
    int value;
    const char* text;
};
QV_EXPORT extern const ColorDepthRow g_ColorDepthTable[6];
QV_EXPORT extern const CompressionRow g_CompressionTable[8];

struct tagPageHeader {
    char Content[260];
    char FontName[56];
    int FontSize;
    int LeftMargin;
    int TopMargin;
};

struct tagPageFooter {
    char Content[260];
    char FontName[56];
    int FontSize;
    int LeftMargin;
    int BottomMargin;
};

class QV_EXPORT CRasterprefs {
public:
    explicit CRasterprefs(const char* printerName = nullptr);
    CRasterprefs(const CRasterprefs& other);
    CRasterprefs& operator=(const CRasterprefs& other);
    virtual ~CRasterprefs();

    const char* GetPrinterName() const { return m_printerName; }
    void SetPrinterName(const char* name);

    DITHER_TYPE GetPrinterDither();
    void SetPrinterDither(DITHER_TYPE dither);
    DITHER_COLOR_THRESHOLD GetDitherColorThreshold();
    void SetDitherColorThreshold(DITHER_COLOR_THRESHOLD threshold);
    RESOLUTION GetResolution();
    void SetResolution(RESOLUTION resolution);
    int GetJPEGQuality();
    void SetJPEGQuality(int quality);
    int GetPrintMaxPage();
    void SetPrintMaxPage(int pages);
    FILL_ORDER GetFillOrder();
    void SetFillOrder(FILL_ORDER order);
    ORIENTATION GetPageOrientation();
    void SetPageOrientation(ORIENTATION orientation);
    IMAGE_FORMAT GetCurImageFileFormat();
    void SetCurImageFileFormat(IMAGE_FORMAT format);
    PAGE_MODE GetPageMode();
    void SetPageMode(PAGE_MODE mode);
    bool GetOverwriteExistingFile();
    void SetOverwriteExistingFile(bool overwrite);
    int GetPageWidth();
    void SetPageWidth(int width);
    int GetPageHeight();
    void SetPageHeight(int height);
    COMPRESSION GetCompressionMethod();
    void SetCompressionMethod(COMPRESSION method);
    COLOR_DEPTH GetColorDepth();
    void SetColorDepth(COLOR_DEPTH depth);
    bool GetAutoOpenMode();
    void SetAutoOpenMode(bool autoOpen);
    SAVE_MODE GetSaveMode();
    void SetSaveMode(SAVE_MODE mode);
    bool GetRunNotifyPrograme();
    void SetRunNotifyPrograme(bool run);
    const char* GetNotifyAppPath();
    void SetNotifyAppPath(const char* path);
    const char* GetImageFilePath();
    void SetImageFilePath(const char* path);
    const char* GetImageFileName();
    void SetImageFileName(const char* name);

    bool GetPageHeader(tagPageHeader& header);
    bool GetPageFooter(tagPageFooter& footer);
    void SetPageHeader(const char* content, short fontSize, const char* fontName, short leftMargin, short topMargin);
    void SetPageFooter(const char* content, short fontSize, const char* fontName, short leftMargin, short bottomMargin);

    // The dpi across and down of a RESOLUTION value; false for a value outside the table.
    static bool ResolutionDpi(int resolution, int* across, int* down);
    // The compression that a colour depth keeps of method (the depth/compression rule).
    static int CompressionForDepth(int depth, int method);

private:
    char* m_printerName = nullptr;
};

extern "C" {
QV_EXPORT int fnRasterprefs();
QV_EXPORT extern int nRasterprefs;
}
