#pragma once
// The emulated virtual printer: one settings file per printer name under the user's
// configuration folder, holding the printer's settings block as the Windows driver laid it
// out (a DEVMODE of 156 bytes, then the driver's extra bytes with the private block behind
// its 0x77 marker). A printer without a file is a printer that cannot be opened.
// Files are replaced atomically, so a reader never sees half a block.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace qv::printer {

// Public DEVMODE fields, in bytes from the start of the block.
constexpr std::size_t kDmDeviceName = 0;     // char[32]
constexpr std::size_t kDmSize = 36;          // u16
constexpr std::size_t kDmDriverExtra = 38;   // u16
constexpr std::size_t kDmFields = 40;        // u32
constexpr std::size_t kDmOrientation = 44;   // i16
constexpr std::size_t kDmPaperSize = 46;     // i16
constexpr std::size_t kDmPaperLength = 48;   // i16, tenths of a millimetre
constexpr std::size_t kDmPaperWidth = 50;    // i16
constexpr std::size_t kDmPrintQuality = 58;  // i16, dpi across
constexpr std::size_t kDmColor = 60;         // i16
constexpr std::size_t kDmYResolution = 64;   // i16
constexpr std::size_t kDmFormName = 70;      // char[32]
constexpr std::size_t kDevModeSize = 156;    // where the driver's extra bytes begin
// Two bytes of the driver's extra area at fixed places.
constexpr std::size_t kColorModeByte = 214;
constexpr std::size_t kDitherByte = 216;
// The private block is looked for only behind those bytes: a block over them would have its
// marker overwritten by the next colour-mode or dither setting.
constexpr std::size_t kDriverBytesEnd = kDitherByte + 1;

constexpr std::uint32_t DM_ORIENTATION = 0x1;
constexpr std::uint32_t DM_PAPERSIZE = 0x2;
constexpr std::uint32_t DM_PAPERLENGTH = 0x4;
constexpr std::uint32_t DM_PAPERWIDTH = 0x8;
constexpr std::uint32_t DM_PRINTQUALITY = 0x400;
constexpr std::uint32_t DM_COLOR = 0x800;
constexpr std::uint32_t DM_YRESOLUTION = 0x2000;
constexpr std::uint32_t DM_FORMNAME = 0x10000;

// The private block, counted from its first marker byte.
constexpr std::uint8_t kMarkerByte = 0x77;
constexpr std::size_t kBlockImageFormat = 4;
constexpr std::size_t kBlockColorDepth = 8;
constexpr std::size_t kBlockDitherOn = 12;
constexpr std::size_t kBlockFillOrder = 16;
constexpr std::size_t kBlockCompression = 20;
constexpr std::size_t kBlockJpegQuality = 24;
constexpr std::size_t kBlockPageMode = 28;
constexpr std::size_t kBlockDither = 36;
constexpr std::size_t kBlockDitherThreshold = 40;
constexpr std::size_t kBlockMaxPages = 44;
constexpr std::size_t kBlockSaveMode = 48;
constexpr std::size_t kBlockImageFolder = 52;
constexpr std::size_t kBlockImageName = 572;
constexpr std::size_t kBlockOverwrite = 1613;
constexpr std::size_t kBlockAutoOpen = 1614;
constexpr std::size_t kBlockRunNotify = 1615;
constexpr std::size_t kBlockNotifyPath = 1616;
constexpr std::size_t kTextUnits = 260;  // UTF-16 units of each text, terminator included
constexpr std::size_t kBlockSize = kBlockNotifyPath + 2 * kTextUnits;
// Our driver keeps its own bytes (the colour mode and dither bytes among them) in front
// of the private block.
constexpr std::size_t kBlockStart = 220;
constexpr std::size_t kSettingsSize = kBlockStart + kBlockSize;

// Where the printer's settings file is; the name is percent-encoded into a file name.
QV_EXPORT std::string SettingsPath(const std::string& printerName);
// Writes a new printer with the driver's defaults (JPEG pages, 24 bit, 150 dpi, quality 90,
// A4) when it has no settings file yet. False when the file cannot be written.
QV_EXPORT bool Install(const std::string& printerName);
QV_EXPORT bool Uninstall(const std::string& printerName);
// The whole settings block; false when the printer has none (cannot be opened).
QV_EXPORT bool Load(const std::string& printerName, std::string& block);
QV_EXPORT bool Store(const std::string& printerName, const std::string& block);
// The user's default printer, kept in the key store; empty when none is set.
QV_EXPORT std::string DefaultPrinter();
QV_EXPORT bool SetDefaultPrinter(const std::string& printerName);
// Opens the settings file for reading: 0, or the errno that refused it (EACCES: no access).
QV_EXPORT int OpenError(const std::string& printerName);

// The driver's default block, as Install writes it.
QV_EXPORT std::string DefaultBlock(const std::string& printerName);

// Offset of the private block in a settings block of size bytes: the first run of three
// marker bytes inside the driver's extra bytes (dmDriverExtra long, cut to the block's
// size) from kDriverBytesEnd on. -1 when there is none, or when the block behind it would
// not fit.
QV_EXPORT long FindPrivateBlock(const std::uint8_t* block, std::size_t size);

}  // namespace qv::printer
