#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "excel/crypto/encryption_bytes.h"

// The binary encryption header and verifier shared by ECMA-376 Standard encryption and the
// CryptoAPI RC4 encryption of .xls files ([MS-OFFCRYPTO] EncryptionHeader and
// EncryptionVerifier), and the key derivations both build on.
namespace excel::crypto {

inline constexpr std::uint32_t kAlgorithmRc4 = 0x6801;
inline constexpr std::uint32_t kAlgorithmAes128 = 0x660E;
inline constexpr std::uint32_t kAlgorithmAes192 = 0x660F;
inline constexpr std::uint32_t kAlgorithmAes256 = 0x6610;
inline constexpr std::uint32_t kHashSha1 = 0x8004;

inline constexpr std::uint32_t kFlagCryptoApi = 0x04;
inline constexpr std::uint32_t kFlagExternal = 0x10;
inline constexpr std::uint32_t kFlagAes = 0x20;

struct EncryptionHeader {
  std::uint32_t flags = 0;
  std::uint32_t algorithm = 0;    // kAlgorithm*, with 0 resolved from the flags
  std::uint32_t keyBits = 0;      // with 0 resolved to the algorithm's default
  std::string salt;               // 16 bytes
  std::string encryptedVerifier;  // 16 bytes
  std::uint32_t verifierHashSize = 0;
  std::string encryptedVerifierHash;  // 20 bytes for RC4, 32 (a padded SHA-1) for AES
};

// Reads the Flags, HeaderSize, EncryptionHeader and EncryptionVerifier that follow the 4-byte
// version. `where` names the structure in messages ("EncryptionInfo", "the FILEPASS record").
// Throws AutomationError::openFailed for sizes past the data, a hash other than SHA-1, an
// algorithm other than RC4 or AES, or a key size that algorithm does not have.
EncryptionHeader readEncryptionHeader(ByteReader& reader, std::string_view where);

// H0 = SHA-1(salt + password) for the password as UTF-16LE: where both derivations start.
std::string initialPasswordHash(std::string_view salt, std::string_view passwordUtf16);

// The CryptoAPI RC4 key of `block`: SHA-1(H0 + block), cut to the key size; a 40-bit key is
// used as a 128-bit one whose last 11 bytes are zero, as the CryptoAPI provider does.
std::string cryptoApiRc4Key(std::string_view initialHash, std::uint32_t keyBits,
                            std::uint32_t block);

}  // namespace excel::crypto
