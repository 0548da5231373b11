#pragma once
// The suite's version, one number for the package and the about box: the project's
// version in the top CMakeLists.txt, written into a source at configure time.

const char* QvSuiteVersion();
