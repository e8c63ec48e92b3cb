#include "excel/crypto/biff_key_stream.h"

#include <algorithm>
#include <functional>

#include "excel/crypto/crypto_library.h"
#include "excel/crypto/xor_obfuscation.h"

namespace excel::crypto {
namespace {

constexpr std::size_t kMd5Bytes = 16;
constexpr std::size_t kSha1Bytes = 20;

class XorKeyStream final : public BiffKeyStream {
 public:
  explicit XorKeyStream(const std::array<std::uint8_t, 16>& array) : m_array(array) {}

  // The array's place for a byte is its stream offset plus the size of its record.
  void decrypt(std::string& stream, std::size_t offset, std::size_t count,
               std::size_t recordSize) override {
    for (std::size_t p = offset; p < offset + count; ++p) {
      const std::uint8_t arrayByte = m_array[(p + recordSize) % m_array.size()];
      stream[p] =
          static_cast<char>(xorDecryptByte(static_cast<std::uint8_t>(stream[p]), arrayByte));
    }
  }

 private:
  std::array<std::uint8_t, 16> m_array;
};

// Both RC4 schemes: a fresh key every 1,024 bytes of the stream, the key stream of each
// block starting at the block's first byte whether or not that byte is encrypted.
class Rc4KeyStream final : public BiffKeyStream {
 public:
  explicit Rc4KeyStream(std::function<std::string(std::uint32_t)> keyFor)
      : m_keyFor(std::move(keyFor)) {}

  void decrypt(std::string& stream, std::size_t offset, std::size_t count, std::size_t) override {
    while (count > 0) {
      const auto block = static_cast<std::uint32_t>(offset / kBiffRc4BlockBytes);
      const std::size_t blockStart = std::size_t{block} * kBiffRc4BlockBytes;
      if (!m_rc4 || block != m_block) {
        m_rc4 = std::make_unique<Rc4>(m_keyFor(block));
        m_block = block;
        m_position = blockStart;
      }
      m_rc4->skip(offset - m_position);
      const std::size_t step = std::min(count, blockStart + kBiffRc4BlockBytes - offset);
      m_rc4->apply(stream.data() + offset, step);
      offset += step;
      count -= step;
      m_position = offset;
    }
  }

 private:
  std::function<std::string(std::uint32_t)> m_keyFor;
  std::unique_ptr<Rc4> m_rc4;
  std::uint32_t m_block = 0;
  std::size_t m_position = 0;  // the stream offset the key stream has reached
};

// Whether RC4 under `key` turns the verifier into something whose hash is the verifier hash
// that follows it in the same key stream.
bool verifierMatches(std::string_view key, std::string_view encryptedVerifier,
                     std::string_view encryptedVerifierHash, HashAlgorithm hash,
                     std::size_t hashBytes) {
  Rc4 rc4(key);
  std::string verifier(encryptedVerifier);
  std::string verifierHash(encryptedVerifierHash);
  rc4.apply(verifier.data(), verifier.size());
  rc4.apply(verifierHash.data(), verifierHash.size());
  return hashOf(hash, {verifier}) == verifierHash.substr(0, hashBytes);
}

// The 5-byte value every block key of FILEPASS version 1.1 starts from.
std::string rc4BaseKey(std::string_view password, std::string_view salt) {
  const std::string truncated = hashOf(HashAlgorithm::kMd5, {passwordUtf16(password)}).substr(0, 5);
  Digest md5(HashAlgorithm::kMd5);
  for (int i = 0; i < 16; ++i) md5.update(truncated).update(salt);
  return md5.finish().substr(0, 5);
}

}  // namespace

std::unique_ptr<BiffKeyStream> xorKeyStream(std::string_view password, std::uint16_t key,
                                            std::uint16_t verifier) {
  const std::string bytes = xorPasswordBytes(password);
  if (bytes.empty()) return nullptr;
  if (xorObfuscationKey(bytes) != key || xorPasswordVerifier(bytes) != verifier) return nullptr;
  return std::make_unique<XorKeyStream>(xorArray(bytes));
}

std::string biffRc4Key(std::string_view password, std::string_view salt, std::uint32_t block) {
  return hashOf(HashAlgorithm::kMd5, {rc4BaseKey(password, salt), littleEndian32(block)});
}

std::unique_ptr<BiffKeyStream> rc4KeyStream(std::string_view password, std::string_view salt,
                                            std::string_view encryptedVerifier,
                                            std::string_view encryptedVerifierHash) {
  const std::string base = rc4BaseKey(password, salt);
  const auto keyFor = [base](std::uint32_t block) {
    return hashOf(HashAlgorithm::kMd5, {base, littleEndian32(block)});
  };
  if (!verifierMatches(keyFor(0), encryptedVerifier, encryptedVerifierHash, HashAlgorithm::kMd5,
                       kMd5Bytes)) {
    return nullptr;
  }
  return std::make_unique<Rc4KeyStream>(keyFor);
}

std::unique_ptr<BiffKeyStream> cryptoApiKeyStream(std::string_view password,
                                                  const EncryptionHeader& header) {
  const std::string initial = initialPasswordHash(header.salt, passwordUtf16(password));
  const std::uint32_t keyBits = header.keyBits;
  const auto keyFor = [initial, keyBits](std::uint32_t block) {
    return cryptoApiRc4Key(initial, keyBits, block);
  };
  if (!verifierMatches(keyFor(0), header.encryptedVerifier, header.encryptedVerifierHash,
                       HashAlgorithm::kSha1, kSha1Bytes)) {
    return nullptr;
  }
  return std::make_unique<Rc4KeyStream>(keyFor);
}

}  // namespace excel::crypto
