#pragma once
// The X server's screen as a screen source: the root window read through MIT-SHM
// (xcb-shm), or with plain GetImage requests where the server offers no shared memory
// (a remote display). Only 24/32-bit true-colour screens stored at 32 bits a pixel,
// least significant byte first (what every current X server uses), are taken: their
// pixels are BGRX already. Used by one thread at a time.

#include <cstddef>
#include <memory>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "outside/screen/IScreenSource.h"

class CX11ScreenSource final : public IScreenSource {
public:
    // Connects to the display (null: $DISPLAY). Null when no X display can be opened or
    // its screen has another pixel layout. useShm false forces GetImage.
    static std::unique_ptr<CX11ScreenSource> Open(const char* display = nullptr, bool useShm = true);
    ~CX11ScreenSource();
    CX11ScreenSource(const CX11ScreenSource&) = delete;
    CX11ScreenSource& operator=(const CX11ScreenSource&) = delete;

    bool ScreenSize(int& width, int& height) override;
    bool Grab(int left, int top, int width, int height, ScreenImage& out) override;

    // Whether grabs go through shared memory (false after the server refused it).
    bool UsesShm() const { return m_useShm; }

private:
    CX11ScreenSource(xcb_connection_t* connection, xcb_window_t root, bool useShm);
    bool GrabShm(int left, int top, int width, int height, ScreenImage& out);
    bool GrabPlain(int left, int top, int width, int height, ScreenImage& out);
    bool AttachShm(std::size_t bytes);
    void DetachShm();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    bool m_useShm;
    xcb_shm_seg_t m_segment = 0;
    void* m_shmAddress = nullptr;
    std::size_t m_shmSize = 0;
};
