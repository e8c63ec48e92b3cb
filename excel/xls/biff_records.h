#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "excel/workbook_source.h"

namespace excel::xls {

// Record types of the BIFF8 (and BIFF5/7) workbook stream that the readers act on.
namespace record {
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kWsBool = 0x0081;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kMergeCells = 0x00E5;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kRow = 0x0208;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kCodePage = 0x0042;
// BOF records of the stand-alone BIFF2, BIFF3 and BIFF4 files that predate the container.
inline constexpr std::uint16_t kBofBiff2 = 0x0009;
inline constexpr std::uint16_t kBofBiff3 = 0x0209;
inline constexpr std::uint16_t kBofBiff4 = 0x0409;
}  // namespace record

// Record types that only BIFF2-BIFF4 files use (the ones they share with BIFF5 and BIFF8 are
// above).
namespace old_record {
inline constexpr std::uint16_t kDimensions2 = 0x0000;
inline constexpr std::uint16_t kBlank2 = 0x0001;
inline constexpr std::uint16_t kInteger2 = 0x0002;
inline constexpr std::uint16_t kNumber2 = 0x0003;
inline constexpr std::uint16_t kLabel2 = 0x0004;
inline constexpr std::uint16_t kBoolErr2 = 0x0005;
inline constexpr std::uint16_t kFormula2 = 0x0006;  // also BIFF5's and BIFF8's FORMULA
inline constexpr std::uint16_t kString2 = 0x0007;
inline constexpr std::uint16_t kFormat2 = 0x001E;  // BIFF2 and BIFF3
inline constexpr std::uint16_t kXf2 = 0x0043;
inline constexpr std::uint16_t kIxfe2 = 0x0044;
// BIFF4 workbook: where the first sheet is, and a sheet's name before its BOF.
inline constexpr std::uint16_t kBundlesOffset = 0x008E;
inline constexpr std::uint16_t kBundleHeader = 0x008F;
inline constexpr std::uint16_t kFormula3 = 0x0206;
inline constexpr std::uint16_t kXf3 = 0x0243;
inline constexpr std::uint16_t kFormula4 = 0x0406;
inline constexpr std::uint16_t kXf4 = 0x0443;
}  // namespace old_record

// Whether `type` is the BOF record of a BIFF2, BIFF3 or BIFF4 stream.
inline bool isOldBof(std::uint16_t type) {
  return type == record::kBofBiff2 || type == record::kBofBiff3 || type == record::kBofBiff4;
}

// The BOF record's substream types (its dt field).
namespace substream {
inline constexpr std::uint16_t kGlobals = 0x0005;
inline constexpr std::uint16_t kVbaModule = 0x0006;
inline constexpr std::uint16_t kWorksheet = 0x0010;  // also dialog sheets
inline constexpr std::uint16_t kChart = 0x0020;
inline constexpr std::uint16_t kMacroSheet = 0x0040;
inline constexpr std::uint16_t kWorkspace = 0x0100;  // BIFF4: a workbook of bundled sheets
}  // namespace substream

// The BOF version of BIFF8; BIFF5 and BIFF7 write 0x0500 in the same BOF record.
inline constexpr std::uint16_t kBiff8Version = 0x0600;

// One record: its type and its body, a view into the workbook stream.
struct BiffRecord {
  std::uint16_t type = 0;
  std::string_view data;
  std::size_t offset = 0;  // of the record's header within the stream
};

// Walks the records of a workbook stream (a 4-byte header: type and body length, then the
// body) from a given offset. Holds a view of the stream, which must outlive it.
class BiffRecordReader {
 public:
  BiffRecordReader(std::string_view stream, std::size_t offset);

  // Reads the next record; false at the end of the stream. Throws FormatError when a header
  // or a body runs past the end of the stream.
  bool next(BiffRecord& record);
  // The type of the record next() would read, or nullopt at the end of the stream.
  std::optional<std::uint16_t> peekType() const;
  // Consumes the CONTINUE records that follow and appends their bodies to `fragments`.
  void takeContinues(std::vector<std::string_view>& fragments);
  // Offset of the next record's header.
  std::size_t offset() const { return m_offset; }

 private:
  std::string_view m_stream;
  std::size_t m_offset;
};

// The number an RK value holds: a 30-bit signed integer or the high 30 bits of a double,
// divided by 100 when its lowest bit says so.
double decodeRk(std::uint32_t rk);

// Whether the worksheet substream whose BOF record is at `offset` of `stream` is a dialog
// sheet (its WSBOOL record has the dialog flag). Damage is left for the sheet reader to
// report: a sheet that cannot be read is not a dialog.
bool isDialogSheet(std::string_view stream, std::size_t offset);

// What BOUNDSHEET's sheet type byte says, the same in BIFF5/7 and BIFF8.
enum class BoundSheetType : std::uint8_t { Sheet, VbaModule, Unknown };

// Sets `sheet`'s kind and visibility from the body `data` of a BOUNDSHEET record (at least 6
// bytes: BOF offset, visibility, type) and says whether it names a sheet. A VBA module is no
// sheet; an Unknown type is for the caller to report.
BoundSheetType readBoundSheetType(std::string_view data, SheetInfo& sheet);

// "NUMBER" for a record type named above, "0x1234" for any other.
std::string recordName(std::uint16_t type);

}  // namespace excel::xls
