#pragma once
// Names the calling thread, so that per-thread views (/proc/<pid>/task/*/comm, top -H,
// perf, gdb) tell the engine's threads apart.

namespace qv {

// The system keeps at most 15 characters; a longer name is cut.
void SetCurrentThreadName(const char* name);

}  // namespace qv
