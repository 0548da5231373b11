/*
 * Binds the maker's library functions by name at construction, leaving any missing one null. Each
 * movement queries the camera count and camera 0's name, opens camera 0, then calls the move
 * function and returns 1, or closes the camera and returns 0 when that function is null.
 */
#include "client/devices/PTZSU301P.h"

#include <dlfcn.h>

namespace {
template <typename F>
F Bind(void* library, const char* name)
{
    return library ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
}
}  // namespace

CPTZSU301P::CPTZSU301P(const char* library)
{
    // RTLD_NOW makes dlopen fail at once when the library's symbols cannot all be resolved.
    m_library = library ? ::dlopen(library, RTLD_NOW | RTLD_LOCAL) : nullptr;
    m_up = Bind<MoveFn>(m_library, "MotoUp");
    m_down = Bind<MoveFn>(m_library, "MotoDown");
    m_right = Bind<MoveFn>(m_library, "MotoRight");
    m_left = Bind<MoveFn>(m_library, "MotoLeft");
    m_open = Bind<int (*)(int)>(m_library, "OpenCam");
    m_close = Bind<int (*)()>(m_library, "CloseCam");
    m_count = Bind<int (*)()>(m_library, "GetCamNum");
    m_name = Bind<int (*)(int, char*)>(m_library, "GetCamName");
}

CPTZSU301P::~CPTZSU301P()
{
    if (m_library)
        ::dlclose(m_library);
}

int CPTZSU301P::Move(MoveFn move)
{
    if (m_count)
        m_count();
    if (m_name) {
        char name[512] = {};
        m_name(0, name);
    }
    if (m_open)
        m_open(0);
    if (move == nullptr) {
        if (m_close)
            m_close();
        return 0;
    }
    move();
    return 1;
}
