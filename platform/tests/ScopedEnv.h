/*
 * Saves each named variable's previous value, or the fact that it was unset, before it is
 * overwritten; the destructor restores the saved states in reverse order, so a name listed twice
 * ends at its original value. Copying is disabled so the restore runs only once.
 */
#pragma once
// Environment variables set (or, for a null value, unset) for one scope, then put back.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // nullopt records that the variable was unset, so the destructor removes it instead of
            // setting it to an empty string.
            m_old.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value);
        }
    }
    ~ScopedEnv()
    {
        for (auto it = m_old.rbegin(); it != m_old.rend(); ++it)
            Set(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // A null value unsets the variable; the final 1 passed to setenv replaces an existing value.
    static void Set(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

}  // namespace qv::test
