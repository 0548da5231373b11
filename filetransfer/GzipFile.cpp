/*
 * Compresses a whole file into a one-member gzip file and inflates one back, streaming both
 * directions through 256 KiB buffers with zlib. Both start with OpenPair, which refuses equal
 * names, opens the source and creates the target, while the Fd holders close both descriptors on
 * every return. Decompression first reads the size the gzip trailer announces and rejects anything
 * above kMaxInflated, then stops once the inflated byte count passes that announced size. Failures
 * report fixed texts and leave a partly written target to the caller.
 */
#include "filetransfer/GzipFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace qvfile {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

// Closes the descriptor when it leaves scope, so the early returns in the callers leave nothing
// open; -1 means nothing to close.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Loops because write may store fewer bytes than asked; a zero or negative result returns false
// with an unknown part already written.
bool WriteAll(int fd, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Opens the source for reading and creates the target; false with the engine's text.
bool OpenPair(const std::string& source, const std::string& target, Fd& in, Fd& out, std::string& error)
{
    // Checked before any open, because opening the target with O_TRUNC would empty the source
    // before it is read.
    if (source == target) {
        error = "target name must be different than source name";
        return false;
    }
    in.fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        error = "unable to open source file";
        return false;
    }
    // O_NOFOLLOW makes open fail when the last path component is a symbolic link, so the target is
    // never written through a link.
    out.fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out.fd < 0) {
        error = "unable to create target file";
        return false;
    }
    return true;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool GzipCompress(const std::string& source, const std::string& target, std::string& error, int level)
{
    Fd in, out;
    if (!OpenPair(source, target, in, out, error))
        return false;
    struct stat st {};
    fstat(in.fd, &st);
    z_stream z{};
    // windowBits 15 + 16 asks deflate for a gzip wrapper instead of a zlib one; memLevel 8 is
    // zlib's default.
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "problem while zipping file";
        return false;
    }
    // name must outlive the deflate calls, because the header keeps only a pointer to its bytes
    // until the header is written out.
    std::string name = BaseName(source);
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.time = uLong(st.st_mtime);
    header.os = 3;  // Unix
    deflateSetHeader(&z, &header);
    std::vector<unsigned char> inBuf(kChunk), outBuf(kChunk);
    bool ok = true;
    int flush = Z_NO_FLUSH;
    do {
        ssize_t got = read(in.fd, inBuf.data(), inBuf.size());
        if (got < 0) {
            ok = false;
            break;
        }
        // An empty read marks the source's end: that pass calls deflate with Z_FINISH and no
        // input, which flushes the rest and writes the trailer. A 300 KiB source reads as 256 KiB,
        // 44 KiB, then 0.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = inBuf.data();
        z.avail_in = uInt(got);
        do {
            z.next_out = outBuf.data();
            z.avail_out = uInt(outBuf.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            // The inner loop repeats while deflate filled the whole output buffer, since more
            // output may be pending; a partly filled buffer means this input is used up.
            ok = WriteAll(out.fd, outBuf.data(), outBuf.size() - z.avail_out);
        } while (ok && z.avail_out == 0);
    } while (ok && flush != Z_FINISH);
    deflateEnd(&z);
    if (!ok) {
        error = "problem while zipping file";
        return false;
    }
    return true;
}

namespace {

// The uncompressed size a one-member gzip file announces in its trailer (modulo 2^32);
// false when the file is too short to hold a stream.
bool AnnouncedSize(int fd, unsigned long& size)
{
    struct stat st {};
    unsigned char trailer[4];
    if (fstat(fd, &st) != 0 || st.st_size < 18 || pread(fd, trailer, 4, st.st_size - 4) != 4)
        return false;
    // The trailer's last field is stored little-endian: bytes 01 00 04 00 give 0x00040001, that is
    // 262,145.
    size = trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) | (static_cast<unsigned long>(trailer[3]) << 24);
    return true;
}

}  // namespace

bool GzipUncompress(const std::string& source, const std::string& target, std::string& error)
{
    Fd in, out;
    if (!OpenPair(source, target, in, out, error))
        return false;
    unsigned long announced = 0;
    // Checked before inflating anything, so a trailer announcing more than kMaxInflated is refused
    // at once.
    if (!AnnouncedSize(in.fd, announced) || announced > kMaxInflated) {
        error = "problem while unzipping file";
        return false;
    }
    unsigned long written = 0;
    z_stream z{};
    // 15 + 16 makes inflate accept only a gzip wrapper, so a zlib or raw deflate stream fails.
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
        error = "problem while unzipping file";
        return false;
    }
    std::vector<unsigned char> inBuf(kChunk), outBuf(kChunk);
    int rc = Z_OK;
    bool ok = true;
    while (ok && rc != Z_STREAM_END) {
        ssize_t got = read(in.fd, inBuf.data(), inBuf.size());
        if (got <= 0) {
            ok = false;  // cut short (or unreadable) before the stream's end
            break;
        }
        z.next_in = inBuf.data();
        z.avail_in = uInt(got);
        do {
            z.next_out = outBuf.data();
            z.avail_out = uInt(outBuf.size());
            // Z_BUF_ERROR is let through because it only means no progress was possible with this
            // input and output space.
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            const std::size_t produced = outBuf.size() - z.avail_out;
            written += produced;
            // written sums every pass of every chunk. With 1,000 announced and a stream yielding
            // 1,200, the first pass fails at 1,200 before any of it is written.
            if (written > announced) {
                ok = false;  // more than announced: a bomb, or not what was offered
                break;
            }
            ok = WriteAll(out.fd, outBuf.data(), produced);
        } while (ok && rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    }
    inflateEnd(&z);
    if (!ok || rc != Z_STREAM_END) {
        error = "problem while unzipping file";
        return false;
    }
    return true;
}

}  // namespace qvfile
