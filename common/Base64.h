#pragma once
// Base64 (RFC 4648 alphabet) in 72-character lines, as remembered logins store it.

#include <cstddef>
#include <cstdint>

class CBase64 {
public:
    CBase64() = default;

    // Encodes length bytes; a null destination continues after the previous output.
    // With final set, pending bytes are flushed with "=" padding. The output is
    // NUL-terminated. Returns the number of characters written by this call.
    // The destination must hold 4/3 of the input plus line feeds and 5 more bytes.
    unsigned Encode(const char* source, std::uint16_t length, char* destination, int final);

    // Decodes groups of four characters, skipping one line feed before a group, into at
    // most capacity bytes. Returns the number of bytes written, or -1 when the input is
    // malformed (a truncated group or a character outside the alphabet) or does not fit.
    int Decode(const char* source, std::uint16_t length, char* destination, std::size_t capacity);

    // Characters needed for Encode of length bytes with final set, terminator included.
    static std::size_t EncodedCapacity(std::size_t length);

private:
    char* m_out = nullptr;
    char m_group[4] = {};
    unsigned char m_pending[3] = {};
    std::uint16_t m_pendingCount = 0;
    std::uint16_t m_lineLength = 0;
};
