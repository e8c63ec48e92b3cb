#include "excel/xls/code_page.h"

#include <iconv.h>

#include <cerrno>

#include "excel/xls/format_error.h"

namespace excel::xls {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct CodePageName {
  std::uint16_t number;
  const char* iconvName;
  bool doubleByte;
};

// The code pages CODEPAGE records name, by iconv's (glibc's) names. 367 (ASCII) is read as
// 1252, its superset, so that a file that claims ASCII but holds accents keeps them. 1200
// (UTF-16) in a file of 8-bit texts means each byte is the low half of a UTF-16 unit, as
// BIFF8's compressed strings are: Latin-1. 32768 and 32769 are the Macintosh and Windows
// character sets as Excel 2 and 3 number them.
constexpr CodePageName kCodePages[] = {
    {367, "CP1252", false},      {437, "CP437", false},       {737, "CP737", false},
    {775, "CP775", false},       {850, "CP850", false},       {852, "CP852", false},
    {855, "CP855", false},       {857, "CP857", false},       {858, "CP858", false},
    {860, "CP860", false},       {861, "CP861", false},       {862, "CP862", false},
    {863, "CP863", false},       {864, "CP864", false},       {865, "CP865", false},
    {866, "CP866", false},       {869, "CP869", false},       {874, "CP874", false},
    {932, "CP932", true},        {936, "CP936", true},        {949, "CP949", true},
    {950, "CP950", true},        {1200, "ISO-8859-1", false}, {1250, "CP1250", false},
    {1251, "CP1251", false},     {1252, "CP1252", false},     {1253, "CP1253", false},
    {1254, "CP1254", false},     {1255, "CP1255", false},     {1256, "CP1256", false},
    {1257, "CP1257", false},     {1258, "CP1258", false},     {1361, "JOHAB", true},
    {10000, "MACINTOSH", false}, {10007, "CP10007", false},   {32768, "MACINTOSH", false},
    {32769, "CP1252", false},
};

iconv_t openConverter(const char* name, std::uint16_t number) {
  const iconv_t handle = iconv_open("UTF-8", name);
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    throw FormatError("the texts are in code page " + std::to_string(number) +
                      ", which this system cannot convert");
  }
  return handle;
}

// Converts `in` with `handle` from its initial state; false when iconv stops at a byte it
// cannot convert (EILSEQ) or an incomplete pair at the end (EINVAL); `consumed` tells how far
// it got either way.
bool convert(iconv_t handle, std::string_view in, std::string& out, std::size_t& consumed) {
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  // A byte of a double-byte code page never yields more than 4 bytes of UTF-8.
  std::string buffer(in.size() * 4 + 4, '\0');
  char* source = const_cast<char*>(in.data());
  std::size_t sourceLeft = in.size();
  char* target = buffer.data();
  std::size_t targetLeft = buffer.size();
  std::size_t result = iconv(handle, &source, &sourceLeft, &target, &targetLeft);
  // Code pages with combining marks (1255, 1258) hold a character back until they know that
  // no mark follows; this lets it out.
  if (result != static_cast<std::size_t>(-1)) {
    result = iconv(handle, nullptr, nullptr, &target, &targetLeft);
  }
  out.append(buffer.data(), buffer.size() - targetLeft);
  consumed = in.size() - sourceLeft;
  return result != static_cast<std::size_t>(-1);
}

}  // namespace

CodePage::CodePage(std::uint16_t number) : m_number(number) {
  const CodePageName* found = nullptr;
  for (const CodePageName& page : kCodePages) {
    if (page.number == number) found = &page;
  }
  if (found == nullptr) {
    throw FormatError("the texts are in code page " + std::to_string(number) +
                      ", which is not one Excel writes");
  }
  const iconv_t handle = openConverter(found->iconvName, number);
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    std::string text;
    std::size_t consumed = 0;
    const bool whole = convert(handle, std::string_view(&c, 1), text, consumed);
    if (found->doubleByte && !whole && errno == EINVAL) {
      m_leadBytes[byte] = true;
    } else {
      m_singles[byte] = whole && !text.empty() ? text : std::string(kReplacement);
    }
  }
  if (found->doubleByte) {
    m_handle = handle;
  } else {
    iconv_close(handle);
  }
}

CodePage::~CodePage() {
  if (m_handle != nullptr) iconv_close(static_cast<iconv_t>(m_handle));
}

std::string CodePage::decode(std::string_view bytes) const {
  if (m_handle != nullptr) return decodeDoubleByte(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && m_singles[byte].size() == 1) {
      out.push_back(c);
    } else {
      out += m_singles[byte];
    }
  }
  return out;
}

// iconv stops at the first byte it cannot convert; that byte (or pair) becomes U+FFFD and the
// conversion goes on after it.
std::string CodePage::decodeDoubleByte(std::string_view bytes) const {
  const auto handle = static_cast<iconv_t>(m_handle);
  std::string out;
  while (!bytes.empty()) {
    std::size_t consumed = 0;
    if (convert(handle, bytes, out, consumed)) break;
    bytes.remove_prefix(consumed);
    if (bytes.empty()) break;
    out += kReplacement;
    const bool pair = m_leadBytes[static_cast<unsigned char>(bytes[0])] && bytes.size() >= 2;
    bytes.remove_prefix(pair ? 2 : 1);
  }
  return out;
}

std::optional<std::size_t> CodePage::bytesOfCharacters(std::string_view bytes,
                                                       std::size_t count) const {
  if (m_handle == nullptr) {
    if (count > bytes.size()) return std::nullopt;
    return count;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (at >= bytes.size()) return std::nullopt;
    at += m_leadBytes[static_cast<unsigned char>(bytes[at])] ? 2 : 1;
  }
  if (at > bytes.size()) return std::nullopt;
  return at;
}

}  // namespace excel::xls
