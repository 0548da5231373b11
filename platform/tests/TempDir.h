/*
 * Gives each test a uniquely named folder under the system temporary directory, made by mkdtemp
 * and removed with its contents by the destructor. Small helpers read and write whole files and
 * check for files and folders. Path() ends in '/', so operator/ joins a name by plain
 * concatenation.
 */
#pragma once
// A fresh folder for one test, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
        // If mkdtemp fails, m_path stays empty: Path() is empty and the destructor removes
        // nothing.
        if (mkdtemp(pattern.data()))
            m_path = pattern + "/";
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending in '/'.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

inline bool MakeDir(const std::string& path)
{
    std::error_code ec;
    // create_directories returns false for a folder that already exists, so the second test counts
    // that case as success.
    return std::filesystem::create_directories(path, ec) || std::filesystem::is_directory(path, ec);
}

}  // namespace qv::test
