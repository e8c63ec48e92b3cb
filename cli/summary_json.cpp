#include "cli/summary_json.h"

#include <nlohmann/json.hpp>

namespace cli {
namespace {

const char* endName(convert::RunEnd end) {
  switch (end) {
    case convert::RunEnd::Completed:
      return "completed";
    case convert::RunEnd::Abandoned:
      return "abandoned";
    case convert::RunEnd::Recovered:
      return "recovered";
    case convert::RunEnd::Ended:
      return "ended";
    case convert::RunEnd::Stopped:
      return "stopped";
  }
  return "ended";
}

}  // namespace

std::string summaryJson(const convert::ConversionSummary& summary, const ConnectionInfo& connection,
                        std::uint32_t headerRow) {
  using nlohmann::json;
  json worksheets = json::array();
  for (const convert::ConvertedWorksheet& sheet : summary.tables) {
    json adjusted = json::array();
    for (const auto& column : sheet.adjustedColumns) {
      adjusted.push_back(
          {{"column", column.column}, {"header", column.header}, {"name", column.name}});
    }
    worksheets.push_back({{"name", sheet.name},
                          {"table", sheet.table},
                          {"table_adjusted", sheet.table != sheet.name},
                          {"rows", sheet.rows},
                          {"seconds", sheet.seconds},
                          {"adjusted_columns", std::move(adjusted)}});
  }
  json skipped = json::array();
  for (const convert::SkippedWorksheet& sheet : summary.skipped) {
    skipped.push_back({{"name", sheet.name}, {"reason", sheet.reason}, {"empty", sheet.empty}});
  }
  json refused = json::array();
  for (const convert::RefusedRow& row : summary.refused) {
    refused.push_back({{"worksheet", row.worksheet}, {"row", row.row}, {"reason", row.reason}});
  }
  json tls = nullptr;
  if (!connection.tlsVersion.empty()) {
    tls = {{"version", connection.tlsVersion}, {"cipher", connection.tlsCipher}};
  }
  const json object = {
      {"database", summary.databaseName},
      {"location", summary.location},
      {"end", endName(summary.end)},
      {"succeeded", summary.fullySucceeded()},
      {"connection", connection.connected
                         ? json{{"encrypted", !connection.tlsVersion.empty()}, {"tls", tls}}
                         : json(nullptr)},
      {"worksheets_ticked", summary.tickedCount},
      {"worksheets", std::move(worksheets)},
      {"skipped", std::move(skipped)},
      {"refused", std::move(refused)},
      {"header_row", headerRow},
      {"rows_written", summary.rowsWritten},
      {"rows_left_out", summary.rowsLeftOut},
      {"seconds", summary.seconds},
      {"rows_per_second",
       summary.seconds > 0 ? static_cast<double>(summary.rowsWritten) / summary.seconds : 0.0},
  };
  // Invalid UTF-8 (a damaged workbook's text) is replaced rather than failing the summary.
  return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace cli
