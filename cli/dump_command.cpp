#include <cstdio>
#include <optional>
#include <string_view>

#include "cli/commands.h"
#include "cli/secret_file.h"
#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"

namespace cli {
namespace {

// Output is buffered by hand: a large sheet prints millions of lines.
class Output {
 public:
  ~Output() { flush(); }
  void append(std::string_view text) {
    m_buffer.append(text);
    if (m_buffer.size() >= kFlushBytes) flush();
  }
  void append(char c) { m_buffer.push_back(c); }
  void flush() {
    std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
    m_buffer.clear();
  }

 private:
  static constexpr std::size_t kFlushBytes = 1 << 16;
  std::string m_buffer;
};

void appendEscaped(Output& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\':
        out.append("\\\\");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.append(c);
    }
  }
}

// The sheet the user named: a sheet of that exact name, else a position from 1; without a
// choice, the first worksheet.
std::optional<int> choosePosition(const excel::Sheets& sheets, const std::string* choice) {
  for (int i = 1; i <= sheets.Count(); ++i) {
    if (choice == nullptr ? sheets.Item(i).Kind() == excel::SheetKind::Worksheet
                          : sheets.Item(i).Name() == *choice) {
      return i;
    }
  }
  if (choice != nullptr && !choice->empty() &&
      choice->find_first_not_of("0123456789") == std::string::npos && choice->size() < 9) {
    const int position = std::stoi(*choice);
    if (position >= 1 && position <= sheets.Count()) return position;
  }
  return std::nullopt;
}

}  // namespace

int runDump(const std::vector<std::string>& args) {
  std::optional<std::string> path;
  std::optional<std::string> choice;
  std::optional<std::string> passwordFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--sheet" && i + 1 < args.size()) {
      choice = args[++i];
    } else if (args[i] == "--workbook-password-file" && i + 1 < args.size()) {
      passwordFile = args[++i];
    } else if (!path && !args[i].starts_with("--")) {
      path = args[i];
    } else {
      path.reset();
      break;
    }
  }
  if (!path) {
    printError(
        "usage: quarrix-cli dump WORKBOOK [--sheet NAME|INDEX] [--workbook-password-file FILE]");
    return kExitUsage;
  }
  excel::OpenOptions openOptions;
  if (const auto error = readWorkbookPassword(passwordFile, openOptions)) {
    printError(*error);
    return kExitUsage;
  }

  excel::Application application;
  std::optional<excel::Sheets> opened;
  try {
    opened = application.Workbooks().Open(*path, openOptions).Sheets();
  } catch (const excel::AutomationError& error) {
    printError(error.description());
    return kExitUnavailable;
  }
  const excel::Sheets& sheets = *opened;
  const std::optional<int> position = choosePosition(sheets, choice ? &*choice : nullptr);
  if (!position) {
    printError(choice ? "the workbook has no sheet named or numbered \"" + *choice + "\""
                      : "the workbook has no worksheet");
    return kExitFailure;
  }
  try {
    const excel::Sheet sheet = sheets.Item(*position);
    if (sheet.Kind() != excel::SheetKind::Worksheet) {
      printError("sheet " + std::to_string(*position) + " (\"" + sheet.Name() +
                 "\") is not a worksheet");
      return kExitFailure;
    }
    Output out;
    sheet.Worksheet().UsedRange().ForEachText(
        [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
          out.append(excel::columnLetters(column));
          out.append(std::to_string(row));
          out.append('\t');
          appendEscaped(out, text);
          out.append('\n');
        });
  } catch (const excel::AutomationError& error) {
    std::fflush(stdout);
    printError(error.description());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace cli
