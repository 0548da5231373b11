/*
 * Reads and places top-level windows of an X11 desktop through XCB. Open connects and takes the
 * setup's first screen, and the constructor interns every atom it uses in one batch. Foreground
 * and Describe read EWMH and ICCCM properties through Property. Place either asks the window
 * manager with client messages to the root or, on a bare server, edits _NET_WM_STATE and
 * configures the window itself. HasWindowManager chooses between the two paths on each call, and
 * every reply is freed by Reply.
 */
#include "client/panels/X11DesktopWindows.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Titles are cut to this many bytes; Describe asks for (259 + 3) / 4 = 65 words, which is 260
// bytes, one more than it keeps.
constexpr std::size_t kMaxTitle = 259;
// The ICCCM IconicState value of WM_STATE's first word.
constexpr std::uint32_t kWmStateIconic = 3;
// _NET_WM_STATE actions and _NET_MOVERESIZE_WINDOW flags.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kStaticGravity = 10;
// Bits 8 to 11 mark x, y, width and height as given, and bits 12 and 13 hold the source; with
// static gravity added, the first word Place sends is 0x2F0A.
constexpr std::uint32_t kMoveResizeAll = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (kSourcePager << 12);

// Owns one XCB reply and frees it with free when it goes out of scope; tests false when the
// request failed.
template <typename T>
struct Reply {
    T* p;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

}  // namespace

std::unique_ptr<CX11DesktopWindows> CX11DesktopWindows::Open(const char* display)
{
    // xcb_connect returns a connection even on failure, and that connection must still be
    // disconnected.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    if (connection == nullptr || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<CX11DesktopWindows>(new CX11DesktopWindows(connection, screen));
}

CX11DesktopWindows::CX11DesktopWindows(xcb_connection_t* connection, xcb_screen_t* screen)
    : m_connection(connection), m_screen(screen)
{
    // The order must match the indices m_atoms is read with (kActive, kState and the rest).
    static const char* const names[kAtomCount] = {"_NET_ACTIVE_WINDOW",
                                                  "_NET_WM_STATE",
                                                  "_NET_WM_STATE_MAXIMIZED_VERT",
                                                  "_NET_WM_STATE_MAXIMIZED_HORZ",
                                                  "_NET_WM_STATE_FULLSCREEN",
                                                  "_NET_WM_STATE_HIDDEN",
                                                  "_NET_WM_NAME",
                                                  "UTF8_STRING",
                                                  "_NET_SUPPORTING_WM_CHECK",
                                                  "WM_STATE",
                                                  "_NET_MOVERESIZE_WINDOW",
                                                  "_NET_WM_WINDOW_TYPE",
                                                  "_NET_WM_WINDOW_TYPE_DESKTOP",
                                                  "_NET_WM_WINDOW_TYPE_DOCK"};
    // All requests go out before the first reply is awaited, so the atoms cost one round trip; an
    // atom that fails stays XCB_ATOM_NONE.
    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i)
        cookies[i] = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    for (int i = 0; i < kAtomCount; ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
        m_atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
}

CX11DesktopWindows::~CX11DesktopWindows()
{
    xcb_disconnect(m_connection);
}

QSize CX11DesktopWindows::ScreenSize()
{
    return QSize(m_screen->width_in_pixels, m_screen->height_in_pixels);
}

std::string CX11DesktopWindows::Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                         std::uint32_t maxWords)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, maxWords), nullptr));
    // A missing property (type NONE), a failed request or an empty value each give an empty
    // string. So does a type mismatch, for which the server sends no value.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const int length = xcb_get_property_value_length(reply.p);
    if (length <= 0)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.p)), static_cast<std::size_t>(length));
}

std::vector<xcb_atom_t> CX11DesktopWindows::Atoms(xcb_window_t window, xcb_atom_t property)
{
    const std::string data = Property(window, property, XCB_ATOM_ATOM, 64);
    // Each atom is four bytes; trailing bytes that do not make a whole atom are ignored, and at
    // most 64 atoms are read.
    std::vector<xcb_atom_t> atoms(data.size() / sizeof(xcb_atom_t));
    if (!atoms.empty())
        std::memcpy(atoms.data(), data.data(), atoms.size() * sizeof(xcb_atom_t));
    return atoms;
}

xcb_window_t CX11DesktopWindows::WindowProperty(xcb_window_t window, xcb_atom_t property)
{
    const std::string data = Property(window, property, XCB_ATOM_WINDOW, 1);
    xcb_window_t id = XCB_WINDOW_NONE;
    if (data.size() >= sizeof(id))
        std::memcpy(&id, data.data(), sizeof(id));
    return id;
}

bool CX11DesktopWindows::HasWindowManager()
{
    // This is the EWMH check: the root names a window, and that window must name itself under the
    // same property.
    const xcb_window_t check = WindowProperty(m_screen->root, m_atoms[kWmCheck]);
    // A stale property of a window manager that has gone names a window that is gone too.
    return check != XCB_WINDOW_NONE && WindowProperty(check, m_atoms[kWmCheck]) == check;
}

