#pragma once
// The whiteboard's reports to the client: the whiteboard library's own sink interface, so
// the main window's sink is the very type the library calls.

#include "whiteboard/IWBNotify.h"
