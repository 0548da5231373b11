#pragma once
// The pixel size of a picture file from its header (BMP, PNG, GIF, JPEG), without decoding
// it; the core's stand-in for the system picture loader. The UI layer may install Qt's
// image readers in its place (CWBDoc::SetPictureSizeReader).

#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

namespace qv::wb {

bool ReadPictureSize(const BYTE* data, std::size_t size, LONG* width, LONG* height);
bool ReadPictureFileSize(const std::string& path, LONG* width, LONG* height);

}  // namespace qv::wb
