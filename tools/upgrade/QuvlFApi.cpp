/*
 * Opens libQuvlF.so from the given folder and binds its three exports into api; on failure why
 * gets the loader's message or a fixed text.
 */
#include "tools/upgrade/QuvlFApi.h"

#include <dlfcn.h>

bool LoadQuvlF(const std::string& folder, QuvlFApi& api, std::string& why)
{
    // Kept loaded for the program's life.
    void* module = dlopen((folder + "libQuvlF.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = dlerror();
        why = error ? error : "cannot load libQuvlF.so";
        return false;
    }
    api.RecFile = reinterpret_cast<decltype(api.RecFile)>(dlsym(module, "QuvlF_RecFile"));
    api.GetRecState = reinterpret_cast<decltype(api.GetRecState)>(dlsym(module, "QuvlF_GetRecState"));
    api.StopRec = reinterpret_cast<decltype(api.StopRec)>(dlsym(module, "QuvlF_StopRec"));
    // Loaded() is false when any lookup returned null, and api may then hold some pointers
    // already.
    if (!api.Loaded()) {
        why = "libQuvlF.so lacks its exports";
        return false;
    }
    return true;
}
