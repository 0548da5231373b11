/*
 * Loads the maker's library once and binds ZX_Control. Each movement passes a direction code and
 * the set address, and returns 0 while unbound.
 */
#include "client/devices/PTZSU320.h"

#include <dlfcn.h>

CPTZSU320::CPTZSU320(const char* library)
{
    m_library = library ? ::dlopen(library, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (m_library)
        m_control = reinterpret_cast<int (*)(int, int)>(::dlsym(m_library, "ZX_Control"));
}

CPTZSU320::~CPTZSU320()
{
    if (m_library)
        ::dlclose(m_library);
}

int CPTZSU320::Move(int direction)
{
    if (m_control == nullptr)
        return 0;
    m_control(direction, m_nAddress);
    return 1;
}
