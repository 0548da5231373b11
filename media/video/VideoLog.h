#pragma once
// The video engine's own log ("QuvlV.log" once the engine opens it): threshold 1, so
// rate lines of level 5 never reach it. Unlike the module trace log it has no size cap
// and keeps each line's LF as written. Written by the codec wrappers and the capture
// path on their own threads; the log object locks itself.

#include <string>

#include "common/TraceLog.h"

CTraceLog& VideoEngineLog();

void WriteVideoLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Opens the file fresh (the previous one kept as ".bak"); when it cannot be opened the
// log says so on its other outputs. True when the file is open.
bool OpenVideoEngineLog(const std::string& path);
void CloseVideoEngineLog();
