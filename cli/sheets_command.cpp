#include <cstdio>
#include <optional>

#include "cli/commands.h"
#include "cli/secret_file.h"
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
  std::optional<std::string> path;
  std::optional<std::string> passwordFile;
  bool usage = false;
  for (std::size_t i = 0; i < args.size() && !usage; ++i) {
    if (args[i] == "--workbook-password-file" && i + 1 < args.size()) {
      passwordFile = args[++i];
    } else if (!path && !args[i].starts_with("--")) {
      path = args[i];
    } else {
      usage = true;
    }
  }
  if (usage || !path) {
    printError("usage: quarrix-cli sheets WORKBOOK [--workbook-password-file FILE]");
    return kExitUsage;
  }
  excel::OpenOptions openOptions;
  if (const auto error = readWorkbookPassword(passwordFile, openOptions)) {
    printError(*error);
    return kExitUsage;
  }
  excel::Application application;
  try {
    excel::Workbook workbook = application.Workbooks().Open(*path, openOptions);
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
