/*
 * Hands each transport line to WriteTraceLevel through "%s", so its text is never read as a
 * format.
 */
#include "common/TransportTrace.h"

#include "common/TraceLog.h"

CTransportTrace& CTransportTrace::Instance()
{
    static CTransportTrace log;
    return log;
}

void CTransportTrace::WriteLine(int level, const char* text)
{
    WriteTraceLevel(level, "%s", text);
}
