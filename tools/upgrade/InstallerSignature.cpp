/*
 * Checks a downloaded installer against an Ed25519 signature file and returns a sealed in-memory
 * copy of it to run. The signature file holds 64 signature bytes followed by the version text. The
 * signed message is the tag with its NUL, then the version, another NUL and the installer bytes.
 * OpenVerifiedInstaller reads the installer once, copies it into a sealed memory file and reads
 * that copy back before checking the signature and version, so the bytes checked are the bytes the
 * caller executes. CompareVersions orders dotted versions part by part.
 */
#include "tools/upgrade/InstallerSignature.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/Paths.h"

namespace {

// An Ed25519 signature is 64 bytes; the version text follows it in the same file.
constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kMaxVersion = 19;  // as the client's ini keeps it
constexpr char kTag[] = "QVUPGRADE1";

// This reads until end of file. A read error makes the whole call fail, although bytes already
// appended stay in the string.
bool ReadAll(int fd, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, std::size_t(got));
    }
}

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A zero-byte write counts as a failure, so the loop cannot spin without making progress.
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// A memory file holding bytes that nobody can change any more; -1 on failure.
int SealedCopy(const std::string& bytes)
{
    const int fd = memfd_create("installer", MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // The seals forbid any change of size or content and any further seal. The offset is rewound
    // so the next reader starts at byte 0.
    if (!WriteAll(fd, bytes) || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
        lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool CheckSignature(const std::string& pem, const std::string& message, const std::string& sig, std::string& why)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    // A PEM that fails to parse also ends here, as does any key that is not Ed25519.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        why = "the public key is not an Ed25519 key";
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null digest and the one-shot EVP_DigestVerify
    // over the whole message.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        why = "the signature does not match";
        return false;
    }
    return true;
}

// "1.0.0.12" as {1, 0, 0, 12}; what is not a number counts as 0.
std::vector<unsigned long> VersionParts(const std::string& version)
{
    std::vector<unsigned long> parts;
    // The loop runs while at is at most the size, so a trailing dot adds a final 0: "1.2." gives
    // {1, 2, 0}, and an empty string gives {0}.
    for (std::size_t at = 0; at <= version.size();) {
        std::size_t dot = version.find('.', at);
        if (dot == std::string::npos)
            dot = version.size();
        parts.push_back(std::strtoul(version.substr(at, dot - at).c_str(), nullptr, 10));
        at = dot + 1;
    }
    return parts;
}

}  // namespace

std::string SignedInstallerMessage(const std::string& version, const std::string& bytes)
{
    // sizeof kTag counts the terminating NUL, so the message starts with 11 bytes.
    std::string message(kTag, sizeof kTag);  // with its NUL
    message += version;
    message.push_back('\0');
    message += bytes;
    return message;
}

int CompareVersions(const std::string& a, const std::string& b)
{
    const std::vector<unsigned long> x = VersionParts(a), y = VersionParts(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const unsigned long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

int OpenVerifiedInstaller(const std::string& installer, const std::string& signature, const std::string& publicKeyPem,
                          const std::string& currentVersion, std::string& why)
{
    std::string pem, body, sig;
    if (!qv::ReadFileBytes(publicKeyPem, pem)) {
        why = "no public key";
        return -1;
    }
    // The file must be 65 to 83 bytes long: the signature plus at least one and at most 19 version
    // bytes.
    if (!qv::ReadFileBytes(signature, sig) || sig.size() <= kSignatureSize ||
        sig.size() > kSignatureSize + kMaxVersion) {
        why = "no signature";
        return -1;
    }
    const std::string version = sig.substr(kSignatureSize);
    sig.resize(kSignatureSize);
    // The message separates the version from the installer with a NUL, so a version containing a
    // NUL is refused.
    if (version.find('\0') != std::string::npos) {
        why = "no signature";
        return -1;
    }
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int file = open(installer.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool read = file >= 0 && ReadAll(file, body);
    if (file >= 0)
        close(file);
    if (!read) {
        why = "no installer";
        return -1;
    }
    const int copy = SealedCopy(body);
    // The old text is dropped so that the signature is checked only against what is read back from
    // the sealed copy.
    body.clear();
    // What is checked is what will run: the sealed copy, read back.
    if (copy < 0 || !ReadAll(copy, body) || lseek(copy, 0, SEEK_SET) != 0) {
        if (copy >= 0)
            close(copy);
        why = "no installer";
        return -1;
    }
    if (!CheckSignature(pem, SignedInstallerMessage(version, body), sig, why)) {
        close(copy);
        return -1;
    }
    // An empty current version skips this test, and an equal version passes.
    if (!currentVersion.empty() && CompareVersions(version, currentVersion) < 0) {
        why = "installer version " + version + " is older than " + currentVersion;
        close(copy);
        return -1;
    }
    // The caller owns this descriptor, which is positioned at 0, and must close it.
    return copy;
}

bool VerifyInstallerSignature(const std::string& installer, const std::string& signature,
                              const std::string& publicKeyPem, std::string& why, const std::string& currentVersion)
{
    // This runs the same checks but only reports the result, closing the copy at once.
    const int fd = OpenVerifiedInstaller(installer, signature, publicKeyPem, currentVersion, why);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
