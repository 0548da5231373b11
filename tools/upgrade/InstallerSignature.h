#pragma once
// The check an installer passes before it runs: an Ed25519 signature, made with the
// suite's private key and verified with the public key the program finds beside itself
// (PEM, "upgrade.pub"), over the installer's version together with its bytes, so that an
// older signed installer cannot be offered again. The signature file holds the 64-byte
// signature followed by the version text.

#include <string>

constexpr const char* kUpgradeKeyFile = "upgrade.pub";

// What the signature covers.
std::string SignedInstallerMessage(const std::string& version, const std::string& bytes);
// Compares dotted version texts ("1.0.0.12") part by part as numbers: <0, 0, >0.
int CompareVersions(const std::string& a, const std::string& b);

// Reads the installer once (never through a link) into a sealed memory file and checks that
// copy: a valid signature under the public key, for a version not older than
// currentVersion (empty: any). Returns the copy's descriptor, left open across exec so the
// installer runs from exactly the bytes checked; -1 and a reason for the log otherwise.
int OpenVerifiedInstaller(const std::string& installer, const std::string& signature, const std::string& publicKeyPem,
                          const std::string& currentVersion, std::string& why);

// The same check without keeping the copy.
bool VerifyInstallerSignature(const std::string& installer, const std::string& signature,
                              const std::string& publicKeyPem, std::string& why,
                              const std::string& currentVersion = {});
