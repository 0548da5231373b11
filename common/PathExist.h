#pragma once

// TRUE when path names an existing file or folder ("/", "." and ".." always do;
// one trailing '/' is ignored).
int IsPathExist(const char* path);
