// The library's two plain exports, which nothing in the suite uses.
#include "printprefs/Rasterprefs.h"

extern "C" {
int nRasterprefs = 0;
int fnRasterprefs()
{
    return 42;
}
}
