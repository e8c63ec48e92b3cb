#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/summary_json.h"
#include "cli/terminal.h"
#include "convert/conversion.h"

// How quarrix-cli convert follows a conversion run.
namespace cli {

// The run's observer on a terminal or in a script: the overwrite question on the terminal
// (or the --overwrite answer), messages on stderr, a progress line on stderr when stderr is
// a terminal, and at the end the summary on `summaryOut` (stdout, or stderr when stdout
// carries the statements). Every call comes on the thread that runs the conversion, the
// main thread here. `summaryOut` must outlive the observer.
class ConsoleObserver : public convert::ConversionObserver {
 public:
  // `overwrite`: replace an existing database without asking. `mayAsk`: the overwrite
  // question may be put on the terminal (without it, an existing database is kept).
  // `script`: the statements are written as a script rather than sent to a server.
  ConsoleObserver(bool overwrite, bool mayAsk, std::FILE* summaryOut, bool script = false);

  bool confirmOverwrite(const std::string& existingName) override;
  void showMessage(const std::string& text, convert::MessageKind kind) override;
  void databaseReady() override;
  void rowsProgress(const std::string& worksheet, std::uint32_t row,
                    std::uint32_t lastRow) override;
  void activityStopped() override;
  void worksheetConverted(const std::string& worksheet, std::uint64_t rows) override;
  void runFinishing() override;
  void runEnded(const convert::ConversionSummary& summary) override;

  // The connection to the server, for the summary (whether it is encrypted, and how).
  void setConnection(ConnectionInfo connection) { m_connection = std::move(connection); }
  // The summary as one JSON object instead of text; `headerRow` is the run's header row.
  void setJsonSummary(std::uint32_t headerRow) {
    m_json = true;
    m_headerRow = headerRow;
  }

  // The existing database was kept because the overwrite was not confirmed.
  bool overwriteDeclined() const { return m_overwriteDeclined; }
  // The destination database was created and selected during the run.
  bool databaseWasReady() const { return m_databaseReady; }

 private:
  void printMessage(const std::string& text);
  void printSummary(const convert::ConversionSummary& summary) const;

  bool m_overwrite;
  bool m_mayAsk;
  bool m_script;
  std::FILE* m_summaryOut;
  ConnectionInfo m_connection;
  bool m_json = false;
  std::uint32_t m_headerRow = 1;
  ProgressLine m_progress{stderr};
  bool m_overwriteDeclined = false;
  bool m_databaseReady = false;
  bool m_finishing = false;
  std::vector<std::pair<std::string, std::uint64_t>> m_rowsByWorksheet;
  // Messages of the run's final displays, printed with the summary so that the ones the
  // summary says in full are not printed twice.
  std::vector<std::string> m_finalMessages;
};

}  // namespace cli
