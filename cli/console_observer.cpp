/*
 * Reports a conversion run on the console: it answers or asks the overwrite question, prints run
 * messages on stderr, shows a progress line and prints the closing summary. Each print first
 * clears the shared progress line so the two never mix on one line. Once runFinishing is called,
 * messages are held in m_finalMessages instead of printed. runEnded then prints them, except those
 * the summary repeats, and writes the summary as text or JSON to the summary stream. Row counts
 * recorded by worksheetConverted are looked up by name when the summary lists the converted
 * worksheets.
 */
#include "cli/console_observer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace cli {
namespace {

// Trims blanks at both ends and lowercases, so " Yes\n" becomes "yes" and counts as consent; an
// empty or all-blank answer is a no.
bool isYes(std::string answer) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  answer.erase(answer.begin(), std::find_if_not(answer.begin(), answer.end(), blank));
  // The reverse iterator's base() points just past the last non-blank character; an all-blank
  // string was already emptied by the previous erase.
  answer.erase(std::find_if_not(answer.rbegin(), answer.rend(), blank).base(), answer.end());
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return answer == "y" || answer == "yes";
}

// The overwrite flag separates an Abandoned run the user turned down from one where replacing the
// database failed.
std::string headline(const convert::ConversionSummary& summary, bool overwriteDeclined) {
  const std::string& name = summary.databaseName;
  switch (summary.end) {
    case convert::RunEnd::Completed:
      return std::string(summary.fullySucceeded() ? convert::kSucceededSentence
                                                  : convert::kErrorsSentence);
    case convert::RunEnd::Abandoned:
      if (overwriteDeclined) {
        return "Database '" + name +
               "' exists and was left as it was; nothing was written (--overwrite replaces it).";
      }
      return "The existing database could not be replaced; nothing was written.";
    case convert::RunEnd::Recovered:
      return "Nothing was converted.";
    case convert::RunEnd::Ended:
      return "The conversion ended early; what was done is listed below.";
    case convert::RunEnd::Stopped:
      return "The conversion was stopped before it finished; what was done is listed below.";
  }
  // Reached only for an end value outside the listed cases, which gives an empty headline.
  return {};
}

}  // namespace

ConsoleObserver::ConsoleObserver(bool overwrite, bool mayAsk, std::FILE* summaryOut, bool script)
    : m_overwrite(overwrite), m_mayAsk(mayAsk), m_script(script), m_summaryOut(summaryOut) {}

bool ConsoleObserver::confirmOverwrite(const std::string& existingName) {
  // With --overwrite the answer is yes without asking, and the declined flag stays false.
  if (m_overwrite) return true;
  if (m_mayAsk) {
    // The progress line is cleared so the prompt starts on a clean line.
    m_progress.clear();
    const std::optional<std::string> answer =
        askOnTerminal("Database '" + existingName + "' exists. Replace it? [y/N] ", true);
    // No answer, or any answer other than y or yes, falls through to a refusal.
    if (answer && isYes(*answer)) return true;
  }
  // Also set when asking is not allowed, so the headline explains that the existing database was
  // kept.
  m_overwriteDeclined = true;
  return false;
}

void ConsoleObserver::showMessage(const std::string& text, convert::MessageKind) {
  // After runFinishing, messages wait for runEnded so that it can drop the ones the summary
  // repeats.
  if (m_finishing) {
    m_finalMessages.push_back(text);
  } else {
    printMessage(text);
  }
}

void ConsoleObserver::databaseReady() { m_databaseReady = true; }

void ConsoleObserver::rowsProgress(const std::string& worksheet, std::uint32_t row,
                                   std::uint32_t lastRow) {
  m_progress.show(worksheet, row, lastRow);
}

void ConsoleObserver::activityStopped() { m_progress.clear(); }

void ConsoleObserver::worksheetConverted(const std::string& worksheet, std::uint64_t rows) {
  m_progress.clear();
  m_rowsByWorksheet.emplace_back(worksheet, rows);
}

void ConsoleObserver::runFinishing() {
  m_progress.clear();
  m_finishing = true;
}

