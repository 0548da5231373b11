/*
 * Builds password-protected test documents in memory from byte strings held in std::string.
 * ProtectedPdf derives the standard security handler's O and U entries and a 5-byte file key from
 * padded passwords with MD5 and RC4. It then RC4-encrypts each page's content stream under a key
 * for its object and hands the streams and an encryption dictionary to PdfOfContents. ProtectedOdt
 * deflates content.xml with RawDeflate and encrypts it with AES-256-CBC under a PBKDF2 key built
 * from the SHA-256 of the password. It records every parameter in the manifest before StoredZip
 * packs the three entries.
 */
#include "docconv/tests/ProtectedDocs.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "docconv/tests/ConvertCorpus.h"

namespace doccorpus {

namespace {

using Bytes = std::string;

// One-shot MD5 through EVP_Digest: returns the 16 raw digest bytes, not hex; n receives the real
// length inside the EVP_MAX_MD_SIZE buffer.
Bytes Md5(const Bytes& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, EVP_md5(), nullptr);
    return Bytes(reinterpret_cast<char*>(out), n);
}

// Same as Md5 with SHA-256, so the result is 32 raw bytes.
Bytes Sha256(const Bytes& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
    return Bytes(reinterpret_cast<char*>(out), n);
}

// RC4 as the PDF standard security handler uses it (not offered by OpenSSL's default
// provider).
Bytes Rc4(const Bytes& key, const Bytes& data)
{
    // Key schedule: the identity permutation is mixed with the key bytes, cycling through the key,
    // e.g. a 5-byte key uses key[i % 5]. Every caller here passes a 5- or 10-byte key.
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[static_cast<std::size_t>(i) % key.size()])) & 255;
        std::swap(s[i], s[j]);
    }
    // The keystream is XORed into a copy of data, so the same call both encrypts and decrypts.
    Bytes out = data;
    for (std::size_t k = 0, i = 0, j = 0; k < out.size(); ++k) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        out[k] = static_cast<char>(static_cast<unsigned char>(out[k]) ^ s[(s[i] + s[j]) & 255]);
    }
    return out;
}

// Two upper-case hex digits per byte, so a 16-byte MD5 gives 32 characters; the 3-byte buffer
// holds both digits and snprintf's terminating NUL.
Bytes Hex(const Bytes& data)
{
    Bytes out;
    char two[3];
    for (unsigned char c : data) {
        std::snprintf(two, sizeof two, "%02X", c);
        out += two;
    }
    return out;
}

// Result is always exactly 32 bytes: the password cut to 32 bytes, then filled from the start of
// the fixed pad. E.g. "abc" gives 3 password bytes and the first 29 pad bytes, and "" gives the
// pad alone.
Bytes PaddedPassword(const std::string& password)
{
    static const unsigned char kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                           0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                           0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    Bytes out = password.substr(0, 32);
    out.append(reinterpret_cast<const char*>(kPad), 32 - out.size());
    return out;
}

