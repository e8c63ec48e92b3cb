#include "mysql/session.h"

#include <gtest/gtest.h>

#include "mysql/sql_quote.h"
#include "sandbox.h"

namespace {

std::string queryOne(mysql::Session& session, std::string_view sql) {
  mysql::Rows rows;
  const mysql::Status status = session.query(sql, rows);
  EXPECT_TRUE(status.isOk()) << sql << ": " << status.toString();
  if (rows.size() != 1 || rows[0].size() != 1 || !rows[0][0]) return "<no single value>";
  return *rows[0][0];
}

TEST(Quoting, IdentifiersAreBacktickedWithInnerBackticksDoubled) {
  EXPECT_EQ(mysql::quoteIdentifier("Sheet1"), "`Sheet1`");
  EXPECT_EQ(mysql::quoteIdentifier("a`b"), "`a``b`");
  EXPECT_EQ(mysql::quoteIdentifier("``"), "``````");
  EXPECT_EQ(mysql::quoteIdentifier(""), "``");
}

TEST(Quoting, StringsDoubleOnlySingleQuotes) {
  std::string out;
  mysql::appendQuotedString(out, "O'Brien \\ \" ''");
  EXPECT_EQ(out, "'O''Brien \\ \" '''''");
}

// "localhost" would otherwise mean the Unix socket, which the sandbox does not offer at
// the client library's default path: reaching the server proves TCP to the given port.
TEST(Session, LocalhostReachesTheGivenPortOverTcp) {
  mysql::Session session;
  ASSERT_TRUE(sandbox::connect(session));
  EXPECT_EQ(queryOne(session, "SELECT @@port"), std::to_string(sandbox::endpoint().port));
}

// The conversion leaves the core a read-ahead thread would take to a server beside it.
TEST(Session, KnowsWhenTheServerRunsOnThisMachine) {
  mysql::Session session;
  EXPECT_FALSE(session.serverOnThisMachine()) << "not connected";
  ASSERT_TRUE(sandbox::connect(session));
  EXPECT_TRUE(session.serverOnThisMachine()) << "the sandbox listens on 127.0.0.1";
}

TEST(Session, SettingsAreUtf8mb4AndNoBackslashEscapesOnTopOfTheServerMode) {
  mysql::Session session;
  ASSERT_TRUE(sandbox::connect(session));
  EXPECT_EQ(queryOne(session, "SELECT @@character_set_client"), "utf8mb4");
  EXPECT_EQ(queryOne(session, "SELECT @@character_set_connection"), "utf8mb4");
  EXPECT_EQ(queryOne(session, "SELECT @@character_set_results"), "utf8mb4");
  const std::string mode = queryOne(session, "SELECT @@SESSION.sql_mode");
  EXPECT_NE(mode.find("NO_BACKSLASH_ESCAPES"), std::string::npos) << mode;
  EXPECT_NE(mode.find("STRICT_TRANS_TABLES"), std::string::npos) << mode;
  EXPECT_NE(mode.find("STRICT_ALL_TABLES"), std::string::npos) << mode;
  // A backslash in a literal is an ordinary character.
  EXPECT_EQ(queryOne(session, "SELECT 'a\\'"), "a\\");
}

TEST(Session, StatementsKeepEveryByteIncludingNul) {
  mysql::Session session;
  ASSERT_TRUE(sandbox::connect(session));
  const std::string value("a\0b'c\\", 6);
  std::string sql = "SELECT ";
  mysql::appendQuotedString(sql, value);
  sql += ", NULL";
  mysql::Rows rows;
  ASSERT_TRUE(session.query(sql, rows).isOk());
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0][0], value);
  EXPECT_FALSE(rows[0][1].has_value());
}

TEST(Session, FailuresCarryTheServersNumberAndReason) {
  mysql::Session session;
  EXPECT_FALSE(session.execute("SELECT 1").isOk()) << "an unconnected session must fail";

  mysql::Endpoint wrong = sandbox::endpoint();
  wrong.password += "-wrong";
  const mysql::Status denied = session.connect(wrong);
  EXPECT_EQ(denied.code(), 1045u) << denied.toString();
  EXPECT_NE(denied.message().find("Access denied"), std::string::npos);
  EXPECT_FALSE(session.isConnected());

  ASSERT_TRUE(sandbox::connect(session));
  const mysql::Status missing = session.execute("SELECT * FROM no_such_db.no_such_table");
  EXPECT_EQ(missing.code(), 1146u) << missing.toString();
  EXPECT_TRUE(session.execute("SELECT 1").isOk()) << "a failed statement must not end the session";
}

TEST(Session, ClosedPortIsAConnectionFailure) {
  mysql::Session session;
  mysql::Endpoint closed = sandbox::endpoint();
  closed.port = 1;  // privileged and unused: nothing listens there
  const mysql::Status status = session.connect(closed);
  EXPECT_FALSE(status.isOk());
  EXPECT_EQ(status.code(), 2002u) << status.toString();
  EXPECT_FALSE(session.isConnected());
}

}  // namespace
