/*
 * Seal draws a fresh 12-byte nonce for each call, encrypts with the key LoadKey reads or makes,
 * and packs nonce, cipher text and 16-byte tag into one Base64 string; Open takes that string
 * apart in the same order. LoadKey keeps the 32-byte key in m_key, so the file is read once per
 * object.
 */
#include "common/PasswordVault.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "common/TraceLog.h"
#include "platform/Paths.h"

namespace {
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string ToBase64(const std::string& bytes)
{
    // Four characters per three bytes, rounded up, plus the NUL that EVP_EncodeBlock writes: a
    // 40-byte blob (12-byte password) needs 4*14+1 = 57.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

bool FromBase64(const std::string& text, std::string& bytes)
{
    // The encoder's output always comes in groups of four; the 4096 cap bounds the buffer and
    // keeps the size within the int the decoder takes.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4096)
        return false;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return false;
    std::size_t length = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes, so each trailing '=' removes one: "QQ=="
    // decodes to 3 bytes, trimmed to 1.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i)
        --length;
    bytes.assign(reinterpret_cast<const char*>(out.data()), length);
    return true;
}
}  // namespace

CPasswordVault::CPasswordVault(std::string keyPath) : m_keyPath(std::move(keyPath))
{
    if (m_keyPath.empty())
        m_keyPath = qv::GetUserConfigDir() + "login.key";
}

bool CPasswordVault::LoadKey(bool create)
{
    if (m_key.size() == kKeyBytes)
        return true;
    std::string bytes;
    // A key file of any other length is not used; with create set, a new random key is written,
    // and values sealed under the old file no longer open.
    if (qv::ReadFileBytes(m_keyPath, bytes) && bytes.size() == kKeyBytes) {
        // The mode is narrowed to owner-only each time an existing key is loaded.
        chmod(m_keyPath.c_str(), 0600);
        m_key = bytes;
        return true;
    }
    if (!create)
        return false;
    bytes.assign(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), kKeyBytes) != 1 ||
        !qv::WriteFileAtomic(m_keyPath, bytes, 0600)) {
        WriteTrace("CPasswordVault::LoadKey cannot make the key file %s\n", m_keyPath.c_str());
        return false;
    }
    m_key = bytes;
    return true;
}

std::string CPasswordVault::Seal(const std::string& password)
{
    if (!LoadKey(true))
        return std::string();
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        return std::string();
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM cipher text is as long as the password; the extra tag-sized room covers the Final call.
    std::vector<unsigned char> cipher(password.size() + kTagBytes);
    int n = 0;
    int total = 0;
    const auto* key = reinterpret_cast<const unsigned char*>(m_key.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher.data(), &n, reinterpret_cast<const unsigned char*>(password.data()),
                          static_cast<int>(password.size())) != 1)
        return std::string();
    total = n;
    unsigned char tag[kTagBytes];
    if (EVP_EncryptFinal_ex(ctx.get(), cipher.data() + total, &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        return std::string();
    total += n;
    std::string blob(reinterpret_cast<const char*>(nonce), kNonceBytes);
    blob.append(reinterpret_cast<const char*>(cipher.data()), static_cast<std::size_t>(total));
    blob.append(reinterpret_cast<const char*>(tag), kTagBytes);
    return ToBase64(blob);
}

std::string CPasswordVault::Open(const std::string& sealed)
{
    std::string blob;
    // LoadKey(false) means opening never makes a key file; without one, nothing can open.
    if (!FromBase64(sealed, blob) || blob.size() < kNonceBytes + kTagBytes || !LoadKey(false))
        return std::string();
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    const int cipherLength = static_cast<int>(blob.size()) - kNonceBytes - kTagBytes;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    std::vector<unsigned char> plain(static_cast<std::size_t>(cipherLength) + kTagBytes);
    int n = 0;
    const auto* key = reinterpret_cast<const unsigned char*>(m_key.data());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, bytes) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &n, bytes + kNonceBytes, cipherLength) != 1)
        return std::string();
    int total = n;
    unsigned char tag[kTagBytes];
    // The last 16 bytes are the tag, set before DecryptFinal, which fails on any mismatch, so no
    // unchecked text is returned.
    std::copy(bytes + kNonceBytes + cipherLength, bytes + blob.size(), tag);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &n) != 1)
        return std::string();
    total += n;
    return std::string(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(total));
}
