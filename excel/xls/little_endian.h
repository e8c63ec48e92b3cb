#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// Little-endian reads from file bytes. The caller has checked that the bytes exist.
namespace excel::xls {

inline std::uint8_t readU8(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]);
}

inline std::uint16_t readU16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(readU8(bytes, offset) | (readU8(bytes, offset + 1) << 8));
}

inline std::uint32_t readU32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(readU16(bytes, offset)) |
         (static_cast<std::uint32_t>(readU16(bytes, offset + 2)) << 16);
}

inline std::uint64_t readU64(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint64_t>(readU32(bytes, offset)) |
         (static_cast<std::uint64_t>(readU32(bytes, offset + 4)) << 32);
}

inline double readF64(std::string_view bytes, std::size_t offset) {
  return std::bit_cast<double>(readU64(bytes, offset));
}

}  // namespace excel::xls
