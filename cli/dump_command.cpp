#include <sys/sendfile.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/secret_file.h"
#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"

namespace cli {
namespace {

// Where the dump goes until it is known to be complete: memory up to kMemoryBytes, then a
// temporary file (memory still, when none can be made), so that a sheet of any size costs the
// same memory. Written to stdout only when the stream ends complete; discarded when the sheet
// must be read the stored way, or when the temporary file fails.
class Spool {
 public:
  Spool() = default;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool() {
    if (m_file != nullptr) std::fclose(m_file);
  }

  void write(std::string_view bytes) {
    if (m_file == nullptr && !m_triedFile && m_memory.size() + bytes.size() > kMemoryBytes) {
      m_triedFile = true;
      m_file = std::tmpfile();
      if (m_file != nullptr) {
        put(m_memory);
        m_memory.clear();
        m_memory.shrink_to_fit();
      }
    }
    if (m_file != nullptr) {
      put(bytes);
    } else {
      m_memory.append(bytes);
    }
  }

  // Writes everything to `out`; false, with nothing written, when the temporary file failed.
  bool copyTo(std::FILE* out) {
    if (m_file == nullptr) {
      std::fwrite(m_memory.data(), 1, m_memory.size(), out);
      return true;
    }
    if (m_failed || std::fflush(m_file) != 0) return false;
    std::fflush(out);
    // The kernel copies the file straight to the output where it can.
    off_t offset = 0;
    const int from = fileno(m_file);
    const int to = fileno(out);
    while (sendfile(to, from, &offset, std::size_t{1} << 30) > 0) {
    }
    // Where it could not (or stopped), by hand from there.
    if (fseeko(m_file, offset, SEEK_SET) != 0) return true;
    std::vector<char> buffer(std::size_t{1} << 20);
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), m_file)) > 0;) {
      std::fwrite(buffer.data(), 1, n, out);
    }
    return true;
  }

 private:
  static constexpr std::size_t kMemoryBytes = std::size_t{4} << 20;

  void put(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) m_failed = true;
  }

  std::string m_memory;
  std::FILE* m_file = nullptr;
  bool m_triedFile = false;
  bool m_failed = false;  // a write to the temporary file fell short (a full disk)
};

// Output is buffered by hand: a large sheet prints millions of lines. Goes to stdout, or to
// a spool when one is given.
class Output {
 public:
  explicit Output(Spool* spool = nullptr) : m_spool(spool) {}
  ~Output() { flush(); }
  void append(std::string_view text) {
    m_buffer.append(text);
    if (m_buffer.size() >= kFlushBytes) flush();
  }
  void append(char c) { m_buffer.push_back(c); }
  void flush() {
    if (m_spool != nullptr) {
      m_spool->write(m_buffer);
    } else {
      std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
    }
    m_buffer.clear();
  }

 private:
  static constexpr std::size_t kFlushBytes = 1 << 16;
  Spool* m_spool;
  std::string m_buffer;
};

// The text with backslash, tab, newline and carriage return escaped; the runs between them
// are copied whole.
void appendEscaped(Output& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
    out.append(text.substr(run, i - run));
    out.append(c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r");
    run = i + 1;
  }
  out.append(text.substr(run));
}

// A cell's address, "B7": its column's letters are worked out once per column.
class Addresses {
 public:
  void append(Output& out, std::uint32_t row, std::uint32_t column) {
    if (column >= m_letters.size()) m_letters.resize(column + 1);
    std::string& letters = m_letters[column];
    if (letters.empty()) letters = excel::columnLetters(column);
    out.append(letters);
    if (row != m_row) {
      m_row = row;
      m_rowText = std::to_string(row);
    }
    out.append(m_rowText);
  }

 private:
  std::vector<std::string> m_letters;
  std::uint32_t m_row = 0;
  std::string m_rowText;
};

void appendLine(Output& out, Addresses& addresses, std::uint32_t row, std::uint32_t column,
                std::string_view text) {
  addresses.append(out, row, column);
  out.append('\t');
  appendEscaped(out, text);
  out.append('\n');
}

// Prints the rows a stream delivers.
class DumpReceiver : public excel::RowReceiver {
 public:
  explicit DumpReceiver(Output& out) : m_out(out) {}
  bool row(std::uint32_t row, std::span<const excel::StreamedCell> cells,
           const excel::StreamedShape&, const excel::StreamProgress&) override {
    for (const excel::StreamedCell& cell : cells)
      appendLine(m_out, m_addresses, row, cell.column, cell.text);
    return true;
  }

 private:
  Output& m_out;
  Addresses m_addresses;
};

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

constexpr const char* kDumpHelp =
    "Prints ADDRESS<TAB>TEXT for every cell of one sheet whose displayed text is not empty,\n"
    "row by row, left to right (B7<TAB>1,234.50). In TEXT a backslash is written \\\\, a tab\n"
    "\\t, a line feed \\n and a carriage return \\r.\n"
    "\n"
    "Options:\n"
    "  --sheet NAME|INDEX\n"
    "              the sheet of that name, else at that INDEX as `quarrix-cli sheets`\n"
    "              numbers it (default: the first worksheet)\n"
    "  --workbook-password-file FILE\n"
    "              open a workbook protected with a password of its own with the first\n"
    "              line of FILE\n"
    "  -h, --help  print this help and exit\n";

}  // namespace

int runDump(const std::vector<std::string>& args) {
  std::optional<std::string> path;
  std::optional<std::string> choice;
  std::optional<std::string> passwordFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::printf("usage: %s\n%s", kDumpSynopsis, kDumpHelp);
      return kExitOk;
    }
    std::optional<std::string> value;
    if (takeOption(args, i, "--sheet", value)) {
      if (!value) return usageError("option '--sheet' needs a value", kDumpSynopsis, "dump");
      choice = value;
    } else if (takeOption(args, i, "--workbook-password-file", value)) {
      if (!value) {
        return usageError("option '--workbook-password-file' needs a value", kDumpSynopsis,
                          "dump");
      }
      passwordFile = value;
    } else if (!path && !args[i].starts_with("--")) {
      path = args[i];
    } else {
      return usageError("unexpected argument '" + args[i] + "'", kDumpSynopsis, "dump");
    }
  }
  if (!path) return usageError("no WORKBOOK given", kDumpSynopsis, "dump");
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
    // Streamed, so that memory stays bounded; a sheet whose file order does not give its
    // rows as its stored cells do is read the stored way (and so is one whose spool failed).
    const excel::Worksheet worksheet = sheet.Worksheet();
    {
      Spool spool;
      excel::StreamEnd end;
      {
        Output spooled(&spool);
        DumpReceiver receiver(spooled);
        end = worksheet.StreamRows(receiver).end;
      }
      if (end == excel::StreamEnd::Complete && spool.copyTo(stdout)) return kExitOk;
    }
    Output out;
    Addresses addresses;
    worksheet.UsedRange().ForEachText(
        [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
          appendLine(out, addresses, row, column, text);
        });
  } catch (const excel::AutomationError& error) {
    std::fflush(stdout);
    printError(error.description());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace cli
