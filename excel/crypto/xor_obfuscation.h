#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// XOR obfuscation of .xls workbooks (FILEPASS method 1): a 16-bit key and verifier computed
// from the password, and a 16-byte XOR array that every obfuscated byte is XORed with and
// rotated by. Not a cipher, so it is ours rather than the crypto library's.
namespace excel::crypto {

// The password as the single bytes the method works on: each UTF-16 unit's low byte, or its
// high byte when the low one is zero, at most 15 of them. `password` is UTF-8.
std::string xorPasswordBytes(std::string_view password);

// The 16-bit key (FILEPASS "key") and password verifier (FILEPASS "verificationBytes") of
// `bytes`, which are 1 to 15 bytes from xorPasswordBytes.
std::uint16_t xorObfuscationKey(std::string_view bytes);
std::uint16_t xorPasswordVerifier(std::string_view bytes);

// The XOR array of `bytes` (1 to 15 bytes from xorPasswordBytes).
std::array<std::uint8_t, 16> xorArray(std::string_view bytes);

// Undoes the obfuscation of one byte that sits at `index` (0-15) of the XOR array.
inline std::uint8_t xorDecryptByte(std::uint8_t value, std::uint8_t arrayByte) {
  const auto mixed = static_cast<std::uint8_t>(value ^ arrayByte);
  return static_cast<std::uint8_t>((mixed >> 5) | (mixed << 3));
}

// Obfuscates one byte: the inverse of xorDecryptByte (the tests' writer uses it).
inline std::uint8_t xorEncryptByte(std::uint8_t value, std::uint8_t arrayByte) {
  const auto rotated = static_cast<std::uint8_t>((value << 5) | (value >> 3));
  return static_cast<std::uint8_t>(rotated ^ arrayByte);
}

}  // namespace excel::crypto
