#pragma once

// Fixture loading and test-only writers of protected workbooks for the decryption tests. The
// writers encrypt with the crypto library's ciphers and derive their keys here, written out
// anew from the file formats rather than taken from the code under test, so a fault in a
// key derivation cannot cancel itself out.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "excel/crypto/crypto_library.h"
#include "excel/xls/compound_file.h"

namespace crypto_test {

using excel::crypto::BlockMode;
using excel::crypto::HashAlgorithm;
using excel::crypto::hashOf;

inline std::string fixture(std::string_view name) {
  const std::string path = std::string(QUARRIX_FIXTURES) + "/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A root-storage stream of a compound-file fixture.
inline std::string fixtureStream(std::string_view name, std::string_view stream) {
  const std::string image = fixture(name);
  const excel::xls::CompoundFile container(image);
  std::string storage;
  return std::string(container.stream(stream, storage));
}

inline std::string le16(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string le32(std::uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }
inline std::string le64(std::uint64_t value) {
  return le32(static_cast<std::uint32_t>(value)) + le32(static_cast<std::uint32_t>(value >> 32));
}
inline std::uint16_t u16At(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

// An ASCII password as UTF-16LE.
inline std::string utf16(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += le16(static_cast<unsigned char>(c));
  return out;
}

inline std::string pattern(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
  return out;
}

inline std::string zeroPadded(std::string data, std::size_t block) {
  data.resize((data.size() + block - 1) / block * block, '\0');
  return data;
}

inline std::string base64(std::string_view data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint8_t>(data[i]) << 16) |
                            (static_cast<std::uint8_t>(data[i + 1]) << 8) |
                            static_cast<std::uint8_t>(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  if (i + 1 == data.size()) {
    const std::uint32_t n = static_cast<std::uint8_t>(data[i]) << 16;
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == data.size()) {
    const std::uint32_t n =
        (static_cast<std::uint8_t>(data[i]) << 16) | (static_cast<std::uint8_t>(data[i + 1]) << 8);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

struct EncryptedPackage {
  std::string info;     // the EncryptionInfo stream
  std::string package;  // the EncryptedPackage stream
};

// ECMA-376 Standard encryption of `plain` with AES of `keyBits`.
inline EncryptedPackage standardEncrypt(std::string_view plain, std::string_view password,
                                        std::uint32_t keyBits) {
  const std::string salt = pattern(16, 1);
  std::string hash = hashOf(HashAlgorithm::kSha1, {salt, utf16(password)});
  for (std::uint32_t i = 0; i < 50000; ++i) hash = hashOf(HashAlgorithm::kSha1, {le32(i), hash});
  hash = hashOf(HashAlgorithm::kSha1, {hash, le32(0)});
  std::string inner(64, '\x36'), outer(64, '\x5C');
  for (std::size_t i = 0; i < hash.size(); ++i) {
    inner[i] = static_cast<char>(inner[i] ^ hash[i]);
    outer[i] = static_cast<char>(outer[i] ^ hash[i]);
  }
  const std::string key =
      (hashOf(HashAlgorithm::kSha1, {inner}) + hashOf(HashAlgorithm::kSha1, {outer}))
          .substr(0, keyBits / 8);
  const std::uint32_t algorithm = keyBits == 128 ? 0x660E : keyBits == 192 ? 0x660F : 0x6610;
  const std::string verifier = pattern(16, 2);
  const std::string provider =
      utf16("Microsoft Enhanced RSA and AES Cryptographic Provider") + std::string(2, '\0');

  EncryptedPackage out;
  out.info =
      le16(4) + le16(2) + le32(0x24) + le32(32 + static_cast<std::uint32_t>(provider.size()));
  out.info += le32(0x24) + le32(0) + le32(algorithm) + le32(0x8004) + le32(keyBits) + le32(0x18) +
              le32(0) + le32(0) + provider;
  out.info += le32(16) + salt + excel::crypto::aesEncrypt(BlockMode::kEcb, key, {}, verifier) +
              le32(20) +
              excel::crypto::aesEncrypt(BlockMode::kEcb, key, {},
                                        zeroPadded(hashOf(HashAlgorithm::kSha1, {verifier}), 16));
  out.package = le64(plain.size()) + excel::crypto::aesEncrypt(BlockMode::kEcb, key, {},
                                                               zeroPadded(std::string(plain), 16));
  return out;
}

struct AgileSettings {
  std::string hashName = "SHA512";
  HashAlgorithm hash = HashAlgorithm::kSha512;
  std::uint32_t keyBits = 256;
  std::uint32_t spinCount = 1000;  // kept small: the tests derive many keys
};

inline std::string fittedTo(std::string bytes, std::size_t size) {
  bytes.resize(size, '\x36');
  return bytes;
}

// ECMA-376 Agile encryption of `plain`, with the HMAC of <dataIntegrity>.
inline EncryptedPackage agileEncrypt(std::string_view plain, std::string_view password,
                                     const AgileSettings& settings) {
  const std::size_t keyBytes = settings.keyBits / 8;
  const std::size_t hashBytes = excel::crypto::digestSize(settings.hash);
  const std::string keySalt = pattern(16, 3), passwordSalt = pattern(16, 4);
  const std::string secret = pattern(keyBytes, 5), verifier = pattern(16, 6);
  const std::string hmacKey = pattern(hashBytes, 7);
  const auto aesCbc = [](std::string_view key, std::string_view iv, std::string_view data) {
    return excel::crypto::aesEncrypt(BlockMode::kCbc, key, iv, zeroPadded(std::string(data), 16));
  };

  std::string package = le64(plain.size());
  for (std::size_t offset = 0, segment = 0; offset < plain.size(); offset += 4096, ++segment) {
    const std::string iv =
        fittedTo(hashOf(settings.hash, {keySalt, le32(static_cast<std::uint32_t>(segment))}), 16);
    package += aesCbc(secret, iv, plain.substr(offset, 4096));
  }
  const auto blockIv = [&](std::string_view block) {
    return fittedTo(hashOf(settings.hash, {keySalt, block}), 16);
  };
  const std::string hmacValue = excel::crypto::hmacOf(settings.hash, hmacKey, package);

  std::string spun = hashOf(settings.hash, {passwordSalt, utf16(password)});
  for (std::uint32_t i = 0; i < settings.spinCount; ++i)
    spun = hashOf(settings.hash, {le32(i), spun});
  const auto passwordKey = [&](std::string_view block) {
    return fittedTo(hashOf(settings.hash, {spun, block}), keyBytes);
  };

  const std::string common = "saltSize=\"16\" blockSize=\"16\" keyBits=\"" +
                             std::to_string(settings.keyBits) + "\" hashSize=\"" +
                             std::to_string(hashBytes) +
                             "\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
                             "hashAlgorithm=\"" +
                             settings.hashName + "\"";
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
      "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
      "<keyData " +
      common + " saltValue=\"" + base64(keySalt) +
      "\"/>"
      "<dataIntegrity encryptedHmacKey=\"" +
      base64(aesCbc(secret, blockIv("\x5F\xB2\xAD\x01\x0C\xB9\xE1\xF6"), hmacKey)) +
      "\" encryptedHmacValue=\"" +
      base64(aesCbc(secret, blockIv("\xA0\x67\x7F\x02\xB2\x2C\x84\x33"), hmacValue)) +
      "\"/>"
      "<keyEncryptors><keyEncryptor "
      "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
      "<p:encryptedKey spinCount=\"" +
      std::to_string(settings.spinCount) + "\" " + common + " saltValue=\"" + base64(passwordSalt) +
      "\" encryptedVerifierHashInput=\"" +
      base64(aesCbc(passwordKey("\xFE\xA7\xD2\x76\x3B\x4B\x9E\x79"), passwordSalt, verifier)) +
      "\" encryptedVerifierHashValue=\"" +
      base64(aesCbc(passwordKey("\xD7\xAA\x0F\x6D\x30\x61\x34\x4E"), passwordSalt,
                    hashOf(settings.hash, {verifier}))) +
      "\" encryptedKeyValue=\"" +
      base64(aesCbc(passwordKey("\x14\x6E\x0B\xE7\xAB\xAC\xD0\xD6"), passwordSalt, secret)) +
      "\"/></keyEncryptor></keyEncryptors></encryption>";
  return {le16(4) + le16(4) + le32(0x40) + xml, package};
}

}  // namespace crypto_test
