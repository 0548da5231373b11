#pragma once
// Takes the chat panel's entries into the conference recording; the receiver writes them
// only while a recording runs.

#include <string>

#include "platform/WinTypes.h"

class IChatRecord {
public:
    virtual void RecordChatParam(DWORD headerColour, DWORD textColour) = 0;
    // part 3: the header line, part 4: the message; GBK text without its NUL.
    virtual void RecordChatText(DWORD part, const std::string& gbkText) = 0;

protected:
    ~IChatRecord() = default;
};
