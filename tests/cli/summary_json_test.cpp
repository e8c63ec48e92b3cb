// The JSON summary scripts read: names adjusted for the server, refused rows and texts that
// are not valid UTF-8 must come out as JSON that parses and says what happened.

#include "cli/summary_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(SummaryJson, AdjustedNamesRefusalsAndBadTextsComeOutAsValidJson) {
  convert::ConversionSummary summary;
  summary.databaseName = "sales";
  summary.tickedCount = 2;
  summary.converted = {"Data\xF0\x9F\x98\x80"};
  summary.tables.push_back(
      {"Data\xF0\x9F\x98\x80", "Data_", 2, 0.5, {{3, "Total \xF0\x9F\x98\x80", "Total _"}}});
  summary.skipped.push_back({"Broken", "invalid cell \xFF in sheet 'Broken'", false});
  summary.refused.push_back({"Data\xF0\x9F\x98\x80", 7, "Data too long for column 'a \"b\"'"});
  summary.rowsWritten = 2;
  summary.seconds = 0.5;

  const nlohmann::json object = nlohmann::json::parse(
      cli::summaryJson(summary, {true, "TLSv1.3", "TLS_AES_256_GCM_SHA384"}, 1));
  EXPECT_FALSE(object["succeeded"]);
  EXPECT_EQ(object["end"], "completed");
  EXPECT_EQ(object["connection"]["encrypted"], true);
  EXPECT_EQ(object["connection"]["tls"]["version"], "TLSv1.3");
  const nlohmann::json& sheet = object["worksheets"][0];
  EXPECT_EQ(sheet["table"], "Data_");
  EXPECT_EQ(sheet["table_adjusted"], true);
  EXPECT_EQ(sheet["adjusted_columns"][0]["column"], 3);
  EXPECT_EQ(sheet["adjusted_columns"][0]["name"], "Total _");
  EXPECT_EQ(object["refused"][0]["row"], 7);
  EXPECT_EQ(object["refused"][0]["reason"], "Data too long for column 'a \"b\"'");
  // The byte that is not UTF-8 is replaced, the rest of the reason kept.
  EXPECT_EQ(object["skipped"][0]["reason"], "invalid cell \xEF\xBF\xBD in sheet 'Broken'");
  EXPECT_EQ(object["rows_per_second"], 4.0);

  // A script run has no connection to describe.
  EXPECT_TRUE(nlohmann::json::parse(cli::summaryJson(summary, {}, 1))["connection"].is_null());
}

}  // namespace
