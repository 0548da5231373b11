/*
 * Keeps two lists of positioned overlays, texts and logos, and each entry holds its (x, y) and an
 * overlay object made by the image-effects calls. SetText and SetLogo first drop the entry of that
 * kind at the position, then create, place and, once a format is known, format a new one.
 * SetFormat pushes a new format to every existing entry. Draw stamps all texts, then all logos.
 * Every member except Readable and Remove takes m_lock, and Remove relies on its callers holding
 * it.
 */
#include "media/render/OverlayList.h"

#include <cstdio>
#include <mutex>

#include "media/imgfx/ImgFx.h"

// Probes the file by opening it in binary read mode and closing it at once; a null name counts as
// unreadable. Nothing is read, so a file that opens but is not a BMP still passes.
bool COverlayList::Readable(const char* file)
{
    if (!file)
        return false;
    std::FILE* f = std::fopen(file, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

COverlayList::~COverlayList()
{
    Clear();
}

template <class T>
void COverlayList::Remove(std::vector<Entry<T>>& list, int x, int y)
{
    // Erases at most one entry, the first one at exactly this position. Returning right after
    // erase avoids stepping an invalidated iterator. The overlay is freed before erasing so its
    // pointer is not lost.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->x != x || it->y != y)
            continue;
        ImgFx_Free(&it->overlay);
        list.erase(it);
        return;
    }
}

void COverlayList::SetText(const char* text, int x, int y)
{
    std::lock_guard lock(m_lock);
    // Removing first lets a null text act as a delete. If the create below fails, the position is
    // left empty rather than keeping the old text.
    Remove(m_texts, x, y);
    if (!text)
        return;
    CTextOverlay* overlay = ImgFx_CreateTextOverlay();
    if (!overlay)
        return;
    ImgFx_SetText(overlay, text, x, y);
    // Before any SetFormat the overlay stays unformatted; SetFormat formats it later along with
    // the rest.
    if (m_formatKnown)
        ImgFx_SetTextFormat(overlay, &m_format);
    m_texts.push_back({x, y, overlay});
}

void COverlayList::SetLogo(const char* bmpFile, int x, int y)
{
    std::lock_guard lock(m_lock);
    Remove(m_logos, x, y);
    // A null or unopenable file name leaves the position empty after the removal above.
    if (!Readable(bmpFile))
        return;
    CLogoOverlay* logo = ImgFx_CreateLogoOverlay();
    if (!logo)
        return;
    ImgFx_LoadLogoAt(logo, bmpFile, x, y);
    if (m_formatKnown)
        ImgFx_SetLogoFormat(logo, &m_format);
    m_logos.push_back({x, y, logo});
}

void COverlayList::SetFormat(const BITMAPINFOHEADER* format)
{
    // A null format changes nothing, not even m_formatKnown. The copy is kept so overlays added
    // later get the same format.
    if (!format)
        return;
    std::lock_guard lock(m_lock);
    m_format = *format;
    m_formatKnown = true;
    for (auto& e : m_texts)
        ImgFx_SetTextFormat(e.overlay, &m_format);
    for (auto& e : m_logos)
        ImgFx_SetLogoFormat(e.overlay, &m_format);
}

void COverlayList::Draw(BYTE* frame, int length)
{
    std::lock_guard lock(m_lock);
    if (!frame)
        return;
    for (auto& e : m_texts)
        ImgFx_DrawText(e.overlay, frame, length);
    for (auto& e : m_logos)
        ImgFx_DrawLogo(e.overlay, frame, length);
}

void COverlayList::Clear()
{
    std::lock_guard lock(m_lock);
    for (auto& e : m_texts)
        ImgFx_Free(&e.overlay);
    for (auto& e : m_logos)
        ImgFx_Free(&e.overlay);
    m_texts.clear();
    m_logos.clear();
}

int COverlayList::Count()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_texts.size() + m_logos.size());
}
