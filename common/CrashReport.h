#pragma once
// The crash report: on a fatal signal or an uncaught C++ exception the program appends a plain-text report (exception
// code and name, fault address with its module, registers, call stack) to "<program name without extension>.ERR" in
// its data folder (platform/DataDir.h: beside it in a build folder, the user's folder once installed, where a program
// folder cannot be written) and ends without a core dump dialog.

#include <cstdint>
#include <string>

// Installs the handler and computes the report path; call before anything else runs.
void InstallCrashHandler();
// The report path for an executable path (x/Quvelan -> x/Quvelan.ERR, a.b -> a.ERR).
std::string CrashReportPathFor(const std::string& exePath);
// The report file of the running program: CrashReportPathFor's name in the data folder.
std::string CrashReportPath();

// An alternate signal stack for the calling thread, so the handler can still report the
// thread's own stack running out. Returns the stack to hand to RemoveCrashAltStack when
// the thread ends; null when the thread had one already or none could be made.
void* AddCrashAltStack();
void RemoveCrashAltStack(void* stack);
// The name written after an exception code ("ACCESS_VIOLATION"); empty when unknown.
const char* GetExceptionName(std::uint32_t code);
