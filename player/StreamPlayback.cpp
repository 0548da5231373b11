#include "player/IStreamPlayback.h"

std::unique_ptr<IStreamPlayback> CreateStreamPlayback(void*, int)
{
    // No streaming library to play media records with.
    return nullptr;
}
