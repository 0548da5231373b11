#pragma once
// The check an installer passes before it runs: an Ed25519 signature over its bytes,
// made with the suite's private key and verified with the public key the program finds
// beside itself (PEM, "upgrade.pub").

#include <string>

constexpr const char* kUpgradeKeyFile = "upgrade.pub";

// true when the signature file holds a valid signature of the installer under the public
// key; otherwise false and a reason for the log.
bool VerifyInstallerSignature(const std::string& installer, const std::string& signature,
                              const std::string& publicKeyPem, std::string& why);
