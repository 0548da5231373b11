#pragma once
// The video engine's own log ("QuvlV.log" once the engine opens it): threshold 1, so
// rate lines of level 5 never reach it. Written by the codec wrappers and the capture
// path on their own threads; the log object locks itself.

#include "common/TraceLog.h"

CTraceLog& VideoEngineLog();

void WriteVideoLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
