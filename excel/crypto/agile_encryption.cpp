#include "excel/crypto/agile_encryption.h"

#include "excel/crypto/encryption_bytes.h"

namespace excel::crypto {
namespace {

constexpr std::size_t kSegmentBytes = 4096;

std::string decrypt(std::string_view key, std::string_view iv, std::string_view data) {
  return aesDecrypt(BlockMode::kCbc, key, iv, data);
}

// The password key encryptor's key for `block`: the spun hash extended by the block key.
std::string passwordKeyFor(const AgileCipher& cipher, std::string_view spun,
                           std::string_view block) {
  return fitted(hashOf(cipher.hash, {spun, block}), cipher.keyBytes);
}

// The package's secret key when `password` is the right one.
std::optional<std::string> secretKey(const AgilePasswordKey& key, std::string_view password) {
  const AgileCipher& cipher = key.cipher;
  const std::string spun = agilePasswordHash(key, password);
  const std::string iv = fitted(cipher.salt, cipher.blockSize);
  const std::string input =
      decrypt(passwordKeyFor(cipher, spun, kVerifierInputBlock), iv, key.encryptedVerifierHashInput)
          .substr(0, cipher.salt.size());
  const std::string value =
      decrypt(passwordKeyFor(cipher, spun, kVerifierHashBlock), iv, key.encryptedVerifierHashValue)
          .substr(0, cipher.hashSize);
  if (hashOf(cipher.hash, {input}) != value) return std::nullopt;
  return decrypt(passwordKeyFor(cipher, spun, kKeyValueBlock), iv, key.encryptedKeyValue);
}

std::string blockIv(const AgileCipher& keyData, std::string_view block) {
  return fitted(hashOf(keyData.hash, {keyData.salt, block}), keyData.blockSize);
}

void checkIntegrity(const AgileDescriptor& descriptor, std::string_view secret,
                    std::string_view package) {
  if (!descriptor.encryptedHmacKey || !descriptor.encryptedHmacValue) return;
  const AgileCipher& keyData = descriptor.keyData;
  const std::string hmacKey =
      decrypt(secret, blockIv(keyData, kHmacKeyBlock), *descriptor.encryptedHmacKey)
          .substr(0, keyData.hashSize);
  const std::string stored =
      decrypt(secret, blockIv(keyData, kHmacValueBlock), *descriptor.encryptedHmacValue)
          .substr(0, keyData.hashSize);
  if (hmacOf(keyData.hash, hmacKey, package) != stored) {
    damaged("the encrypted package does not match its integrity check (HMAC)");
  }
}

}  // namespace

std::string fitted(std::string bytes, std::size_t size) {
  bytes.resize(size, '\x36');
  return bytes;
}

std::string agilePasswordHash(const AgilePasswordKey& key, std::string_view password) {
  Digest digest(key.cipher.hash);
  std::string hash = digest.update(key.cipher.salt).update(passwordUtf16(password)).finish();
  for (std::uint32_t i = 0; i < key.spinCount; ++i) {
    hash = digest.update(littleEndian32(i)).update(hash).finish();
  }
  return hash;
}

std::optional<std::string> decryptAgilePackage(std::string_view xml, std::string_view package,
                                               const std::vector<std::string>& passwords) {
  const AgileDescriptor descriptor = parseAgileDescriptor(xml);

  ByteReader data(package, "EncryptedPackage");
  const std::uint64_t size = data.u64();
  // Full segments, then the rest rounded up to whole AES blocks (checked before the
  // rounding, which could overflow for a size near 2^64).
  const std::uint64_t tail = size % kSegmentBytes;
  if (size > data.remaining() || (tail + 15) / 16 * 16 - tail > data.remaining() - size) {
    damaged("EncryptedPackage declares " + std::to_string(size) + " bytes but holds only " +
            std::to_string(data.remaining()));
  }
  const std::uint64_t needed = size - tail + (tail + 15) / 16 * 16;
  const std::string_view cipherText = data.rest().substr(0, needed);

  for (const std::string& password : passwords) {
    const std::optional<std::string> secret = secretKey(descriptor.passwordKey, password);
    if (!secret) continue;
    const std::string key = secret->substr(0, descriptor.keyData.keyBytes);
    checkIntegrity(descriptor, key, package);
    std::string plain;
    plain.reserve(needed);
    for (std::uint32_t segment = 0; segment * std::uint64_t{kSegmentBytes} < needed; ++segment) {
      const std::string_view piece = cipherText.substr(segment * kSegmentBytes, kSegmentBytes);
      plain += decrypt(key, blockIv(descriptor.keyData, littleEndian32(segment)), piece);
    }
    plain.resize(size);
    return plain;
  }
  return std::nullopt;
}

}  // namespace excel::crypto
