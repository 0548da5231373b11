#pragma once
// The client's sink for shared-folder answers (implemented by its document tree). Called
// on the whiteboard's command thread; a null key or block reports a failed operation.

#include "platform/WinTypes.h"

class IFileTrsNotify {
public:
    virtual ~IFileTrsNotify() = default;
    virtual void OnAddItem(const BYTE* key, DWORD password, int kind, const BYTE* parentKey, int reserved,
                           int pageCount, int pageWidth, int pageHeight, const char* name, const char* serverList) = 0;
    virtual void OnDeleteItem(const BYTE* key) = 0;
    virtual void OnRenameItem(const BYTE* key, const char* newName) = 0;
    virtual void OnMoveItem(const BYTE* key, const BYTE* key2, const BYTE* targetKey) = 0;
    virtual void OnListItems(const void* block, int size) = 0;
};
