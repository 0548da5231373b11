#pragma once
// The transport's lines in this module's trace log: whoever starts the transport hands it
// this log (qtcpc::SetTransportLog(&CTransportTrace::Instance())).

#include "platform/qtcpc/ITransportLog.h"

class CTransportTrace : public qtcpc::ITransportLog {
public:
    static CTransportTrace& Instance();
    void WriteLine(int level, const char* text) override;
};
