/*
 * Turns an offered GBK name into a short UTF-8 base name, then claims a new file for it by
 * exclusive creation, numbering the name when it is taken. HasRoomFor asks statvfs for free space
 * unless SetFreeSpaceProbe has installed a probe.
 */
#include "client/panels/ReceiveFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/TraceLog.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::size_t kMaxExtension = 16;

FreeSpaceProbe& Probe()
{
    // One probe shared by every call, empty until SetFreeSpaceProbe fills it.
    static FreeSpaceProbe probe;
    return probe;
}

// The longest head of text of at most n bytes that ends on a whole UTF-8 character.
std::string Head(const std::string& text, std::size_t n)
{
    if (text.size() <= n)
        return text;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character
    // starts, never inside one.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

void SplitExtension(const std::string& name, std::string* stem, std::string* extension)
{
    const std::size_t dot = name.rfind('.');
    // No dot, a leading dot (".profile") or a tail over 16 bytes means no extension; "a.tar.gz"
    // splits into "a.tar" and ".gz".
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxExtension) {
        *stem = name;
        extension->clear();
        return;
    }
    *stem = name.substr(0, dot);
    *extension = name.substr(dot);
}

}  // namespace

std::string CleanReceiveName(const std::string& offeredGbk)
{
    const std::string name = qv::GbkToUtf8(offeredGbk);
    const std::size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    // Shortened before cleaning, so that a long name keeps its extension.
    if (base.size() > kMaxReceiveName) {
        std::string stem, extension;
        SplitExtension(base, &stem, &extension);
        // E.g. a 250-byte name ending ".pdf": the stem is cut to at most 196 bytes and ".pdf"
        // added back, 200 bytes at most.
        base = Head(stem, kMaxReceiveName - extension.size()) + extension;
    }
    return qv::SafeBaseName(base);
}

std::string ReserveReceiveFile(const std::string& folder, const std::string& name)
{
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::string stem, extension;
    SplitExtension(name, &stem, &extension);
    for (int n = 1; n <= 999; ++n) {
        const std::string path = base + (n == 1 ? name : stem + "_" + std::to_string(n) + extension);
        // O_EXCL fails on anything at the path, a dangling link included.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        // Only a taken name moves on to the next number; any other failure ends the search at
        // once.
        if (errno != EEXIST) {
            WriteTrace("ReserveReceiveFile: %s not created, errno %d\n", path.c_str(), errno);
            return std::string();
        }
    }
    return std::string();
}

void SetFreeSpaceProbe(FreeSpaceProbe probe)
{
    Probe() = std::move(probe);
}

bool HasRoomFor(const std::string& folder, DWORD size)
{
    if (Probe())
        return Probe()(folder) >= size;
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) != 0)
        return false;
    // Free bytes are the blocks available to unprivileged users times the fragment size, e.g. 1000
    // × 4096 = 4,096,000; a failing statvfs counts as no room.
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= size;
}
