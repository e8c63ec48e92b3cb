#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace excel::xls {

// The character set of the 8-bit texts of a BIFF2-BIFF7 file, named by its CODEPAGE record,
// and their conversion to UTF-8 through iconv. Single-byte code pages are turned into a table
// of 256 characters once; double-byte ones (932, 936, 949, 950, 1361), where a lead byte and
// the byte after it make one character, go through iconv text by text. Owns its iconv handle;
// one thread at a time.
class CodePage {
 public:
  // Windows Western (1252), which a file without CODEPAGE record is written in.
  static constexpr std::uint16_t kDefault = 1252;

  // Throws FormatError naming the number for a code page no table here knows, or one that
  // this system's iconv cannot convert.
  explicit CodePage(std::uint16_t number = kDefault);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  std::uint16_t number() const { return m_number; }
  bool isDoubleByte() const { return m_handle != nullptr; }

  // `bytes` as UTF-8. A byte (or a pair) that has no character in the code page becomes
  // U+FFFD, as does a lead byte that ends the text.
  std::string decode(std::string_view bytes) const;

  // How many bytes the first `count` characters of `bytes` take: `count` in a single-byte code
  // page; in a double-byte one, two for each lead byte. nullopt when `bytes` ends first.
  std::optional<std::size_t> bytesOfCharacters(std::string_view bytes, std::size_t count) const;

  // The length in bytes of a text whose length field says `count`, at the start of `rest` (the
  // rest of its record). The field counts bytes; some writers of double-byte texts count
  // characters instead. `fits(length)` says whether the record's layout after a text of
  // `length` bytes comes out right (for most records: nothing left); the byte reading is
  // taken when it fits, else the character reading when that fits, else whichever lies inside
  // `rest`. nullopt when neither does.
  template <typename Fits>
  std::optional<std::size_t> textLength(std::string_view rest, std::size_t count, Fits fits) const {
    const bool bytesInside = count <= rest.size();
    if (bytesInside && (!isDoubleByte() || fits(count))) return count;
    if (isDoubleByte()) {
      const std::optional<std::size_t> characters = bytesOfCharacters(rest, count);
      if (characters && fits(*characters)) return characters;
      if (bytesInside) return count;
      return characters;
    }
    return std::nullopt;
  }

 private:
  std::string decodeDoubleByte(std::string_view bytes) const;

  std::uint16_t m_number;
  void* m_handle = nullptr;                // iconv_t of a double-byte code page
  std::array<std::string, 256> m_singles;  // UTF-8 of each byte of a single-byte one
  std::array<bool, 256> m_leadBytes{};     // double-byte: bytes that begin a pair
};

}  // namespace excel::xls
