#include "excel/crypto/crypto_library.h"

#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

#include "excel/automation_error.h"

namespace excel::crypto {
namespace {

// The oldest libgcrypt with everything used here (SHA-384/512, ARCFOUR, the HMAC flag).
constexpr const char* kMinimumVersion = "1.8.0";

[[noreturn]] void libraryFailed(std::string_view what, gcry_error_t error) {
  throw AutomationError::openFailed("the decryption library failed to " + std::string(what) + ": " +
                                    gcry_strerror(error));
}

// A program may have set libgcrypt up itself (then its choices stand); otherwise this is the
// set-up a library inside a program is expected to do: check the version, which initialises,
// go without secure memory (nothing here is a long-lived secret), and say it is finished.
void ensureInitialised() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      ready = gcry_check_version(kMinimumVersion) != nullptr;
      return;
    }
    if (gcry_check_version(kMinimumVersion) == nullptr) return;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    ready = true;
  });
  if (!ready) {
    throw AutomationError::openFailed(std::string("the decryption library is older than ") +
                                      kMinimumVersion);
  }
}

int libraryAlgorithm(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::kMd5:
      return GCRY_MD_MD5;
    case HashAlgorithm::kSha1:
      return GCRY_MD_SHA1;
    case HashAlgorithm::kSha256:
      return GCRY_MD_SHA256;
    case HashAlgorithm::kSha384:
      return GCRY_MD_SHA384;
    case HashAlgorithm::kSha512:
      return GCRY_MD_SHA512;
  }
  return GCRY_MD_SHA1;
}

int aesAlgorithm(std::string_view key) {
  switch (key.size()) {
    case 16:
      return GCRY_CIPHER_AES128;
    case 24:
      return GCRY_CIPHER_AES192;
    case 32:
      return GCRY_CIPHER_AES256;
  }
  throw std::logic_error("AES key of a size the callers never pass");
}

std::string aes(bool decrypt, BlockMode mode, std::string_view key, std::string_view iv,
                std::string_view data) {
  ensureInitialised();
  if (data.size() % 16 != 0) throw std::logic_error("AES data not a whole number of blocks");
  gcry_cipher_hd_t handle = nullptr;
  const int libraryMode = mode == BlockMode::kEcb ? GCRY_CIPHER_MODE_ECB : GCRY_CIPHER_MODE_CBC;
  gcry_error_t error = gcry_cipher_open(&handle, aesAlgorithm(key), libraryMode, 0);
  if (error) libraryFailed("open AES", error);
  std::string out(data);
  error = gcry_cipher_setkey(handle, key.data(), key.size());
  if (!error && mode == BlockMode::kCbc) error = gcry_cipher_setiv(handle, iv.data(), iv.size());
  if (!error && !out.empty()) {
    error = decrypt ? gcry_cipher_decrypt(handle, out.data(), out.size(), nullptr, 0)
                    : gcry_cipher_encrypt(handle, out.data(), out.size(), nullptr, 0);
  }
  gcry_cipher_close(handle);
  if (error) libraryFailed("run AES", error);
  return out;
}

}  // namespace

std::size_t digestSize(HashAlgorithm algorithm) {
  ensureInitialised();
  return gcry_md_get_algo_dlen(libraryAlgorithm(algorithm));
}

Digest::Digest(HashAlgorithm algorithm)
    : m_size(digestSize(algorithm)), m_algorithm(libraryAlgorithm(algorithm)) {
  gcry_md_hd_t handle = nullptr;
  const gcry_error_t error = gcry_md_open(&handle, m_algorithm, 0);
  if (error) libraryFailed("open a hash", error);
  m_handle = handle;
}

Digest::~Digest() { gcry_md_close(static_cast<gcry_md_hd_t>(m_handle)); }

Digest& Digest::update(std::string_view bytes) {
  gcry_md_write(static_cast<gcry_md_hd_t>(m_handle), bytes.data(), bytes.size());
  return *this;
}

std::string Digest::finish() {
  auto handle = static_cast<gcry_md_hd_t>(m_handle);
  const unsigned char* digest = gcry_md_read(handle, m_algorithm);
  std::string out(reinterpret_cast<const char*>(digest), m_size);
  gcry_md_reset(handle);
  return out;
}

std::string hashOf(HashAlgorithm algorithm, std::initializer_list<std::string_view> parts) {
  Digest digest(algorithm);
  for (const std::string_view part : parts) digest.update(part);
  return digest.finish();
}

std::string hmacOf(HashAlgorithm algorithm, std::string_view key, std::string_view data) {
  ensureInitialised();
  const int libraryId = libraryAlgorithm(algorithm);
  gcry_md_hd_t handle = nullptr;
  gcry_error_t error = gcry_md_open(&handle, libraryId, GCRY_MD_FLAG_HMAC);
  if (error) libraryFailed("open an HMAC", error);
  error = gcry_md_setkey(handle, key.data(), key.size());
  if (error) {
    gcry_md_close(handle);
    libraryFailed("key an HMAC", error);
  }
  gcry_md_write(handle, data.data(), data.size());
  std::string out(reinterpret_cast<const char*>(gcry_md_read(handle, libraryId)),
                  gcry_md_get_algo_dlen(libraryId));
  gcry_md_close(handle);
  return out;
}

std::string aesDecrypt(BlockMode mode, std::string_view key, std::string_view iv,
                       std::string_view data) {
  return aes(true, mode, key, iv, data);
}

std::string aesEncrypt(BlockMode mode, std::string_view key, std::string_view iv,
                       std::string_view data) {
  return aes(false, mode, key, iv, data);
}

Rc4::Rc4(std::string_view key) {
  ensureInitialised();
  gcry_cipher_hd_t handle = nullptr;
  gcry_error_t error = gcry_cipher_open(&handle, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0);
  if (error) libraryFailed("open RC4", error);
  error = gcry_cipher_setkey(handle, key.data(), key.size());
  if (error) {
    gcry_cipher_close(handle);
    libraryFailed("key RC4", error);
  }
  m_handle = handle;
}

Rc4::~Rc4() { gcry_cipher_close(static_cast<gcry_cipher_hd_t>(m_handle)); }

void Rc4::apply(char* data, std::size_t size) {
  if (size == 0) return;
  const gcry_error_t error =
      gcry_cipher_encrypt(static_cast<gcry_cipher_hd_t>(m_handle), data, size, nullptr, 0);
  if (error) libraryFailed("run RC4", error);
}

void Rc4::skip(std::size_t size) {
  std::array<char, 256> scratch{};
  while (size > 0) {
    const std::size_t step = std::min(size, scratch.size());
    apply(scratch.data(), step);
    size -= step;
  }
}

}  // namespace excel::crypto
