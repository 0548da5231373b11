#pragma once
// The render registry behind the render calls (media/video/VideoRender.h): the calls the
// library's exports and tools need beyond those.

#include "media/video/VideoRender.h"

// Deblocking post-processing of one renderer on or off; 0 for an unknown handle.
int VIDEORenderSetPostProc(HRENDER hRender, BOOL bEnable);

// Makes the raw-frame renderer the preview of every capture QuvelanVCapCreate makes.
// Done when the library loads; calling it again does no harm.
void VIDEORenderInstallPreviews();
