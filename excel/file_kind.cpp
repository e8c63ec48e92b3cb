#include "excel/file_kind.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace excel {
namespace {

constexpr std::size_t kSniffBytes = 4096;

std::string notAWorkbook(std::string_view what) {
  return "the file is " + std::string(what) + ", not an Excel workbook";
}

std::uint16_t u16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

bool containsNoCase(std::string_view text, std::string_view needle) {
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// An OpenDocument package stores its media type uncompressed as the first ZIP entry,
// "mimetype", so it can be read straight off the local header.
std::optional<std::string> describeOpenDocument(std::string_view image) {
  constexpr std::size_t kNameOffset = 30;
  constexpr std::string_view kName = "mimetype";
  constexpr std::string_view kMediaPrefix = "application/vnd.oasis.opendocument.";
  if (!startsWith(image, "PK\x03\x04") || image.size() < kNameOffset) return std::nullopt;
  const std::size_t nameLength = u16(image, 26);
  const std::size_t extraLength = u16(image, 28);
  if (image.substr(kNameOffset, nameLength) != kName) return std::nullopt;
  const std::string_view media = image.substr(kNameOffset + nameLength + extraLength, 80);
  if (!startsWith(media, kMediaPrefix)) return std::nullopt;
  const std::string_view kind = media.substr(kMediaPrefix.size());
  if (startsWith(kind, "spreadsheet")) return notAWorkbook("an OpenDocument spreadsheet (.ods)");
  if (startsWith(kind, "text")) return notAWorkbook("an OpenDocument text document (.odt)");
  return notAWorkbook("an OpenDocument file");
}

// Lotus 1-2-3 and the DOS and early Windows Quattro Pro files begin with a BOF record of
// type 0 whose version names the program.
std::optional<std::string> describeLotusFamily(std::string_view image) {
  if (image.size() < 6 || u16(image, 0) != 0) return std::nullopt;
  const std::uint16_t length = u16(image, 2);
  const std::uint16_t version = u16(image, 4);
  if (length == 2) {
    if (version >= 0x0404 && version <= 0x0406) return notAWorkbook("a Lotus 1-2-3 worksheet");
    if (version == 0x5120 || version == 0x5121 || version == 0x1001 || version == 0x1002) {
      return notAWorkbook("a Quattro Pro spreadsheet");
    }
  }
  if (length == 0x1A && version >= 0x1000 && version <= 0x1005) {
    return notAWorkbook("a Lotus 1-2-3 worksheet");
  }
  return std::nullopt;
}

std::optional<std::string> describeText(std::string_view head) {
  if (startsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view text = head.substr(start);
  if (startsWithNoCase(text, "MIME-Version:")) {
    return notAWorkbook("a web page archive (MHTML)");
  }
  if (containsNoCase(text, "urn:schemas-microsoft-com:office:spreadsheet") ||
      containsNoCase(text, "progid=\"Excel.Sheet\"")) {
    return notAWorkbook("an XML Spreadsheet 2003 document");
  }
  for (const std::string_view tag : {"<html", "<!doctype html", "<table", "<head", "<body"}) {
    if (startsWithNoCase(text, tag)) return notAWorkbook("a web page (HTML)");
  }
  if (startsWith(text, "<?xml")) {
    if (containsNoCase(text, "<html")) return notAWorkbook("a web page (HTML)");
    return notAWorkbook("an XML document");
  }
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 || c == '\t' || c == '\r' || c == '\n';
  });
  if (printable) return notAWorkbook("plain text");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> describeOtherFormat(std::string_view image) {
  if (auto described = describeOpenDocument(image)) return described;
  if (auto described = describeLotusFamily(image)) return described;
  if (startsWith(image, "%PDF-")) return notAWorkbook("a PDF document");
  if (startsWith(image, "\xFF\xFE") || startsWith(image, "\xFE\xFF")) {
    return notAWorkbook("UTF-16 text");
  }
  return describeText(image.substr(0, kSniffBytes));
}

}  // namespace excel
