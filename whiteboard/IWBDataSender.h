#pragma once
// Where the frame's whiteboard records go: the session's whiteboard-data message.
// Called on the UI thread; returns 1 when the message was sent, 0 otherwise.

#include "platform/WinTypes.h"

class IWBDataSender {
public:
    virtual ~IWBDataSender() = default;
    virtual int SendWBData(const void* records, WORD n) = 0;
};
