#pragma once
// The page-file service's side of the session: answers to uploads and to shared-folder
// requests. Called on the command thread; the service passes folder answers on to the
// client's IFileTrsNotify when one is set. Keys are 16 bytes; a null key means failure.

#include <cstddef>

#include "platform/WinTypes.h"

class IWBFileService {
public:
    virtual ~IWBFileService() = default;
    virtual void OnSendFileRefused(WORD uploadNumber) = 0;
    // serverList: the file-server list text, NUL-terminated (at most 259 characters).
    virtual void OnSendFileAccepted(WORD uploadNumber, const BYTE* key, const char* serverList, DWORD password) = 0;
    virtual void OnRenameItem(const BYTE* key, const char* gbkName) = 0;
    virtual void OnDeleteItem(const BYTE* key) = 0;
    virtual void OnMoveItem(const BYTE* key1, const BYTE* key2, const BYTE* key3) = 0;
    // A new folder (kind 1) under parent.
    virtual void OnAddItem(const BYTE* key, const BYTE* parentKey, const char* gbkName) = 0;
    // The whole folder list block, unparsed; (nullptr, 0) on failure.
    virtual void OnListItems(const BYTE* data, std::size_t length) = 0;
};
