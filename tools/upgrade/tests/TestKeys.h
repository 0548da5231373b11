#pragma once
// A fresh Ed25519 key pair for each test run (a private key never sits in the repository):
// writes the public key as the upgrade program expects it and signs files.

#include <string>

namespace upgradetest {

class TestKeys {
public:
    TestKeys();
    ~TestKeys();
    TestKeys(const TestKeys&) = delete;
    TestKeys& operator=(const TestKeys&) = delete;

    bool WritePublicKey(const std::string& path) const;
    // The signature file of an installer of that version: its 64-byte signature and the
    // version.
    std::string Sign(const std::string& bytes, const std::string& version = "9.0.0.0") const;

private:
    void* m_key = nullptr;  // EVP_PKEY
};

}  // namespace upgradetest
