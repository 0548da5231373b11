/*
 * Answers existence with stat after a few fixed names; one trailing slash is dropped so "dir/" and
 * "dir" test alike, and stat follows links, so a dangling link counts as missing.
 */
#include "common/PathExist.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

int IsPathExist(const char* path)
{
    if (!path)
        return 0;
    std::size_t length = std::strlen(path);
    if (length == 0)
        return 0;
    // The root and the relative folder names always exist.
    static const char* const kAlways[] = {"/", ".", "..", "./", "../", "/./"};
    for (const char* always : kAlways) {
        if (std::strcmp(path, always) == 0)
            return 1;
    }
    std::string name(path, length);
    if (name.back() == '/')
        name.pop_back();
    struct stat st {};
    return stat(name.c_str(), &st) == 0 ? 1 : 0;
}
