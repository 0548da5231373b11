#pragma once
// What the file server's tests share: the file they ask for.

#include "filetransfer/FileCmd.h"

namespace filetest {

constexpr DWORD kConf = 7;
constexpr DWORD kPassword = 99;

// A request for file index of conference kConf, file id with byte 3 = 9.
inline qvfile::FileRequest Request(WORD cmd, WORD index, DWORD position, DWORD size, DWORD password = kPassword)
{
    qvfile::FileRequest r;
    r.wCmd = cmd;
    r.ConfiD = kConf;
    r.szFileId[3] = 9;
    r.wIndex = index;
    r.dwPosition = position;
    r.dwSize = size;
    r.dwFilepWd = password;
    return r;
}

}  // namespace filetest