Bytes Base64(const Bytes& data)
{
    // EVP_EncodeBlock writes 4 characters per started 3 bytes plus a NUL, e.g. 16 bytes give 24
    // characters in a 25-byte buffer; n excludes the NUL, so the result has none.
    std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
    const int n =
        EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    return Bytes(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

// The low `bytes` bytes of value, least significant first, e.g. Le(4, 3) is 04 00 00.
Bytes Le(std::uint32_t value, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The key is read as 32 bytes and the IV as 16. With the default padding the output is the input
// rounded up to the next 16-byte block (100 bytes give 112), which the extra 32 bytes of room
// cover.
Bytes Aes256Cbc(const Bytes& key, const Bytes& iv, const Bytes& data)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(data.size() + 32, '\0');
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// n bytes from OpenSSL's random generator; ProtectedOdt draws a fresh salt and IV each call.
Bytes RandomBytes(std::size_t n)
{
    Bytes out(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n));
    return out;
}

}  // namespace

std::string ProtectedPdf(int pages, const std::string& userPassword)
{
    // The ID is the MD5 of a fixed string and no random bytes enter the PDF, so the same pages and
    // password always give the same file.
    const Bytes id = Md5("quvelan test document");
    const Bytes owner = PaddedPassword("owner-" + userPassword);
    // O entry: the padded user password RC4-encrypted under the first 5 bytes of the MD5 of the
    // padded owner password.
    const Bytes o = Rc4(Md5(owner).substr(0, 5), PaddedPassword(userPassword));
    const std::int32_t permissions = -44;
    // File key: MD5 over padded user password, O, the permissions as 4 little-endian bytes and the
    // ID, cut to 5 bytes. A reader recomputes it in exactly this order, so changing the order or
    // any part breaks opening.
    const Bytes key =
        Md5(PaddedPassword(userPassword) + o + Le(static_cast<std::uint32_t>(permissions), 4) + id).substr(0, 5);
    // U entry: the padding alone (PaddedPassword("")) encrypted with the file key; a reader checks
    // a password by repeating this and comparing.
    const Bytes u = Rc4(key, PaddedPassword(""));

    std::vector<std::string> contents;
    for (int i = 0; i < pages; ++i) {
        // Each stream is encrypted with the key of its object.
        const std::uint32_t number = static_cast<std::uint32_t>(4 + 2 * i);
        // Object key: MD5 of file key, 3 low bytes of the object number and 2 bytes of generation,
        // cut to 5 + 5 = 10 bytes.
        const Bytes objectKey = Md5(key + Le(number, 3) + Le(0, 2)).substr(0, 10);
        // A filled rectangle 20 points wider on each page (20, 40, 60 …), so pages differ.
        contents.push_back(Rc4(objectKey, "0 0 1 rg 10 10 " + std::to_string((i + 1) * 20) + " 50 re f"));
    }
    const std::string encrypt = "<< /Filter /Standard /V 1 /R 2 /O <" + Hex(o) + "> /U <" + Hex(u) + "> /P " +
                                std::to_string(permissions) + " >>";
    // The encryption dictionary's object comes after the 2 objects per page, e.g. 3 pages place it
    // at object 9.
    const std::string encryptRef = std::to_string(3 + 2 * pages) + " 0 R";
    return PdfOfContents(contents, {encrypt}, "/Encrypt " + encryptRef + " /ID [<" + Hex(id) + "> <" + Hex(id) + ">] ");
}

std::string ProtectedOdt(const std::string& password)
{
    const Bytes content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
        "<office:body><office:text><text:p>Only for those who know the word.</text:p></office:text></office:body>"
        "</office:document-content>";
    const char* type = "application/vnd.oasis.opendocument.text";
    Bytes entry = content;
    Bytes encryption;
    // With an empty password content.xml stays plain and its manifest entry closes itself with
    // "/>".
    if (!password.empty()) {
        // The checksum and the encryption both work on the deflated bytes, so deflating must come
        // first.
        const Bytes packed = RawDeflate(content);
        const Bytes salt = RandomBytes(16), iv = RandomBytes(16);
        // The start key is the SHA-256 of the password; it is the PBKDF2 input, matching
        // start-key-generation sha256 in the manifest.
        const Bytes start = Sha256(password);
        Bytes key(32, '\0');
        const int rounds = 100000;
        // PBKDF2-HMAC-SHA1, 100000 rounds, output as long as key: 32 bytes for AES-256.
        PKCS5_PBKDF2_HMAC_SHA1(start.data(), static_cast<int>(start.size()),
                               reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                               rounds, static_cast<int>(key.size()), reinterpret_cast<unsigned char*>(key.data()));
        entry = Aes256Cbc(key, iv, packed);
        // size is the plain length. The checksum is the SHA-256 of the first 1024 deflated bytes
        // (all of them when shorter). This text closes the file-entry itself, which is why the
        // plain branch adds "/>" instead.
        encryption =
            " manifest:size=\"" + std::to_string(content.size()) +
            "\"><manifest:encryption-data "
            "manifest:checksum-type=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0#sha256-1k\" "
            "manifest:checksum=\"" +
            Base64(Sha256(packed.substr(0, 1024))) +
            "\"><manifest:algorithm manifest:algorithm-name=\"http://www.w3.org/2001/04/xmlenc#aes256-cbc\" "
            "manifest:initialisation-vector=\"" +
            Base64(iv) +
            "\"/><manifest:start-key-generation "
            "manifest:start-key-generation-name=\"http://www.w3.org/2000/09/xmldsig#sha256\" manifest:key-size=\"32\"/>"
            "<manifest:key-derivation manifest:key-derivation-name=\"PBKDF2\" manifest:key-size=\"32\" "
            "manifest:iteration-count=\"" +
            std::to_string(rounds) + "\" manifest:salt=\"" + Base64(salt) +
            "\"/></manifest:encryption-data></manifest:file-entry>";
    }
    const Bytes manifest =
        std::string(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
            "manifest:version=\"1.2\">"
            "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"") +
        type + "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"" +
        (encryption.empty() ? Bytes("/>") : encryption) + "</manifest:manifest>";
    // mimetype is the first entry, followed by content.xml and the manifest.
    return StoredZip({{"mimetype", type}, {"content.xml", entry}, {"META-INF/manifest.xml", manifest}});
}

std::string RawDeflate(const std::string& data)
{
    z_stream z{};
    // Window bits of -15 select raw deflate with no zlib header or trailer; deflateBound needs the
    // stream already initialised because it depends on these settings.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst-case output for the whole input, so one deflate call with Z_FINISH
    // fits, and the string is then cut to total_out.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace doccorpus
