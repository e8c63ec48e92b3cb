#pragma once

#include <memory>
#include <string>
#include <vector>

#include "excel/workbook.h"
#include "excel/workbook_file.h"

namespace excel {

class WorkbookState;

// The workbooks opened through one Application.
class Workbooks {
 public:
  // Opens the workbook file at `path` (.xlsx or .xls, decided by its content). Throws
  // AutomationError: the password message for a protected workbook, or a description
  // beginning "Open method of Workbooks class failed" with the reason. A protected workbook
  // is tried with options.password (when given), then with Excel's built-in default password.
  Workbook Open(const std::string& path, const OpenOptions& options = {});

 private:
  friend class Application;
  std::vector<std::shared_ptr<WorkbookState>> m_open;
  bool m_quit = false;
};

// The entry to the workbook object model, made by each thread that reads workbooks and
// used on that thread only. Nothing runs outside the process: creating it cannot fail.
class Application {
 public:
  Application() = default;
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  excel::Workbooks& Workbooks();
  // Closes every workbook still open; the application cannot open another afterwards.
  void Quit();

 private:
  excel::Workbooks m_workbooks;
};

}  // namespace excel
