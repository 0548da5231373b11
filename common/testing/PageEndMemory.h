#pragma once
// For tests: memory whose last byte lies just before a page the process may not touch, so
// a read past its end faults where it happens, inside a library as in our own code.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace qv::test {

class PageEndMemory {
public:
    explicit PageEndMemory(std::size_t bytes)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t used = (bytes + page - 1) / page * page;
        m_length = used + page;
        void* base = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return;
        m_base = static_cast<std::uint8_t*>(base);
        if (mprotect(m_base + used, page, PROT_NONE) != 0)
            return;
        m_data = m_base + used - bytes;
    }
    ~PageEndMemory()
    {
        if (m_base != nullptr)
            munmap(m_base, m_length);
    }
    PageEndMemory(const PageEndMemory&) = delete;
    PageEndMemory& operator=(const PageEndMemory&) = delete;

    // The bytes asked for; null when the memory could not be had.
    std::uint8_t* Data() const { return m_data; }

private:
    std::uint8_t* m_base = nullptr;
    std::uint8_t* m_data = nullptr;
    std::size_t m_length = 0;
};

}  // namespace qv::test
