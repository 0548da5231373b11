#include "outside/screen/X11ScreenSource.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace {

// True when the screen's root pixels are B, G, R, X bytes in memory.
bool IsBgrxScreen(const xcb_setup_t* setup, const xcb_screen_t* screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool format = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth)
            format = it.data->bits_per_pixel == 32;
    if (!format)
        return false;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id != screen->root_visual)
                continue;
            return visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual.data->red_mask == 0xFF0000 &&
                   visual.data->green_mask == 0xFF00 && visual.data->blue_mask == 0xFF;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<CX11ScreenSource> CX11ScreenSource::Open(const char* display, bool useShm)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (connection == nullptr)
        return nullptr;
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = nullptr;
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; it.rem; xcb_screen_next(&it), ++i)
        if (i == screenNumber)
            screen = it.data;
    if (screen == nullptr || !IsBgrxScreen(setup, screen)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    if (useShm) {
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
        useShm = shm != nullptr && shm->present;
    }
    return std::unique_ptr<CX11ScreenSource>(new CX11ScreenSource(connection, screen->root, useShm));
}

CX11ScreenSource::CX11ScreenSource(xcb_connection_t* connection, xcb_window_t root, bool useShm)
    : m_connection(connection), m_root(root), m_useShm(useShm)
{}

CX11ScreenSource::~CX11ScreenSource()
{
    DetachShm();
    xcb_disconnect(m_connection);
}

bool CX11ScreenSource::ScreenSize(int& width, int& height)
{
    // Asked each time: the screen may be resized (RandR) while recording.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr);
    if (geometry == nullptr)
        return false;
    width = geometry->width;
    height = geometry->height;
    std::free(geometry);
    return true;
}

bool CX11ScreenSource::Grab(int left, int top, int width, int height, ScreenImage& out)
{
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > 0xFFFF || top + height > 0xFFFF)
        return false;
    if (m_useShm && GrabShm(left, top, width, height, out))
        return true;
    return GrabPlain(left, top, width, height, out);
}

bool CX11ScreenSource::GrabShm(int left, int top, int width, int height, ScreenImage& out)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes > m_shmSize && !AttachShm(bytes)) {
        m_useShm = false;
        return false;
    }
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        m_connection,
        xcb_shm_get_image(m_connection, m_root, static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        nullptr);
    if (reply == nullptr)
        return false;
    const bool whole = reply->size >= bytes;
    std::free(reply);
    if (!whole)
        return false;
    out.Resize(width, height);
    std::memcpy(out.bgrx.data(), m_shmAddress, bytes);
    return true;
}

bool CX11ScreenSource::GrabPlain(int left, int top, int width, int height, ScreenImage& out)
{
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                          static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
                            nullptr);
    if (reply == nullptr)
        return false;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const bool ok = static_cast<std::size_t>(xcb_get_image_data_length(reply)) >= bytes;
    if (ok) {
        out.Resize(width, height);
        std::memcpy(out.bgrx.data(), xcb_get_image_data(reply), bytes);
    }
    std::free(reply);
    return ok;
}

bool CX11ScreenSource::AttachShm(std::size_t bytes)
{
    DetachShm();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_shm_attach_checked(m_connection, segment, static_cast<std::uint32_t>(id), 0));
    // Once both sides are attached the segment can be marked for removal: it goes away
    // with the last detach, also when this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        shmdt(address);
        return false;
    }
    m_segment = segment;
    m_shmAddress = address;
    m_shmSize = bytes;
    return true;
}

void CX11ScreenSource::DetachShm()
{
    if (m_shmAddress == nullptr)
        return;
    xcb_shm_detach(m_connection, m_segment);
    xcb_flush(m_connection);
    shmdt(m_shmAddress);
    m_shmAddress = nullptr;
    m_shmSize = 0;
}
