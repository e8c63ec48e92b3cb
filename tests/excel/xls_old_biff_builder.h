#pragma once

// Builds BIFF2, BIFF3, BIFF4 and BIFF5 records and streams byte by byte for the tests of the
// reader of Excel 5.0/95 and older files, beside xls_test_builder.h (BIFF8), whose record,
// put16/put32 and cell header helpers it shares. Texts are given as the file's 8-bit bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/excel/xls_test_builder.h"

namespace old_biff {

using xls_test::put16;
using xls_test::put32;
using xls_test::putDouble;
using xls_test::record;

// BOF of a stand-alone BIFF2 (0009), BIFF3 (0209) or BIFF4 (0409) sheet, or of BIFF5 (0809).
inline std::string bof(int biff, std::uint16_t substreamType) {
  std::string body;
  switch (biff) {
    case 2:
      put16(body, 0x0002);
      put16(body, substreamType);
      return record(0x0009, body);
    case 3:
    case 4:
      put16(body, 0x0000);
      put16(body, substreamType);
      put16(body, 0x1000);
      return record(biff == 3 ? 0x0209 : 0x0409, body);
    default:
      put16(body, 0x0500);
      put16(body, substreamType);
      put16(body, 0x0DBB);
      put16(body, 0x07CC);
      return record(0x0809, body);
  }
}

inline std::string eof() { return record(0x000A, {}); }

inline std::string codePage(std::uint16_t number) {
  std::string body;
  put16(body, number);
  return record(0x0042, body);
}

inline std::string dateMode(bool date1904) {
  std::string body;
  put16(body, date1904 ? 1 : 0);
  return record(0x0022, body);
}

inline std::string byteString8(std::string_view bytes) {
  return std::string(1, static_cast<char>(bytes.size())) + std::string(bytes);
}

inline std::string byteString16(std::string_view bytes, std::size_t count) {
  std::string out;
  put16(out, static_cast<std::uint32_t>(count));
  return out + std::string(bytes);
}

inline std::string byteString16(std::string_view bytes) {
  return byteString16(bytes, bytes.size());
}

// ---- BIFF2: a cell's 3 attribute bytes hold its XF index (6 bits) and format index (6 bits).

inline std::string cell2(std::uint16_t row, std::uint16_t column, std::uint8_t format,
                         std::uint8_t xf = 0) {
  std::string out;
  put16(out, row);
  put16(out, column);
  out.push_back(static_cast<char>(xf & 0x3F));
  out.push_back(static_cast<char>(format & 0x3F));
  out.push_back('\0');
  return out;
}

inline std::string number2(std::uint16_t row, std::uint16_t column, double value,
                           std::uint8_t format = 0) {
  std::string body = cell2(row, column, format);
  putDouble(body, value);
  return record(0x0003, body);
}

inline std::string integer2(std::uint16_t row, std::uint16_t column, std::uint16_t value,
                            std::uint8_t format = 0) {
  std::string body = cell2(row, column, format);
  put16(body, value);
  return record(0x0002, body);
}

inline std::string label2(std::uint16_t row, std::uint16_t column, std::string_view bytes,
                          std::uint8_t format = 0) {
  return record(0x0004, cell2(row, column, format) + byteString8(bytes));
}

inline std::string boolErr2(std::uint16_t row, std::uint16_t column, std::uint8_t value,
                            bool isError) {
  std::string body = cell2(row, column, 0);
  body.push_back(static_cast<char>(value));
  body.push_back(isError ? '\1' : '\0');
  return record(0x0005, body);
}

// A BIFF2 FORMULA with the 8-byte cached `result` and an empty expression.
inline std::string formula2(std::uint16_t row, std::uint16_t column, std::string_view result,
                            std::uint8_t format = 0) {
  std::string body = cell2(row, column, format);
  body.append(result);
  body.push_back('\0');  // flags
  body.push_back('\0');  // expression size
  return record(0x0006, body);
}

inline std::string string2(std::string_view bytes) { return record(0x0007, byteString8(bytes)); }

inline std::string ixfe2(std::uint16_t xf) {
  std::string body;
  put16(body, xf);
  return record(0x0044, body);
}

// BIFF2 and BIFF3 FORMAT: numbered by their order.
inline std::string format2(std::string_view code) { return record(0x001E, byteString8(code)); }

// BIFF4 and BIFF5 FORMAT: an index, then the code.
inline std::string format4(std::uint16_t index, std::string_view code) {
  std::string body;
  put16(body, index);
  return record(0x041E, body + byteString8(code));
}

inline std::string xf3(std::uint8_t format) {
  std::string body(12, '\0');
  body[1] = static_cast<char>(format);
  return record(0x0243, body);
}

inline std::string xf4(std::uint8_t format) {
  std::string body(12, '\0');
  body[1] = static_cast<char>(format);
  return record(0x0443, body);
}

// ---- BIFF3-5 cells: row, column and a 16-bit XF index, as in BIFF8.

using xls_test::boolErr;
using xls_test::cellHeader;
using xls_test::number;
using xls_test::numberResult;
using xls_test::rk;
using xls_test::specialResult;

inline std::string label(std::uint16_t row, std::uint16_t column, std::string_view bytes,
                         std::uint16_t xf = 0) {
  return record(0x0204, cellHeader(row, column, xf) + byteString16(bytes));
}

// A LABEL whose length field says `count` whatever the bytes.
inline std::string labelCounted(std::uint16_t row, std::uint16_t column, std::string_view bytes,
                                std::size_t count) {
  return record(0x0204, cellHeader(row, column, 0) + byteString16(bytes, count));
}

// RSTRING: the text, then a count of formatting runs and 2 bytes per run.
inline std::string rstring(std::uint16_t row, std::uint16_t column, std::string_view bytes,
                           std::size_t count, std::uint8_t runs) {
  std::string body = cellHeader(row, column, 0) + byteString16(bytes, count);
  body.push_back(static_cast<char>(runs));
  for (std::uint8_t i = 0; i < runs; ++i) {
    body.push_back(static_cast<char>(i));
    body.push_back('\0');
  }
  return record(0x00D6, body);
}

inline std::string stringResult(std::string_view bytes) {
  return record(0x0207, byteString16(bytes));
}

// FORMULA of BIFF3 (0206), BIFF4 (0406) or BIFF5 (0006) with an empty expression.
inline std::string formula(int biff, std::uint16_t row, std::uint16_t column,
                           std::string_view result, std::uint16_t xf = 0) {
  std::string body = cellHeader(row, column, xf);
  body.append(result);
  put16(body, 0);  // flags
  if (biff == 5) put32(body, 0);
  put16(body, 0);  // expression size
  return record(biff == 3 ? 0x0206 : biff == 4 ? 0x0406 : 0x0006, body);
}

inline std::string xf5(std::uint16_t format) {
  std::string body;
  put16(body, 0);
  put16(body, format);
  body.append(12, '\0');
  return record(0x00E0, body);
}

inline std::string xfs5(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += xf5(0);
  return out;
}

inline std::string boundSheet5(std::uint32_t offset, std::uint8_t visibility, std::uint8_t type,
                               std::string_view name) {
  std::string body;
  put32(body, offset);
  body.push_back(static_cast<char>(visibility));
  body.push_back(static_cast<char>(type));
  return record(0x0085, body + byteString8(name));
}

struct Sheet {
  std::string name;       // the file's bytes
  std::string body;       // the records between the sheet's BOF and EOF
  std::uint8_t type = 0;  // BOUNDSHEET: 0 worksheet, 1 macro, 2 chart, 6 VBA module
  std::uint8_t visibility = 0;
  std::uint16_t bofType = 0x0010;
};

// A BIFF5 workbook stream: globals (BOF, `globals`, a BOUNDSHEET per sheet, EOF), then the
// sheets' substreams.
inline std::string biff5Stream(std::string_view globals, const std::vector<Sheet>& sheets) {
  std::size_t offset = bof(5, 0x0005).size() + globals.size() + eof().size();
  for (const Sheet& sheet : sheets) offset += boundSheet5(0, 0, 0, sheet.name).size();
  std::string head = bof(5, 0x0005) + std::string(globals);
  std::string tail;
  for (const Sheet& sheet : sheets) {
    head += boundSheet5(static_cast<std::uint32_t>(offset + tail.size()), sheet.visibility,
                        sheet.type, sheet.name);
    tail += bof(5, sheet.bofType) + sheet.body + eof();
  }
  return head + eof() + tail;
}

// A compound file whose root holds the one stream `name` ("Book" as Excel 5.0/95 writes it).
inline std::string biff5File(const std::string& stream, const std::string& name = "Book") {
  return xls_test::buildCompoundFile({{name, stream}}).bytes;
}

// A stand-alone BIFF2-4 worksheet: BOF, `body`, EOF.
inline std::string bareSheet(int biff, std::string_view body, std::uint16_t bofType = 0x0010) {
  return bof(biff, bofType) + std::string(body) + eof();
}

inline std::string bundleHeader(std::string_view name) {
  std::string body;
  put32(body, 0);
  return record(0x008F, body + byteString8(name));
}

inline std::string bundlesOffset(std::uint32_t offset) {
  std::string body;
  put32(body, offset);
  return record(0x008E, body);
}

// A BIFF4 workbook: globals (BOF of type workspace, `globals`, BUNDLESOFFSET, EOF), then each
// sheet as a BUNDLEHEADER and its own BOF ... EOF.
inline std::string biff4Workbook(std::string_view globals, const std::vector<Sheet>& sheets) {
  const std::string head = bof(4, 0x0100) + std::string(globals);
  const auto first =
      static_cast<std::uint32_t>(head.size() + bundlesOffset(0).size() + eof().size());
  std::string out = head + bundlesOffset(first) + eof();
  for (const Sheet& sheet : sheets) {
    out += bundleHeader(sheet.name) + bof(4, sheet.bofType) + sheet.body + eof();
  }
  return out;
}

}  // namespace old_biff
