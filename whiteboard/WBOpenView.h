#pragma once
// The content of an open-view record: which view, where its page pictures are on the file
// server, its page size and count, and its name. Name in UTF-8; the server list is the
// file-server list text ("address:port[:flag];...").

#include <cstring>
#include <string>

#include "platform/WinTypes.h"

struct WBOpenView {
    DWORD viewId = 0;
    BYTE key[16] = {};
    DWORD password = 0;
    LONG scrollX = 0;
    LONG scrollY = 0;
    WORD zoomNumerator = 0;
    WORD zoomDenominator = 100;
    LONG pageWidth = 0;
    LONG pageHeight = 0;
    WORD currentPage = 0;
    WORD pageCount = 0;
    WORD pictureCount = 0;
    BYTE copyFlag = 0;
    BYTE compressFlag = 0;
    std::string name;
    std::string serverList;

    // A view has a server copy when any byte of its key is set.
    bool HasKey() const
    {
        for (BYTE b : key) {
            if (b)
                return true;
        }
        return false;
    }
};
