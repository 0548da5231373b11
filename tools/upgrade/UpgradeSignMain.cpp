// qvupgradesign: makes the key pair an upgrade is signed with and signs installers.
//   qvupgradesign keygen <public key file> <private key file>
//   qvupgradesign sign <private key file> <installer> <version> <signature file>
// The public key goes beside the upgrade program as "upgrade.pub"; the private key is
// written readable by its owner only and belongs to whoever publishes installers. The
// signature covers the version with the bytes and carries the version after it.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/Paths.h"
#include "tools/upgrade/InstallerSignature.h"

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

int KeyGen(const char* publicPath, const char* privatePath)
{
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &raw) != 1) {
        EVP_PKEY_CTX_free(ctx);
        std::fprintf(stderr, "cannot make a key\n");
        return 1;
    }
    EVP_PKEY_CTX_free(ctx);
    Key key(raw, EVP_PKEY_free);
    const int fd = open(privatePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE* priv = fd >= 0 ? fdopen(fd, "w") : nullptr;
    FILE* pub = std::fopen(publicPath, "w");
    const bool ok = priv && pub && PEM_write_PrivateKey(priv, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                    PEM_write_PUBKEY(pub, key.get()) == 1;
    if (priv)
        std::fclose(priv);
    if (pub)
        std::fclose(pub);
    if (!ok)
        std::fprintf(stderr, "cannot write the keys\n");
    return ok ? 0 : 1;
}

int Sign(const char* privatePath, const char* installer, const std::string& version, const char* signaturePath)
{
    FILE* f = std::fopen(privatePath, "r");
    Key key(f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (f)
        std::fclose(f);
    std::string body;
    if (!key || !qv::ReadFileBytes(installer, body)) {
        std::fprintf(stderr, "cannot read the key or the installer\n");
        return 1;
    }
    if (version.empty() || version.size() > 19 || version.find('\0') != std::string::npos) {
        std::fprintf(stderr, "a version of 1 to 19 characters is needed\n");
        return 1;
    }
    const std::string message = SignedInstallerMessage(version, body);
    unsigned char sig[64];
    std::size_t length = sizeof sig;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        !qv::WriteFileAtomic(signaturePath, std::string(reinterpret_cast<char*>(sig), length) + version, 0644)) {
        std::fprintf(stderr, "cannot sign\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "keygen") == 0)
        return KeyGen(argv[2], argv[3]);
    if (argc == 6 && std::strcmp(argv[1], "sign") == 0)
        return Sign(argv[2], argv[3], argv[4], argv[5]);
    std::fprintf(stderr, "usage: %s keygen <public> <private> | sign <private> <installer> <version> <signature>\n",
                 argv[0]);
    return 2;
}
