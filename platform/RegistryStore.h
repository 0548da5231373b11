#pragma once
// The registry of the suite: a small file-backed key store. Keys are paths with '\'
// separators ("Software\\Quvelan\\Printer"), names and keys compare case-blind, values
// are strings or 32-bit numbers. Every change is written to the file at once
// (write to a temporary file, then rename).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class RegistryStore {
public:
    // path empty: GetUserConfigDir() + "registry.ini".
    explicit RegistryStore(std::string path = {});

    std::optional<std::string> GetString(const std::string& key, const std::string& name);
    std::optional<std::uint32_t> GetDword(const std::string& key, const std::string& name);
    bool SetString(const std::string& key, const std::string& name, const std::string& value);
    bool SetDword(const std::string& key, const std::string& name, std::uint32_t value);
    bool DeleteValue(const std::string& key, const std::string& name);
    bool DeleteKey(const std::string& key);  // with its sub-keys
    std::vector<std::string> SubKeys(const std::string& key);
    std::vector<std::string> ValueNames(const std::string& key);

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::mutex m_mutex;
};

}  // namespace qv
