#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ECMA-376 Standard encryption of an Office Open XML package: a binary EncryptionInfo (version
// 2.2, 3.2 or 4.2) with AES and SHA-1, the package encrypted with AES-ECB.
namespace excel::crypto {

// Decrypts `package` (the EncryptedPackage stream) with the first of `passwords` whose key
// the verifier in `info` (EncryptionInfo after its 4-byte version) accepts; nullopt when none
// does. Throws AutomationError::openFailed for damaged or unsupported encryption information
// and for a package shorter than the size it declares.
std::optional<std::string> decryptStandardPackage(std::string_view info, std::string_view package,
                                                  const std::vector<std::string>& passwords);

// The AES key `password` (UTF-8) gives with `salt`: 50,000 rounds of SHA-1 and the
// CryptoAPI key expansion. For the tests' writer of protected packages as well.
std::string standardEncryptionKey(std::string_view password, std::string_view salt,
                                  std::uint32_t keyBits);

}  // namespace excel::crypto
