#pragma once
// Windows Media Audio Voice sound for tests, written bit by bit: no encoder exists here,
// so a recording's Voice sound is made by hand. 8 kHz mono, packets of one superframe
// (480 samples) each.

#include <vector>

#include "platform/WinTypes.h"

constexpr WORD kVoiceBlock = 20;

// The WAVEFORMATEX (tag 0x000A) with the decoder's 46 extra bytes.
std::vector<BYTE> VoiceFormat();
// One packet of three comfort-noise frames at this gain (0 near silence, 160 loud).
std::vector<BYTE> VoicePacket(unsigned gain);
// The root mean square of 16-bit samples.
double Rms(const std::vector<short>& pcm);
