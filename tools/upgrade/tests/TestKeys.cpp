/*
 * Holds one Ed25519 key made with OpenSSL in the constructor and freed in the destructor;
 * WritePublicKey saves it as PEM, and Sign builds the signature file the upgrade program reads:
 * signature over SignedInstallerMessage, then the version.
 */
#include "tools/upgrade/tests/TestKeys.h"

#include <cstdio>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "tools/upgrade/InstallerSignature.h"

namespace upgradetest {

TestKeys::TestKeys()
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // If generation fails m_key stays null; the constructor reports nothing.
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    m_key = key;
}

TestKeys::~TestKeys()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

bool TestKeys::WritePublicKey(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool ok = PEM_write_PUBKEY(f, static_cast<EVP_PKEY*>(m_key)) == 1;
    // fclose's result counts too, since buffered PEM text is written out there.
    return std::fclose(f) == 0 && ok;
}

std::string TestKeys::Sign(const std::string& installer, const std::string& version) const
{
    const std::string bytes = SignedInstallerMessage(version, installer);
    std::string sig(64, '\0');
    std::size_t length = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key)) != 1 ||
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        sig.clear();
    EVP_MD_CTX_free(ctx);
    // A failed signing gives an empty string rather than the version alone.
    return sig.empty() ? sig : sig + version;
}

}  // namespace upgradetest