void ConsoleObserver::runEnded(const convert::ConversionSummary& summary) {
  m_progress.clear();
  // The summary below says these in full: the completion message would claim a success
  // the summary may contradict, and the refused rows are all listed there.
  const std::string refusedList =
      summary.refused.empty() ? std::string() : convert::refusedRowsMessage(summary.refused);
  for (const std::string& text : m_finalMessages) {
    // Only exact matches are dropped; the refused list is rebuilt from the summary so it can be
    // compared with the text the run sent.
    if (text == convert::kCompletedMessage || (!refusedList.empty() && text == refusedList)) {
      continue;
    }
    printMessage(text);
  }
  // Cleared so that a later runEnded does not print the same messages again.
  m_finalMessages.clear();
  printSummary(summary);
}

void ConsoleObserver::printMessage(const std::string& text) {
  m_progress.clear();
  // The summary stream is flushed before stderr is written, so that output to one terminal stays
  // in order.
  std::fflush(m_summaryOut);
  std::fprintf(stderr, "quarrix-cli: %s\n", text.c_str());
  std::fflush(stderr);
}

void ConsoleObserver::printSummary(const convert::ConversionSummary& summary) const {
  std::FILE* out = m_summaryOut;
  // In JSON mode the object is the whole summary; none of the text lines follow.
  if (m_json) {
    const std::string json = summaryJson(summary, m_connection, m_headerRow);
    std::fwrite(json.data(), 1, json.size(), out);
    std::fflush(out);
    return;
  }
  std::fprintf(out, "%s\n", headline(summary, m_overwriteDeclined).c_str());
  if (!summary.databaseName.empty()) {
    std::fprintf(out, "Database: %s\n", summary.databaseName.c_str());
  }
  // Without a server the engine knows no data folder and gives just the name.
  if (!summary.location.empty() && summary.location != summary.databaseName)
    std::fprintf(out, "Location: %s\n", summary.location.c_str());
  if (m_connection.connected) {
    if (m_connection.tlsVersion.empty()) {
      std::fprintf(out, "Connection: not encrypted\n");
    } else {
      std::fprintf(out, "Connection: encrypted with %s (%s)\n", m_connection.tlsVersion.c_str(),
                   m_connection.tlsCipher.c_str());
    }
  }
  // Nothing was attempted: the lists would all be empty.
  if (summary.end == convert::RunEnd::Abandoned || summary.end == convert::RunEnd::Recovered) {
    std::fflush(out);
    return;
  }

  std::fprintf(out, "Converted worksheets: %zu of %zu\n", summary.converted.size(),
               summary.tickedCount);
  for (const std::string& name : summary.converted) {
    // Linear search by name; the first matching entry wins, and a worksheet with no recorded count
    // is listed without one.
    const auto found = std::find_if(m_rowsByWorksheet.begin(), m_rowsByWorksheet.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (found == m_rowsByWorksheet.end()) {
      std::fprintf(out, "  %s\n", name.c_str());
    } else {
      std::fprintf(out, "  %s: %llu rows\n", name.c_str(),
                   static_cast<unsigned long long>(found->second));
    }
  }
  std::fprintf(out, "Skipped worksheets: %zu\n", summary.skipped.size());
  for (const convert::SkippedWorksheet& skipped : summary.skipped) {
    std::fprintf(out, "  %s: %s\n", skipped.name.c_str(), skipped.reason.c_str());
  }
  std::fprintf(out, "Refused rows: %zu\n", summary.refused.size());
  for (const convert::RefusedRow& row : summary.refused) {
    std::fprintf(out, "  Worksheet '%s', row %u: %s\n", row.worksheet.c_str(),
                 static_cast<unsigned>(row.row), row.reason.c_str());
  }
  // In script mode the rows were written into statements, not sent to a server.
  std::fprintf(out, m_script ? "Rows in the statements: %llu\n" : "Rows written: %llu\n",
               static_cast<unsigned long long>(summary.rowsWritten));
  if (summary.rowsLeftOut > 0) {
    std::fprintf(out, "Rows above the header row, left out: %llu\n",
                 static_cast<unsigned long long>(summary.rowsLeftOut));
  }
  // Negative times are clamped to zero; the rate is printed only for a positive time, so 1000 rows
  // in 2.5 s prints 400 rows per second.
  const double seconds = std::max(summary.seconds, 0.0);
  if (seconds > 0) {
    std::fprintf(out, "Time: %.2f s, %.0f rows per second\n", seconds,
                 std::floor(static_cast<double>(summary.rowsWritten) / seconds));
  } else {
    std::fprintf(out, "Time: %.2f s\n", seconds);
  }
  std::fflush(out);
}

}  // namespace cli
