#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/workbook_source.h"
#include "excel/xls/biff_records.h"
#include "excel/xls/biff_stream.h"
#include "excel/xls/code_page.h"

namespace excel::xls {

enum class BiffVersion : std::uint8_t { Biff2 = 2, Biff3 = 3, Biff4 = 4, Biff5 = 5 };

// The name given to the one sheet of a stand-alone BIFF2-4 file when the file's own name is
// not known (Excel names the sheet after the file).
inline constexpr std::string_view kSingleSheetName = "Sheet1";

// A workbook of Excel 5.0/95 (BIFF5/7: the "Book" or "Workbook" stream of a compound file,
// globals then one substream per sheet) or older: a stand-alone BIFF2, BIFF3 or BIFF4 sheet
// (a bare record stream), or a BIFF4 workbook (a bare stream of bundled BIFF4 sheets, each
// after a BUNDLEHEADER that names it). Texts are 8-bit, in the code page the CODEPAGE record
// names. The code page, the date system, the number formats and the cell formats (of every
// sheet, for BIFF2-4, where each sheet has its own) are read when it opens; a sheet's cells
// when loadSheet asks for them. Made by openXls; one thread at a time; it owns the stream the
// sheets it returns were read from.
class OldBiffWorkbook final : public WorkbookSource {
 public:
  // A text whose code page may not be known yet when its record is read.
  struct RawText {
    std::string bytes;  // the record from the text's first byte on
    std::size_t count = 0;
  };

  // Reads the workbook in `stream`, which begins with a BIFF2-BIFF5 BOF record; an encrypted
  // BIFF5 workbook is decrypted with the first of `passwords` that opens it. Throws
  // AutomationError: passwordProtected when none does (and for any encrypted BIFF2-4 file),
  // openFailed with the reason in plain words for anything else it cannot read; FormatError
  // for damage, which openXls words. `singleSheetName` names the one sheet of a stand-alone
  // BIFF2-4 file.
  OldBiffWorkbook(std::unique_ptr<BiffStream> stream, const std::vector<std::string>& passwords,
                  std::string_view singleSheetName = kSingleSheetName);
  OldBiffWorkbook(const OldBiffWorkbook&) = delete;
  OldBiffWorkbook& operator=(const OldBiffWorkbook&) = delete;

  const WorkbookInfo& info() const override { return m_info; }
  // Throws AutomationError: damaged naming the malformation, the sheet and the cell; the
  // bad-index failure for an index past the last sheet.
  std::unique_ptr<SheetCells> loadSheet(std::size_t index) override;
  // The same, reported to `sink` as the substream is read.
  void streamSheet(std::size_t index, CellSink& sink) override;

  BiffVersion version() const { return m_version; }

 private:
  // Where a sheet's substream is and which entries of m_info.styleFormats are its own.
  struct SheetPlace {
    std::size_t offset = 0;
    std::uint32_t styleBase = 0;
    std::uint32_t styleCount = 0;
  };

  void readBiff5Globals(BiffRecordReader& reader, const std::vector<std::string>& passwords);
  void readWorkspace(BiffRecordReader& reader);
  std::size_t readSheetTables(std::size_t offset, SheetPlace& place);
  void readCodePage(const BiffRecord& record);
  void readDateMode(const BiffRecord& record);
  void setUpCodePage();
  std::string decode(const RawText& text, std::string_view what) const;

  std::unique_ptr<BiffStream> m_stream;
  BiffVersion m_version = BiffVersion::Biff5;
  WorkbookInfo m_info;
  std::vector<SheetPlace> m_places;
  std::vector<RawText> m_rawNames;  // per sheet, until the code page is known
  std::vector<std::pair<std::uint32_t, RawText>> m_rawFormats;  // format id and code
  std::uint32_t m_nextFormatId;
  std::uint16_t m_codePageNumber = CodePage::kDefault;
  bool m_codePageRead = false;
  bool m_dateModeRead = false;
  bool m_decrypted = false;
  std::unique_ptr<CodePage> m_codePage;
};

}  // namespace excel::xls
