#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "excel/crypto/crypto_library.h"

// The XML descriptor of ECMA-376 Agile encryption (EncryptionInfo version 4.4), read into
// checked values: every algorithm known, every size consistent with the algorithm and with
// the bytes actually present.
namespace excel::crypto {

// The cipher and hash settings shared by <keyData> and <p:encryptedKey>.
struct AgileCipher {
  HashAlgorithm hash = HashAlgorithm::kSha1;
  std::size_t hashSize = 0;   // bytes; equals the algorithm's digest size
  std::size_t blockSize = 0;  // bytes; 16 (AES)
  std::size_t keyBytes = 0;   // 16, 24 or 32
  std::string salt;
};

struct AgilePasswordKey {
  AgileCipher cipher;
  std::uint32_t spinCount = 0;  // 1 to kMaxAgileSpinCount
  std::string encryptedVerifierHashInput;
  std::string encryptedVerifierHashValue;
  std::string encryptedKeyValue;
};

struct AgileDescriptor {
  AgileCipher keyData;
  std::optional<std::string> encryptedHmacKey;  // both set, or neither (no <dataIntegrity>)
  std::optional<std::string> encryptedHmacValue;
  AgilePasswordKey passwordKey;
};

// Excel writes 100,000. The key derivation costs one hash per round, so a larger count is
// taken for damage rather than spent; fuzzing builds lower it to keep each input quick.
#ifdef QUARRIX_FUZZING
inline constexpr std::uint32_t kMaxAgileSpinCount = 1000;
#else
inline constexpr std::uint32_t kMaxAgileSpinCount = 10000000;
#endif

// Parses `xml` (EncryptionInfo after its 8-byte version and reserved field). Throws
// AutomationError::openFailed naming the problem: malformed XML, a missing element or
// attribute, a size that contradicts its algorithm or data, an algorithm not supported, a
// descriptor without a password key encryptor.
AgileDescriptor parseAgileDescriptor(std::string_view xml);

// Base64 as the descriptor stores binary values; nullopt for a character outside the
// alphabet or a length that cannot be.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace excel::crypto
