#include "excel/xlsb/xlsb_styles.h"

#include "excel/xlsb/record_cursor.h"
#include "excel/xlsb/record_reader.h"
#include "excel/xlsb/xlsb_records.h"

namespace excel::xlsb {

xlsx::StylesPart readStylesBin(xlsx::ByteSource& source, std::string_view partName) {
  xlsx::StylesPart result;
  RecordReader reader(source, partName);
  // BrtXF also lists the named styles (inside BrtBeginCellStyleXFs), which are no cell's format.
  bool inCellFormats = false;
  std::string code;
  while (reader.next()) {
    switch (reader.type()) {
      case record::kFmt: {
        RecordCursor cursor(reader.body(), "BrtFmt");
        const std::uint16_t id = cursor.u16("format id");
        cursor.wideString(code, "format code");
        result.formatCodes.insert_or_assign(id, code);
        break;
      }
      case record::kBeginCellXfs:
        inCellFormats = true;
        break;
      case record::kEndCellXfs:
        inCellFormats = false;
        break;
      case record::kXf:
        if (inCellFormats) {
          RecordCursor cursor(reader.body(), "BrtXF");
          cursor.skip(2, "parent style");
          const std::uint16_t id = cursor.u16("number format id");
          if (result.styleFormats.size() < xlsx::kMaxCellFormats) result.styleFormats.push_back(id);
        }
        break;
      default:
        break;
    }
  }
  if (result.styleFormats.empty()) result.styleFormats.push_back(0);
  return result;
}

}  // namespace excel::xlsb
