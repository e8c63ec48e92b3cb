#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace excel {

// What a file that is not an Excel workbook is, in words that can follow "Open method of
// Workbooks class failed: " ("the file is an OpenDocument spreadsheet (.ods), not an Excel
// workbook"), judged from its first bytes: OpenDocument packages, Lotus 1-2-3 and Quattro
// Pro files, web pages and web archives saved under a workbook's name, SpreadsheetML 2003
// XML, PDF and plain text. nullopt when the bytes say nothing recognisable.
std::optional<std::string> describeOtherFormat(std::string_view image);

// The same for a compound file that holds no workbook stream, judged by the streams of its
// root storage (`hasStream` answers whether one of that name exists).
template <class HasStream>
std::string describeOtherCompoundFile(const HasStream& hasStream) {
  if (hasStream("WordDocument")) return "the file is a Word document, not an Excel workbook";
  if (hasStream("PowerPoint Document")) {
    return "the file is a PowerPoint presentation, not an Excel workbook";
  }
  if (hasStream("NativeContent_MAIN")) {
    return "the file is a Quattro Pro spreadsheet, not an Excel workbook";
  }
  return "the file is a compound document that holds no Excel workbook";
}

}  // namespace excel