DesktopWindowId CX11DesktopWindows::Foreground()
{
    if (HasWindowManager())
        return WindowProperty(m_screen->root, m_atoms[kActive]);
    // A bare X server: the top-level window that holds the keyboard focus.
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // No focus, PointerRoot, or focus on the root itself all yield 0.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == m_screen->root)
        return 0;
    xcb_window_t window = focus->focus;
    // Climbs the parents until it reaches the root's child; a failed query or more than 64 levels
    // yields 0.
    for (int depth = 0; depth < 64; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return 0;
        if (tree->parent == m_screen->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return 0;
}

bool CX11DesktopWindows::Describe(DesktopWindowId window, DesktopWindowInfo& out)
{
    // Cleared first, so a false return leaves an empty record.
    out = DesktopWindowInfo{};
    if (window == 0)
        return false;
    const xcb_window_t w = window;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, w), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, w), nullptr));
    // Geometry gives the position within the parent; translating (0, 0) to the root gives the
    // screen position.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, w, m_screen->root, 0, 0), nullptr));
    if (!attributes || !geometry || !origin)
        return false;
    out.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    out.rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    // Reads _NET_WM_NAME in UTF-8 first, and falls back to the older WM_NAME as a plain string
    // when that is empty.
    std::string title = Property(w, m_atoms[kName], m_atoms[kUtf8], (kMaxTitle + 3) / 4);
    if (title.empty())
        title = Property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, (kMaxTitle + 3) / 4);
    if (title.size() > kMaxTitle)
        title.resize(kMaxTitle);
    out.title = title.c_str();  // up to the first NUL

    bool vert = false, horz = false, full = false, hidden = false;
    for (const xcb_atom_t atom : Atoms(w, m_atoms[kState])) {
        vert = vert || atom == m_atoms[kMaxVert];
        horz = horz || atom == m_atoms[kMaxHorz];
        full = full || atom == m_atoms[kFullScreen];
        hidden = hidden || atom == m_atoms[kHidden];
    }
    // WM_STATE's first word is the ICCCM state; fewer than four bytes leave it 0.
    const std::string wmState = Property(w, m_atoms[kWmState], m_atoms[kWmState], 2);
    std::uint32_t iconic = 0;
    if (wmState.size() >= sizeof(iconic))
        std::memcpy(&iconic, wmState.data(), sizeof(iconic));
    out.minimised = hidden || iconic == kWmStateIconic;
    for (const xcb_atom_t atom : Atoms(w, m_atoms[kType]))
        out.desktop = out.desktop || atom == m_atoms[kTypeDesktop] || atom == m_atoms[kTypeDock];
    // Being maximised in only one direction does not count; full screen does.
    out.maximised = (vert && horz) || full;
    return true;
}

// The EWMH client message goes to the root with the substructure masks, which the window manager
// selects, so it reaches the manager rather than the window.
void CX11DesktopWindows::SendToRoot(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof(data));
    xcb_send_event(m_connection, 0, m_screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

void CX11DesktopWindows::Place(DesktopWindowId window, const QRect& area)
{
    if (window == 0 || area.isEmpty())
        return;
    const xcb_window_t w = window;
    const bool managed = HasWindowManager();
    if (managed) {
        // The window manager keeps the state: it is asked to restore the window, then
        // to put its client area (static gravity) onto the area.
        SendToRoot(w, m_atoms[kState], {kStateRemove, m_atoms[kMaxVert], m_atoms[kMaxHorz], kSourcePager, 0});
        // Full screen is removed in its own message; each message carries up to two atoms, with 0
        // in a slot meaning none.
        SendToRoot(w, m_atoms[kState], {kStateRemove, m_atoms[kFullScreen], 0, kSourcePager, 0});
        SendToRoot(w, m_atoms[kMoveResize],
                   {kStaticGravity | kMoveResizeAll, static_cast<std::uint32_t>(area.x()),
                    static_cast<std::uint32_t>(area.y()), static_cast<std::uint32_t>(area.width()),
                    static_cast<std::uint32_t>(area.height())});
    } else {
        // Nobody else keeps the state on a bare server.
        std::vector<xcb_atom_t> kept;
        // Other state atoms, such as _NET_WM_STATE_HIDDEN, are kept; the property is rewritten
        // without the maximise and full-screen atoms.
        for (const xcb_atom_t atom : Atoms(w, m_atoms[kState]))
            if (atom != m_atoms[kMaxVert] && atom != m_atoms[kMaxHorz] && atom != m_atoms[kFullScreen])
                kept.push_back(atom);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, m_atoms[kState], XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(kept.size()), kept.data());
        const std::uint32_t values[] = {static_cast<std::uint32_t>(area.x()), static_cast<std::uint32_t>(area.y()),
                                        static_cast<std::uint32_t>(area.width()),
                                        static_cast<std::uint32_t>(area.height())};
        xcb_configure_window(
            m_connection, w,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    }
    // Both paths map the window and flush, so the requests leave before Place returns.
    xcb_map_window(m_connection, w);
    xcb_flush(m_connection);
}
