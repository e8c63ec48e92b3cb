#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/cell_sink.h"
#include "excel/file_bytes.h"
#include "excel/sheet_cells.h"
#include "excel/string_pool.h"

namespace excel {

enum class SheetKind : std::uint8_t { Worksheet, Chart, Dialog, Macro };
enum class SheetVisibility : std::uint8_t { Visible, Hidden, VeryHidden };

struct SheetInfo {
  std::string name;  // UTF-8
  SheetKind kind = SheetKind::Worksheet;
  SheetVisibility visibility = SheetVisibility::Visible;
};

// What a workbook says about itself before any worksheet's cells are read.
struct WorkbookInfo {
  // Every sheet in workbook (tab) order, chart sheets included.
  std::vector<SheetInfo> sheets;
  // Dates count from 1904-01-01 rather than from 1900-01-00.
  bool date1904 = false;
  // For each cell style index (as stored in Cell::style()), its number format id. A cell's
  // style index is always below this table's size (the readers check it).
  std::vector<std::uint32_t> styleFormats;
  // The number format codes the file defines, by id. An id without an entry here uses its
  // built-in code (excel::builtinFormatCode), or General when it has none.
  std::unordered_map<std::uint32_t, std::string> formatCodes;
};


// One open workbook file in one of the supported formats. Made by openXlsx / openPackage /
// openXls, used by one thread at a time; it owns everything the sheets it returns refer to,
// so it must outlive them.
class WorkbookSource {
 public:
  virtual ~WorkbookSource() = default;
  virtual const WorkbookInfo& info() const = 0;
  // Reads the cells of sheet `index` (0-based, a worksheet; finish() already called).
  // Throws AutomationError::damaged naming the malformation and where, e.g.
  // "shared-string index 812 out of range in sheet 'Q3', cell B7".
  virtual std::unique_ptr<SheetCells> loadSheet(std::size_t index) = 0;
  // Reads the cells of sheet `index` as loadSheet does, reporting them to `sink` in file
  // order instead of storing them; throws as loadSheet does, and lets through what the sink
  // throws. A chart sheet reports nothing. By default, the cells loadSheet gives, row by row.
  virtual void streamSheet(std::size_t index, CellSink& sink);
  // The pool that the indexes of CellSink::sharedString name; null when the format has none.
  virtual const StringPool* sharedStrings() const { return nullptr; }
};

// Opens an Office Open XML workbook (.xlsx, .xlsm, .xltx) held in `file`. Throws
// AutomationError::openFailed with the reason when it is not such a workbook or its
// workbook-level parts are damaged.
std::unique_ptr<WorkbookSource> openXlsx(FileImage file);

// Opens a ZIP package held in `file` with the reader its workbook part calls for: an Office
// Open XML workbook (.xlsx) or an Excel Binary Workbook (.xlsb). Throws as openXlsx does.
// `readAhead`: OpenOptions::readAhead.
std::unique_ptr<WorkbookSource> openPackage(FileImage file, bool readAhead = true);

// Opens a BIFF workbook held in `file`: a compound file whose workbook stream is BIFF8
// (Excel 97-2003) or BIFF5/7 (Excel 5.0/95), or a bare BIFF2-4 record stream. An encrypted
// workbook (FILEPASS) is decrypted with the first of `passwords` that opens it. Throws
// AutomationError::passwordProtected when none does (or for an encrypted Office Open XML
// package, which openWorkbookImage decrypts before it comes here), and
// AutomationError::openFailed with the reason otherwise (damage, not a workbook).
// `singleSheetName` names the one sheet of a stand-alone BIFF2-4 file, which holds no name of
// its own ("Sheet1" when empty).
std::unique_ptr<WorkbookSource> openXls(FileImage file,
                                        const std::vector<std::string>& passwords = {},
                                        std::string_view singleSheetName = {});

// Whether `image` begins like a stand-alone BIFF2, BIFF3 or BIFF4 file (a bare record stream
// that starts with its own BOF record, no container).
bool isBareBiffWorkbook(std::string_view image);

}  // namespace excel
