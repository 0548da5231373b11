#pragma once
// libQVLoad.so: starts a registered program of the suite with a parameter text. The
// program table (application id -> full path, at most 259 characters) is key
// "Software\\Quvelan" of the key store "Programs.reg" that the installation writes beside
// the library. The program is started with an argument vector made from the parameter
// text as a command line is split, never through a shell, and is not waited for.

#include <string>
#include <vector>

#include "platform/WinTypes.h"

extern "C" {
// 0 when the program was started; 1 when there is no table, no entry or no start.
QV_EXPORT int QVRun(const char* szAppID, const char* szParam);
// The same, with input written to the program's standard input through a pipe (how a
// password reaches it without its command line showing it).
QV_EXPORT int QVRunWithInput(const char* szAppID, const char* szParam, const char* input);
}

namespace qvload {

constexpr std::size_t kMaxPath = 259;
constexpr std::size_t kMaxCommandLine = 2047;
constexpr const char* kTableKey = "Software\\Quvelan";

// The key store file holding the table (beside the library unless a test chose another).
QV_EXPORT std::string TablePath();
QV_EXPORT void SetTablePath(const std::string& path);  // empty: beside the library again

// The registered path of appId; empty when the table, the entry or a usable path is missing.
QV_EXPORT std::string LookUp(const std::string& appId);

// Starts the registered program of appId as QVRunWithInput does (input may be null) and
// returns its process id, or -1, leaving the caller to wait for it (WaitProcess).
QV_EXPORT int Start(const std::string& appId, const std::string& param, const char* input);

// The words of text as a command line is split: blanks and tabs separate words, double
// quotes group (and are removed), a backslash before a quote makes it literal, 2n
// backslashes before a quote are n backslashes.
QV_EXPORT std::vector<std::string> SplitCommandLine(const std::string& text);

}  // namespace qvload
