// The library's two plain exports, which nothing in the suite uses.
#include "docconv/Docrender.h"

extern "C" {
int nDocrender = 0;
int fnDocrender()
{
    return 42;
}
}
