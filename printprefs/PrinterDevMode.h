#pragma once
// One transaction on the virtual printer's settings block, made and let go inside one
// CRasterprefs call: a read transaction loads the block, a write transaction loads it and
// stores it back when it ends. Every access is bounded by the block's size; the private
// block's fields are reached only when the marker was found and the whole block fits.

#include <cstddef>
#include <cstdint>
#include <string>

class CPrinterDevMode {
public:
    enum Mode { kRead, kWrite };

    CPrinterDevMode(const char* printerName, Mode mode);
    virtual ~CPrinterDevMode();  // a write transaction commits here
    CPrinterDevMode(const CPrinterDevMode&) = delete;
    CPrinterDevMode& operator=(const CPrinterDevMode&) = delete;

    bool HasDevMode() const { return m_open; }
    bool HasBlock() const { return m_block >= 0; }

    // Fields of the whole block (public DEVMODE and the driver's fixed bytes).
    int Get16(std::size_t at) const;
    void Set16(std::size_t at, int value);
    std::uint32_t Get32(std::size_t at) const;
    void Set32(std::size_t at, std::uint32_t value);
    int GetByte(std::size_t at) const;
    void SetByte(std::size_t at, int value);
    void SetText(std::size_t at, const char* text, std::size_t size);

    // Fields of the private block, counted from its marker.
    int BlockInt(std::size_t at) const;
    void SetBlockInt(std::size_t at, int value);
    int BlockByte(std::size_t at) const;
    void SetBlockByte(std::size_t at, int value);
    // A UTF-16 text of kTextUnits units as UTF-8; false when it does not fit out (size bytes).
    bool BlockText(std::size_t at, char* out, std::size_t size) const;
    // Stored only when it fits with its terminator; false otherwise.
    bool SetBlockText(std::size_t at, const char* text);

private:
    bool Fits(std::size_t at, std::size_t width) const { return m_open && at + width <= m_bytes.size(); }

    Mode m_mode;
    bool m_open = false;
    long m_block = -1;
    std::string m_bytes;
    char m_name[260] = {};
};
