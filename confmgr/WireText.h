#pragma once
// Text fields of the conference messages: the program's UTF-8 in, GBK on the wire.

#include <cstddef>
#include <string>

// Writes text (UTF-8, null = empty) as GBK into a zero-filled field. A text whose GBK
// form does not fit with its terminator leaves the whole field zero; returns false then.
bool PutWireText(char* field, std::size_t size, const char* text);

// Reads a GBK field that may lack its terminator; returns UTF-8.
std::string GetWireText(const char* field, std::size_t size);

// Copies up to size bytes of a secret (digest or password) that may be shorter than the
// field, zero-padding the rest; never reads past the text's terminator.
void PutWireSecret(char* field, std::size_t size, const char* secret);
