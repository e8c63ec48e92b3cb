#include "excel/crypto/standard_encryption.h"

#include "excel/crypto/crypto_library.h"
#include "excel/crypto/encryption_header.h"

namespace excel::crypto {
namespace {

constexpr int kSpinCount = 50000;
constexpr std::size_t kBlockBytes = 16;
constexpr std::size_t kSha1Bytes = 20;

bool verifierAccepts(const EncryptionHeader& header, std::string_view key) {
  const std::string verifier = aesDecrypt(BlockMode::kEcb, key, {}, header.encryptedVerifier);
  const std::string storedHash = aesDecrypt(BlockMode::kEcb, key, {}, header.encryptedVerifierHash);
  return hashOf(HashAlgorithm::kSha1, {verifier}) == storedHash.substr(0, kSha1Bytes);
}

}  // namespace

std::string standardEncryptionKey(std::string_view password, std::string_view salt,
                                  std::uint32_t keyBits) {
  Digest sha1(HashAlgorithm::kSha1);
  std::string hash = initialPasswordHash(salt, passwordUtf16(password));
  for (int i = 0; i < kSpinCount; ++i) {
    hash = sha1.update(littleEndian32(static_cast<std::uint32_t>(i))).update(hash).finish();
  }
  const std::string final = sha1.update(hash).update(littleEndian32(0)).finish();

  // The CryptoAPI's key expansion: the hash XORed into 64 bytes of 0x36 and of 0x5C, each
  // hashed, the two digests back to back.
  std::string inner(64, '\x36');
  std::string outer(64, '\x5C');
  for (std::size_t i = 0; i < final.size(); ++i) {
    inner[i] = static_cast<char>(inner[i] ^ final[i]);
    outer[i] = static_cast<char>(outer[i] ^ final[i]);
  }
  std::string key = sha1.update(inner).finish() + sha1.update(outer).finish();
  key.resize(keyBits / 8);
  return key;
}

std::optional<std::string> decryptStandardPackage(std::string_view info, std::string_view package,
                                                  const std::vector<std::string>& passwords) {
  ByteReader reader(info, "EncryptionInfo");
  const EncryptionHeader header = readEncryptionHeader(reader, "EncryptionInfo");
  if (header.algorithm == kAlgorithmRc4) {
    unsupported("RC4 encryption of an Office Open XML package");
  }
  if ((header.flags & kFlagCryptoApi) == 0 || (header.flags & kFlagAes) == 0) {
    damaged("the Standard encryption flags in EncryptionInfo do not say CryptoAPI and AES");
  }

  ByteReader data(package, "EncryptedPackage");
  const std::uint64_t size = data.u64();
  // The cipher text is the size rounded up to whole blocks; some writers add more after it.
  const std::uint64_t blocks = size / kBlockBytes + (size % kBlockBytes != 0 ? 1 : 0);
  if (size > data.remaining() || blocks > data.remaining() / kBlockBytes) {
    damaged("EncryptedPackage declares " + std::to_string(size) + " bytes but holds only " +
            std::to_string(data.remaining()));
  }
  const std::string_view cipherText = data.bytes(blocks * kBlockBytes, "the encrypted data");

  for (const std::string& password : passwords) {
    const std::string key = standardEncryptionKey(password, header.salt, header.keyBits);
    if (!verifierAccepts(header, key)) continue;
    std::string plain = aesDecrypt(BlockMode::kEcb, key, {}, cipherText);
    plain.resize(size);
    return plain;
  }
  return std::nullopt;
}

}  // namespace excel::crypto
