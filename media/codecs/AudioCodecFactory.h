#pragma once
// Builds the codec of a table row and initialises it with the row's bit rate. The
// object is returned even when Init failed; it then codes nothing.

#include <memory>

#include "media/codecs/AudioCodec.h"
#include "platform/WinTypes.h"

// nullptr for an id that is not in the table.
std::unique_ptr<CAudioCodec> CreateAudioCodec(BYTE id, int flag);
