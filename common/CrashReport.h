#pragma once
// The crash report: on a fatal signal or an uncaught C++ exception the program appends a plain-text report (exception
// code and name, fault address with its module, registers, call stack) to
// "<program path without extension>.ERR" and ends without a core dump dialog.

#include <cstdint>
#include <string>

// Installs the handler and computes the report path; call before anything else runs.
void InstallCrashHandler();
// The report path for an executable path (x/Quvelan -> x/Quvelan.ERR, a.b -> a.ERR).
std::string CrashReportPathFor(const std::string& exePath);
// The name written after an exception code ("ACCESS_VIOLATION"); empty when unknown.
const char* GetExceptionName(std::uint32_t code);
