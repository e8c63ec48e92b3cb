#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace excel::xls {

// The body of a record and of the CONTINUE records after it (SST, STRING, LABEL), read as
// one run of bytes. Only character data differs: where it crosses into a continuation, the
// continuation begins with a new flags byte that says whether the characters go on as 8-bit
// (U+0000-U+00FF) or 16-bit (UTF-16LE) ones. Strings come out as UTF-8.
//
// Holds views of the fragments, which must outlive it. Every read checks the bytes exist and
// throws FormatError otherwise.
class ContinuedRecord {
 public:
  // `fragments`: the record's body, then the bodies of its CONTINUE records.
  explicit ContinuedRecord(std::span<const std::string_view> fragments);

  // Plain fields, read across fragment boundaries as if the fragments were one.
  std::uint8_t readU8();
  std::uint16_t readU16();
  std::uint32_t readU32();
  void skip(std::size_t count);
  // No byte is left in any fragment.
  bool atEnd();

  // XLUnicodeString (16-bit character count, flags, characters).
  std::string readUnicodeString();
  // ShortXLUnicodeString (8-bit character count, flags, characters).
  std::string readShortUnicodeString();
  // XLUnicodeRichExtendedString, the form of the shared strings: the text, with its
  // formatting runs and phonetic data skipped.
  std::string readRichExtendedString();

 private:
  bool advance();
  std::string_view current() const;
  void readCharacters(std::size_t count, bool highByte, std::string& out);

  std::span<const std::string_view> m_fragments;
  std::size_t m_index = 0;
  std::size_t m_position = 0;
};

}  // namespace excel::xls
