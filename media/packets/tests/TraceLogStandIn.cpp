// Silent trace functions for the tests while the foundation's log is not in the tree.
#include "common/TraceLog.h"

void WriteTrace(const char*, ...) {}
void WriteTraceLevel(int, const char*, ...) {}
