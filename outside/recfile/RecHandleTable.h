#pragma once
// The live handles of one export library: a number per object, never a pointer, so that a
// dead, forged or foreign handle finds nothing. Numbers count up from 1 and are not reused.
// Thread-safe; a looked-up object stays alive while the caller holds it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

template <class T>
class CRecHandleTable {
public:
    std::uintptr_t Add(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::uintptr_t handle = m_next++;
        m_objects.emplace(handle, std::move(object));
        return handle;
    }

    std::shared_ptr<T> Find(std::uintptr_t handle) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(handle);
        return it == m_objects.end() ? nullptr : it->second;
    }

    // Removes the handle; its object, or null when it was not live.
    std::shared_ptr<T> Take(std::uintptr_t handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(handle);
        if (it == m_objects.end())
            return nullptr;
        std::shared_ptr<T> object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    mutable std::mutex m_mutex;  // guards both members
    std::unordered_map<std::uintptr_t, std::shared_ptr<T>> m_objects;
    std::uintptr_t m_next = 1;
};
