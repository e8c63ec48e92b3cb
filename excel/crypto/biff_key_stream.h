#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/crypto/encryption_header.h"

// How the bytes of an encrypted .xls workbook stream are decrypted, one kind per FILEPASS
// scheme. Each decides by a byte's stream offset alone, so bytes left in clear are simply
// not passed in.
namespace excel::crypto {

class BiffKeyStream {
 public:
  virtual ~BiffKeyStream() = default;

  // Decrypts `count` bytes of `stream` in place from `offset` on; they belong to a record
  // whose body is `recordSize` bytes. Calls come in increasing offsets.
  virtual void decrypt(std::string& stream, std::size_t offset, std::size_t count,
                       std::size_t recordSize) = 0;
};

// The key streams a password gives, or null when the FILEPASS verifier rejects it.
// XOR obfuscation: `key` and `verifier` as FILEPASS stores them.
std::unique_ptr<BiffKeyStream> xorKeyStream(std::string_view password, std::uint16_t key,
                                            std::uint16_t verifier);
// RC4 with MD5-derived keys (FILEPASS version 1.1): 16-byte salt, verifier and its hash.
std::unique_ptr<BiffKeyStream> rc4KeyStream(std::string_view password, std::string_view salt,
                                            std::string_view encryptedVerifier,
                                            std::string_view encryptedVerifierHash);
// CryptoAPI RC4 with SHA-1-derived keys (FILEPASS version 2.2, 3.2 or 4.2).
std::unique_ptr<BiffKeyStream> cryptoApiKeyStream(std::string_view password,
                                                  const EncryptionHeader& header);

// The RC4 key of `block` for FILEPASS version 1.1 (for the tests' writer as well).
std::string biffRc4Key(std::string_view password, std::string_view salt, std::uint32_t block);

// Bytes of the stream that one RC4 key covers, for both RC4 schemes.
inline constexpr std::size_t kBiffRc4BlockBytes = 1024;

}  // namespace excel::crypto
