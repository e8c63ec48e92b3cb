#include <cstdio>

#include "cli/commands.h"
#include "excel/application.h"
#include "excel/automation_error.h"

namespace cli {
namespace {

const char* kindName(excel::SheetKind kind) {
  switch (kind) {
    case excel::SheetKind::Worksheet:
      return "worksheet";
    case excel::SheetKind::Chart:
      return "chart";
    case excel::SheetKind::Dialog:
      return "dialog";
    case excel::SheetKind::Macro:
      return "macro";
  }
  return "chart";
}

}  // namespace

int runSheets(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    printError("usage: quarrix-cli sheets WORKBOOK");
    return kExitUsage;
  }
  excel::Application application;
  try {
    excel::Workbook workbook = application.Workbooks().Open(args[0]);
    const excel::Sheets sheets = workbook.Sheets();
    for (int i = 1; i <= sheets.Count(); ++i) {
      const excel::Sheet sheet = sheets.Item(i);
      std::printf("%d\t%s\t%s\n", i, kindName(sheet.Kind()), sheet.Name().c_str());
    }
    workbook.Close();
  } catch (const excel::AutomationError& error) {
    printError(error.description());
    return kExitUnavailable;
  }
  return kExitOk;
}

}  // namespace cli
