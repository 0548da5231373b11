#pragma once
// Ini files read and written with the semantics of the Windows profile functions:
// case-blind section and key names, values trimmed of blanks and one pair of enclosing
// quotes, defaults for what is missing, results truncated to the caller's buffer, and
// writes that keep every other line of the file. Files are UTF-8; GBK files are read too
// (and written back in GBK). Texts passed in and out are UTF-8.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class IniFile {
public:
    // GetPrivateProfileString: copies the value (or the default) into out, truncated to
    // size-1 characters and NUL-terminated; returns the number of characters copied.
    // A null section lists the section names and a null key the key names of the section,
    // each NUL-terminated, the list ending in a second NUL.
    static std::uint32_t GetString(const char* section, const char* key, const char* def, char* out, std::uint32_t size,
                                   const std::string& path);
    // Convenience form: the value (or default), cut to maxChars characters.
    static std::string GetString(const std::string& section, const std::string& key, const std::string& def,
                                 const std::string& path, std::size_t maxChars = 65534);
    // GetPrivateProfileInt: leading blanks skipped, optional sign, decimal digits up to
    // the first non-digit ("0x" is not hexadecimal); def when the key is missing or its
    // value is empty; 0 when the value has no digits.
    static int GetInt(const std::string& section, const std::string& key, int def, const std::string& path);

    // WritePrivateProfileString: sets section/key to value, creating the file, section or
    // key as needed; a null value deletes the key, a null key deletes the whole section.
    // Returns false when the file cannot be written. Writers of the ini files of one
    // folder take turns, across threads, modules and processes.
    static bool WriteString(const char* section, const char* key, const char* value, const std::string& path);
    static bool WriteInt(const std::string& section, const std::string& key, int value, const std::string& path);

    static std::vector<std::string> SectionNames(const std::string& path);
    // The key=value pairs of a section, in file order.
    static std::vector<std::pair<std::string, std::string>> Section(const std::string& section,
                                                                    const std::string& path);
};

}  // namespace qv
