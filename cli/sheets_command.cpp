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

constexpr const char* kSheetsHelp =
    "Prints one line per sheet of WORKBOOK, in workbook order: INDEX<TAB>KIND<TAB>NAME, KIND\n"
    "being worksheet, chart, dialog or macro. INDEX is what --sheet of dump and convert takes.\n"
    "\n"
    "Options:\n"
    "  --workbook-password-file FILE\n"
    "              open a workbook protected with a password of its own with the first\n"
    "              line of FILE\n"
    "  -h, --help  print this help and exit\n";

}  // namespace

int runSheets(const std::vector<std::string>& args) {
  std::optional<std::string> path;
  std::optional<std::string> passwordFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::printf("usage: %s\n%s", kSheetsSynopsis, kSheetsHelp);
      return kExitOk;
    }
    std::optional<std::string> value;
    if (takeOption(args, i, "--workbook-password-file", value)) {
      if (!value) {
        return usageError("option '--workbook-password-file' needs a value", kSheetsSynopsis,
                          "sheets");
      }
      passwordFile = value;
    } else if (!path && !args[i].starts_with("--")) {
      path = args[i];
    } else {
      return usageError("unexpected argument '" + args[i] + "'", kSheetsSynopsis, "sheets");
    }
  }
  if (!path) return usageError("no WORKBOOK given", kSheetsSynopsis, "sheets");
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
