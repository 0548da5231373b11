#include "media/codecs/AudioCodecG7221.h"

bool CAudioCodecG7221::Init(int, int)
{
    SetFraming(0, 0, 0);
    return false;
}

int CAudioCodecG7221::EncodeFrame(const short*, int, BYTE*, int)
{
    return 0;
}

int CAudioCodecG7221::DecodeFrame(const BYTE*, int, short*, int)
{
    return 0;
}
