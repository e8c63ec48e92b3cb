#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "excel/crypto/agile_descriptor.h"

// ECMA-376 Agile encryption of an Office Open XML package (EncryptionInfo version 4.4): a
// password-derived key unlocks the package's secret key, which decrypts the package in
// 4,096-byte segments with AES-CBC.
namespace excel::crypto {

// Decrypts `package` (the EncryptedPackage stream) with the first of `passwords` the
// descriptor's verifier accepts; nullopt when none does. `xml` is EncryptionInfo after its
// 8-byte version and reserved field. Throws AutomationError::openFailed for a damaged or
// unsupported descriptor, a package shorter than it declares, or one whose HMAC does not
// match <dataIntegrity>.
std::optional<std::string> decryptAgilePackage(std::string_view xml, std::string_view package,
                                               const std::vector<std::string>& passwords);

// The hash `password` (UTF-8) leaves after the key's spin count: the start of every key the
// password derives. For the tests' writer of protected packages as well.
std::string agilePasswordHash(const AgilePasswordKey& key, std::string_view password);

// A key or IV of `size` bytes from `bytes`: cut, or filled up with 0x36.
std::string fitted(std::string bytes, std::size_t size);

// The block keys that tell the keys derived from one password hash apart.
inline constexpr std::string_view kVerifierInputBlock = "\xFE\xA7\xD2\x76\x3B\x4B\x9E\x79";
inline constexpr std::string_view kVerifierHashBlock = "\xD7\xAA\x0F\x6D\x30\x61\x34\x4E";
inline constexpr std::string_view kKeyValueBlock = "\x14\x6E\x0B\xE7\xAB\xAC\xD0\xD6";
inline constexpr std::string_view kHmacKeyBlock = "\x5F\xB2\xAD\x01\x0C\xB9\xE1\xF6";
inline constexpr std::string_view kHmacValueBlock = "\xA0\x67\x7F\x02\xB2\x2C\x84\x33";

}  // namespace excel::crypto
