#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The ciphers and hashes the decryption of protected workbooks needs, all done by the packaged
// crypto library (libgcrypt); nothing here computes a cipher or a digest itself. The library is
// initialised on first use, once, from whichever thread gets there first. Every function and
// object may be used from any thread; one object from one thread at a time.
namespace excel::crypto {

enum class HashAlgorithm { kMd5, kSha1, kSha256, kSha384, kSha512 };

// Bytes in a digest of `algorithm`.
std::size_t digestSize(HashAlgorithm algorithm);

// A running digest. Feed it with update(); finish() returns the digest and starts afresh, so
// one object serves a loop of many hashes without reopening the library's handle.
class Digest {
 public:
  explicit Digest(HashAlgorithm algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  Digest& update(std::string_view bytes);
  std::string finish();

 private:
  void* m_handle = nullptr;  // gcry_md_hd_t
  std::size_t m_size;
  int m_algorithm;
};

// The digest of the concatenation of `parts`.
std::string hashOf(HashAlgorithm algorithm, std::initializer_list<std::string_view> parts);

// HMAC of `data` under `key`.
std::string hmacOf(HashAlgorithm algorithm, std::string_view key, std::string_view data);

enum class BlockMode { kEcb, kCbc };

// AES with a key of 16, 24 or 32 bytes over `data`, a whole number of 16-byte blocks; `iv`
// (16 bytes) is used by CBC only. No padding is added or removed.
std::string aesDecrypt(BlockMode mode, std::string_view key, std::string_view iv,
                       std::string_view data);
std::string aesEncrypt(BlockMode mode, std::string_view key, std::string_view iv,
                       std::string_view data);

// An RC4 key stream: apply() XORs the next bytes of the stream into `data` (encryption and
// decryption are the same), skip() advances the stream without touching any data.
class Rc4 {
 public:
  explicit Rc4(std::string_view key);
  ~Rc4();
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;

  void apply(char* data, std::size_t size);
  void skip(std::size_t size);

 private:
  void* m_handle = nullptr;  // gcry_cipher_hd_t
};

}  // namespace excel::crypto
