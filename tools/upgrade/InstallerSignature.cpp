#include "tools/upgrade/InstallerSignature.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/Paths.h"

bool VerifyInstallerSignature(const std::string& installer, const std::string& signature,
                              const std::string& publicKeyPem, std::string& why)
{
    std::string pem, body, sig;
    if (!qv::ReadFileBytes(publicKeyPem, pem)) {
        why = "no public key";
        return false;
    }
    if (!qv::ReadFileBytes(installer, body)) {
        why = "no installer";
        return false;
    }
    if (!qv::ReadFileBytes(signature, sig) || sig.size() != 64) {
        why = "no signature";
        return false;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        why = "the public key is not an Ed25519 key";
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                         reinterpret_cast<const unsigned char*>(body.data()), body.size()) != 1) {
        why = "the signature does not match";
        return false;
    }
    return true;
}
