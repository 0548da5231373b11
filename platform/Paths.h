#pragma once
// Where the programs, libraries and their files are.
// Folder results end in '/', as the suite's paths are built by appending names.

#include <string>

namespace qv {

std::string GetExePath();      // /proc/self/exe
std::string GetExeDir();       // its folder, ending in '/'
std::string GetExeBaseName();  // file name without extension
// The file of the shared object (or program) holding addressInModule, found with dladdr.
std::string GetModulePath(const void* addressInModule);
std::string GetModuleDir(const void* addressInModule);       // ending in '/'
std::string GetModuleBaseName(const void* addressInModule);  // without "lib" and extension

// The user's home: $HOME when it is absolute, else the password database's; empty when
// neither names one.
std::string GetHomeDir();

// Per-user folders: $XDG_CONFIG_HOME/quvelan/ (else ~/.config/quvelan/) and
// $XDG_RUNTIME_DIR/quvelan/ (else a 0700 folder in the temporary directory).
// Both are created (mode 0700) on first use.
std::string GetUserConfigDir();
std::string GetRuntimeDir();

// A name that came from a peer or a file, reduced to a safe base name for use inside a
// path: folders, "..", control characters and leading dots dropped; "_" when nothing
// is left.
std::string SafeBaseName(const std::string& name);

bool FileExists(const std::string& path);  // file or folder
// The first of stem + extension, stem + "_2" + extension, ... "_99" that does not exist yet,
// so a new file never overwrites one made within the same second; empty when all do.
std::string FreeFileName(const std::string& stem, const std::string& extension);
bool IsDirectory(const std::string& path);
// mkdir -p, true when it exists afterwards; folders it creates get mode (logs and
// recordings: 0700, their owner's alone).
bool MakeDirs(const std::string& path, unsigned mode = 0755);

// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
// Replaces the file with bytes: written beside it, flushed, then renamed over it, so a
// crash never leaves half a file. The file gets mode.
bool WriteFileAtomic(const std::string& path, const std::string& bytes, unsigned mode);
// The same for name in the folder dirFd (AT_FDCWD: name is a path). openFlags go to the
// open (O_NOFOLLOW: not through a link). The file beside name is made anew (O_EXCL, no
// link followed) and renamed over name, replacing a link there rather than following it.
bool ReadFileBytesAt(int dirFd, const std::string& name, std::string& bytes, int openFlags = 0);
bool WriteFileAtomicAt(int dirFd, const std::string& name, const std::string& bytes, unsigned mode);

}  // namespace qv
