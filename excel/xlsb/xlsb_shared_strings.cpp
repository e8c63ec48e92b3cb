#include "excel/xlsb/xlsb_shared_strings.h"

#include <string>

#include "excel/xlsb/record_cursor.h"
#include "excel/xlsb/record_reader.h"
#include "excel/xlsb/xlsb_records.h"
#include "excel/xlsx/format_error.h"

namespace excel::xlsb {

void readSharedStringsBin(xlsx::ByteSource& source, std::string_view partName, StringPool& pool) {
  RecordReader reader(source, partName);
  std::string text;
  while (reader.next()) {
    if (reader.type() != record::kSstItem) continue;
    try {
      RecordCursor cursor(reader.body(), "BrtSSTItem");
      // A RichStr: flags, the text; the runs and the phonetic string after it are left.
      cursor.skip(1, "flags");
      cursor.wideString(text, "text");
    } catch (const xlsx::FormatError& error) {
      throw xlsx::FormatError(std::string(error.what()) + " (shared string " +
                              std::to_string(pool.size()) + ")");
    }
    pool.add(text);
  }
}

}  // namespace excel::xlsb
