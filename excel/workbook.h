#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "excel/workbook_source.h"
#include "excel/worksheet.h"

namespace excel {

class WorkbookState;

// One sheet of a workbook, of any kind (worksheet, chart sheet, ...). A handle, valid while
// the workbook is open.
class Sheet {
 public:
  Sheet(std::shared_ptr<WorkbookState> book, std::size_t index);

  std::string Name() const;
  SheetKind Kind() const;
  SheetVisibility Visibility() const;
  // The sheet as a worksheet; a sheet that is not one (a chart sheet) raises the
  // null-object failure, as asking it for a worksheet interface would.
  excel::Worksheet Worksheet() const;

 private:
  std::shared_ptr<WorkbookState> m_book;
  std::size_t m_index;
};

// All sheets of a workbook, chart sheets included, in workbook order.
class Sheets {
 public:
  explicit Sheets(std::shared_ptr<WorkbookState> book);

  int Count() const;
  // The sheet at `position`, from 1. A position past the last sheet raises an
  // AutomationError ("Invalid index.").
  Sheet Item(int position) const;

 private:
  std::shared_ptr<WorkbookState> m_book;
};

// An open workbook. A handle: copies share the workbook. Close() ends it for every copy
// and every sheet and range made from it. One thread at a time.
class Workbook {
 public:
  explicit Workbook(std::shared_ptr<WorkbookState> book);

  excel::Sheets Sheets() const;
  // Closes the workbook. Nothing is ever written back, so `saveChanges` changes nothing;
  // it is accepted for the callers that say "do not save". Closing twice is harmless.
  void Close(bool saveChanges = false);

 private:
  std::shared_ptr<WorkbookState> m_book;
};

}  // namespace excel
