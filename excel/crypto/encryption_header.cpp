#include "excel/crypto/encryption_header.h"

#include "excel/crypto/crypto_library.h"

namespace excel::crypto {
namespace {

// Flags, SizeExtra, AlgID, AlgIDHash, KeySize, ProviderType and two reserved fields; the
// provider's name follows, which nothing here needs.
constexpr std::uint32_t kFixedHeaderBytes = 32;
constexpr std::uint32_t kSaltBytes = 16;
constexpr std::uint32_t kSha1Bytes = 20;

std::string hex(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
  return out;
}

bool isAes(std::uint32_t algorithm) {
  return algorithm == kAlgorithmAes128 || algorithm == kAlgorithmAes192 ||
         algorithm == kAlgorithmAes256;
}

}  // namespace

EncryptionHeader readEncryptionHeader(ByteReader& reader, std::string_view where) {
  const std::string place(where);
  EncryptionHeader header;
  header.flags = reader.u32();
  const std::uint32_t headerSize = reader.u32();
  if (headerSize < kFixedHeaderBytes) {
    damaged("the encryption header in " + place + " is " + std::to_string(headerSize) +
            " bytes, shorter than its fixed fields");
  }
  ByteReader fields(reader.bytes(headerSize, "the encryption header"), place);
  fields.u32();  // Flags again: the copy before the header is the one readers go by
  fields.u32();  // SizeExtra
  header.algorithm = fields.u32();
  const std::uint32_t hashAlgorithm = fields.u32();
  header.keyBits = fields.u32();

  if ((header.flags & kFlagExternal) != 0) {
    unsupported("encryption by an external provider (in " + place + ")");
  }
  if (hashAlgorithm != 0 && hashAlgorithm != kHashSha1) {
    unsupported("the hash algorithm " + hex(hashAlgorithm) + " of the encryption in " + place);
  }
  if (header.algorithm == 0) {
    header.algorithm = (header.flags & kFlagAes) != 0 ? kAlgorithmAes128 : kAlgorithmRc4;
  }
  if (header.algorithm == kAlgorithmRc4) {
    if (header.keyBits == 0) header.keyBits = 40;
    if (header.keyBits < 40 || header.keyBits > 128 || header.keyBits % 8 != 0) {
      damaged("the RC4 key size in " + place + " is " + std::to_string(header.keyBits) +
              " bits, not a multiple of 8 from 40 to 128");
    }
  } else if (isAes(header.algorithm)) {
    const std::uint32_t wanted = header.algorithm == kAlgorithmAes128   ? 128
                                 : header.algorithm == kAlgorithmAes192 ? 192
                                                                        : 256;
    if (header.keyBits == 0) header.keyBits = wanted;
    if (header.keyBits != wanted) {
      damaged("the AES key size in " + place + " is " + std::to_string(header.keyBits) +
              " bits where its algorithm has " + std::to_string(wanted));
    }
  } else {
    unsupported("the cipher " + hex(header.algorithm) + " of the encryption in " + place);
  }

  const std::uint32_t saltSize = reader.u32();
  if (saltSize != kSaltBytes) {
    damaged("the salt in " + place + " is " + std::to_string(saltSize) + " bytes, not 16");
  }
  header.salt = reader.bytes(kSaltBytes, "the salt");
  header.encryptedVerifier = reader.bytes(kSaltBytes, "the encrypted verifier");
  header.verifierHashSize = reader.u32();
  if (header.verifierHashSize != kSha1Bytes) {
    damaged("the verifier hash in " + place + " is " + std::to_string(header.verifierHashSize) +
            " bytes, not the 20 of SHA-1");
  }
  // AES encrypts whole blocks, so the 20-byte hash is stored padded to 32.
  const std::size_t stored = header.algorithm == kAlgorithmRc4 ? kSha1Bytes : 32;
  header.encryptedVerifierHash = reader.bytes(stored, "the encrypted verifier hash");
  return header;
}

std::string initialPasswordHash(std::string_view salt, std::string_view passwordUtf16) {
  return hashOf(HashAlgorithm::kSha1, {salt, passwordUtf16});
}

std::string cryptoApiRc4Key(std::string_view initialHash, std::uint32_t keyBits,
                            std::uint32_t block) {
  std::string key = hashOf(HashAlgorithm::kSha1, {initialHash, littleEndian32(block)});
  key.resize(keyBits / 8);
  if (keyBits == 40) key.resize(16, '\0');
  return key;
}

}  // namespace excel::crypto
