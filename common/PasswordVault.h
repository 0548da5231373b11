#pragma once
// Remembered passwords, sealed with AES-256-GCM under a random key of the user's own
// (32 bytes in a 0600 file of the user's config folder, made on first use). A sealed
// value is Base64 text of nonce, cipher text and tag; a value that does not open (another
// key, an old form, tampering) gives an empty password, never garbage.

#include <string>

class CPasswordVault {
public:
    // keyPath empty: "login.key" in the user's config folder.
    explicit CPasswordVault(std::string keyPath = std::string());

    // Empty when the key cannot be made or read.
    std::string Seal(const std::string& password);
    // Empty when sealed does not open with this user's key.
    std::string Open(const std::string& sealed);

    const std::string& KeyPath() const { return m_keyPath; }

private:
    bool LoadKey(bool create);

    std::string m_keyPath;
    std::string m_key;
};
