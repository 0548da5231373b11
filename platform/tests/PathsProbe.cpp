// A shared library that asks where it was loaded from, as the suite's libraries do.
#include "platform/Paths.h"
#include "platform/WinTypes.h"

extern "C" QV_EXPORT const char* PathsProbeModulePath()
{
    static std::string path = qv::GetModulePath(reinterpret_cast<const void*>(&PathsProbeModulePath));
    return path.c_str();
}

extern "C" QV_EXPORT const char* PathsProbeModuleBaseName()
{
    static std::string name = qv::GetModuleBaseName(reinterpret_cast<const void*>(&PathsProbeModuleBaseName));
    return name.c_str();
}
