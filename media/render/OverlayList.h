#pragma once
// Positioned texts and logos stamped into every picture of a renderer. An entry is known
// by its kind and its (x, y); setting one at a taken position replaces it. Called from the
// owner's thread (set-up) and the drawing thread; every call takes the list's lock.

#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "platform/Sync.h"

class CTextOverlay;
class CLogoOverlay;

class COverlayList {
public:
    COverlayList() = default;
    ~COverlayList();
    COverlayList(const COverlayList&) = delete;
    COverlayList& operator=(const COverlayList&) = delete;

    // Removes the text at (x, y); with a text, adds it there.
    void SetText(const char* text, int x, int y);
    // Removes the logo at (x, y); with a readable BMP file, adds it there.
    void SetLogo(const char* bmpFile, int x, int y);
    void SetFormat(const BITMAPINFOHEADER* format);
    // Every text, then every logo, into a frame of the format (length bytes).
    void Draw(BYTE* frame, int length);
    void Clear();

    int Count();

    // Whether the file can be opened for reading (logos are loaded only then).
    static bool Readable(const char* file);

private:
    template <class T>
    struct Entry {
        int x;
        int y;
        T* overlay;
    };
    template <class T>
    static void Remove(std::vector<Entry<T>>& list, int x, int y);

    qv::CCriticalSection m_lock;
    std::vector<Entry<CTextOverlay>> m_texts;
    std::vector<Entry<CLogoOverlay>> m_logos;
    BITMAPINFOHEADER m_format{};
    bool m_formatKnown = false;
};
