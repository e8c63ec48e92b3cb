#pragma once

#include <memory>
#include <string>
#include <vector>

#include "excel/workbook_source.h"

namespace excel {

// Excel's built-in default password: workbooks protected with it open without asking.
inline constexpr std::string_view kDefaultWorkbookPassword = "VelvetSweatshop";

// What an open may try beyond the file itself.
struct OpenOptions {
  // A password the user gave for a protected workbook; empty for none. The built-in default
  // password is always tried after it.
  std::string password;
  // What a stand-alone Excel 2.x-4.0 worksheet's one sheet is called: Excel names it after
  // the file. openWorkbookFile fills it from the path when it is empty.
  std::string singleSheetName;
  // Inflate a package's sheet part on a thread of its own while the sheet is parsed. It pays
  // where a core is free for it; a conversion into a server on this same machine turns it
  // off, as the server needs that core and the hand-over costs more than it saves there.
  bool readAhead = true;
};

// The passwords a protected workbook is tried with, in order: the user's (when given), then
// the built-in default password.
std::vector<std::string> candidatePasswords(const OpenOptions& options);

// Reads the file at `path` and opens it with the reader its content calls for (a ZIP
// package: .xlsx or .xlsb; a compound file: .xls, or an encrypted package; a bare BIFF2-4
// record stream), whatever its name says. Throws AutomationError: openFailed with the reason
// in plain words when the file is missing, unreadable, not a workbook or damaged;
// passwordProtected for an encrypted one that none of the candidate passwords opens.
std::unique_ptr<WorkbookSource> openWorkbookFile(const std::string& path,
                                                 const OpenOptions& options = {});

// openWorkbookFile for a file already in memory (fuzzers and tests).
std::unique_ptr<WorkbookSource> openWorkbookImage(FileImage file, const OpenOptions& options = {});

}  // namespace excel
