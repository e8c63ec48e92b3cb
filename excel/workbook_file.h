#pragma once

#include <memory>
#include <string>

#include "excel/workbook_source.h"

namespace excel {

// Reads the file at `path` and opens it with the reader its content calls for (a ZIP
// package: .xlsx; a compound file: .xls, or an encrypted package), whatever its name says.
// Throws AutomationError: openFailed with the reason in plain words when the file is
// missing, unreadable, not a workbook or damaged; passwordProtected for an encrypted one.
std::unique_ptr<WorkbookSource> openWorkbookFile(const std::string& path);

}  // namespace excel
