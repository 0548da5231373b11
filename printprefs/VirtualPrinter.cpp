/*
 * Keeps each printer's settings block as one file in the user's configuration folder. SettingsPath
 * names the file, Install seeds it from DefaultBlock, and Load and Store move the whole block.
 * FindPrivateBlock locates the private block inside a loaded block. The default printer is a value
 * in the key store rather than a file, and 16-bit and 32-bit fields are written little-endian.
 */
#include "printprefs/VirtualPrinter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/LittleEndian.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"

namespace qv::printer {

namespace {

std::string PrinterFolder()
{
    return GetUserConfigDir() + "printers/";
}

void Put16(std::string& b, std::size_t at, std::uint16_t v)
{
    PutLe16(reinterpret_cast<std::uint8_t*>(&b[at]), v);
}

void Put32(std::string& b, std::size_t at, std::uint32_t v)
{
    PutLe32(reinterpret_cast<std::uint8_t*>(&b[at]), v);
}

}  // namespace

// Letters, digits, '-' and '_' are kept and every other byte becomes %XX; a dot is kept only after
// the first output character. So "My Printer" maps to My%20Printer.devmode, and ".." becomes
// "%2E." rather than a folder name.
std::string SettingsPath(const std::string& printerName)
{
    static const char* hex = "0123456789ABCDEF";
    std::string file;
    for (unsigned char c : printerName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || (c == '.' && !file.empty());
        if (plain) {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    return PrinterFolder() + file + ".devmode";
}

std::string DefaultBlock(const std::string& printerName)
{
    // The block starts as kSettingsSize zero bytes; the device name is cut to 31 bytes so a zero
    // terminator remains.
    std::string b(kSettingsSize, '\0');
    std::memcpy(b.data() + kDmDeviceName, printerName.data(), std::min<std::size_t>(printerName.size(), 31));
    Put16(b, 32, 0x0401);  // dmSpecVersion
    Put16(b, kDmSize, static_cast<std::uint16_t>(kDevModeSize));
    // dmDriverExtra covers the whole tail behind the DEVMODE, so FindPrivateBlock searches far
    // enough to reach the marker written at kBlockStart.
    Put16(b, kDmDriverExtra, static_cast<std::uint16_t>(kSettingsSize - kDevModeSize));
    Put32(b, kDmFields, DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION);
    Put16(b, kDmOrientation, 1);
    Put16(b, kDmPaperSize, 9);  // A4
    Put16(b, kDmPaperLength, 2970);
    Put16(b, kDmPaperWidth, 2100);
    Put16(b, kDmPrintQuality, 150);
    Put16(b, kDmColor, 2);
    Put16(b, kDmYResolution, 150);
    b[kColorModeByte] = 3;
    const std::size_t p = kBlockStart;
    b[p] = b[p + 1] = b[p + 2] = static_cast<char>(kMarkerByte);
    // Depth 5 with compression 5 is a pair that CompressionForDepth keeps, and the dither value -1
    // equals DITHER_OFF.
    Put32(b, p + kBlockImageFormat, 2);  // JPEG
    Put32(b, p + kBlockColorDepth, 5);   // 24 bit
    Put32(b, p + kBlockFillOrder, 1);
    Put32(b, p + kBlockCompression, 5);  // JPEG
    Put32(b, p + kBlockJpegQuality, 90);
    Put32(b, p + kBlockDither, static_cast<std::uint32_t>(-1));
    Put32(b, p + kBlockDitherThreshold, 2);
    return b;
}

bool Install(const std::string& printerName)
{
    if (printerName.empty())
        return false;
    const std::string path = SettingsPath(printerName);
    // An existing file is left as it is and counts as success, so Install never resets a printer's
    // settings.
    if (FileExists(path))
        return true;
    return MakeDirs(PrinterFolder()) && WriteFileAtomic(path, DefaultBlock(printerName), 0600);
}

bool Uninstall(const std::string& printerName)
{
    return !printerName.empty() && std::remove(SettingsPath(printerName).c_str()) == 0;
}

bool Load(const std::string& printerName, std::string& block)
{
    if (printerName.empty())
        return false;
    std::string bytes;
    // A file shorter than the DEVMODE is refused, so every public field of a loaded block lies
    // inside it.
    if (!ReadFileBytes(SettingsPath(printerName), bytes) || bytes.size() < kDevModeSize)
        return false;
    block = std::move(bytes);
    return true;
}

bool Store(const std::string& printerName, const std::string& block)
{
    return !printerName.empty() && MakeDirs(PrinterFolder()) && WriteFileAtomic(SettingsPath(printerName), block, 0600);
}

std::string DefaultPrinter()
{
    return RegistryStore().GetString("Printers", "Default").value_or("");
}

bool SetDefaultPrinter(const std::string& printerName)
{
    return RegistryStore().SetString("Printers", "Default", printerName);
}

int OpenError(const std::string& printerName)
{
    if (printerName.empty())
        return ENOENT;
    // Opens only to learn whether the file can be read: the result is errno on failure, or 0 once
    // the descriptor is closed again.
    const int fd = open(SettingsPath(printerName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

// Example with the default block: size 2356 and dmDriverExtra 2200 give an extra of 2200. The
// search starts at i 61 (offset 217) and finds the marker at i 64, so at is 220, and 220 + 2136
// fits in 2356. Only the first run of markers is tried; if its block does not fit, the result is
// -1.
long FindPrivateBlock(const std::uint8_t* block, std::size_t size)
{
    if (!block || size < kDevModeSize)
        return -1;
    const std::size_t extra = std::min<std::size_t>(GetLe16(block + kDmDriverExtra), size - kDevModeSize);
    const std::uint8_t* p = block + kDevModeSize;
    for (std::size_t i = kDriverBytesEnd - kDevModeSize; i + 2 < extra; ++i) {
        if (p[i] == kMarkerByte && p[i + 1] == kMarkerByte && p[i + 2] == kMarkerByte) {
            const std::size_t at = kDevModeSize + i;
            return at + kBlockSize <= size ? static_cast<long>(at) : -1;
        }
    }
    return -1;
}

}  // namespace qv::printer
