// Ini files as they are found on disk: the input is the file (UTF-8, GBK or neither).
// Every way of reading it runs, then one key is written and must read back as written,
// and the other sections must keep their keys.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/IniFile.h"

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("qv-fuzz-ini-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = (Folder() / "fuzz.ini").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    using qv::IniFile;
    char buffer[256];
    IniFile::GetString(nullptr, nullptr, "", buffer, sizeof(buffer), path);
    const auto sections = IniFile::SectionNames(path);
    std::size_t keysBefore = 0;
    for (const auto& section : sections) {
        IniFile::GetString(section.c_str(), nullptr, "", buffer, sizeof(buffer), path);
        for (const auto& [key, value] : IniFile::Section(section, path)) {
            IniFile::GetString(section.c_str(), key.c_str(), "def", buffer, 8, path);
            IniFile::GetInt(section, key, -1, path);
            ++keysBefore;
        }
    }
    // A key of the first section (or a new one) gets a new value.
    const std::string section = sections.empty() ? "Fuzz" : sections.front();
    const auto keys = IniFile::Section(section, path);
    const std::string key = keys.empty() ? "Key" : keys.front().first;
    if (section.empty() || key.empty() || section.find_first_of(std::string("[]\r\n\0", 5)) != std::string::npos ||
        key.find_first_of(std::string("=[]\r\n;\0", 7)) != std::string::npos)
        return 0;
    if (!IniFile::WriteString(section.c_str(), key.c_str(), "written 42", path))
        return 0;
    Expect(IniFile::GetString(section, key, "missing", path) == "written 42");
    Expect(IniFile::GetInt(section, key, -1, path) == 0);
    std::size_t keysAfter = 0;
    for (const auto& s : IniFile::SectionNames(path))
        keysAfter += IniFile::Section(s, path).size();
    Expect(keysAfter >= keysBefore);
    return 0;
}
