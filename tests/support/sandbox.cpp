#include "sandbox.h"

#include <cstdlib>

#include "mysql/sql_quote.h"

namespace sandbox {
namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

mysql::Endpoint endpoint() {
  mysql::Endpoint e;
  e.host = "localhost";
  e.port = static_cast<unsigned>(std::stoul(fromEnvironment("QUARRIX_TEST_PORT", "3306")));
  e.user = fromEnvironment("QUARRIX_TEST_USER", "quarrix");
  e.password = fromEnvironment("QUARRIX_TEST_PASSWORD", "quarrix-sandbox");
  return e;
}

::testing::AssertionResult connect(mysql::Session& session) {
  const mysql::Endpoint e = endpoint();
  const mysql::Status status = session.connect(e);
  if (status.isOk()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the sandbox server is not reachable on 127.0.0.1:" << e.port << " as " << e.user
         << " (" << status.toString() << "); start it with `./run db start`";
}

ScratchDatabase::ScratchDatabase(std::string name) : m_name(std::move(name)) {
  m_ready = connect(m_session);
  if (!m_ready) return;
  const std::string quoted = mysql::quoteIdentifier(m_name);
  for (const std::string& sql :
       {"DROP DATABASE IF EXISTS " + quoted, "CREATE DATABASE " + quoted + " CHARACTER SET utf8mb4",
        "USE " + quoted}) {
    const mysql::Status status = m_session.execute(sql);
    if (!status.isOk()) {
      m_ready = ::testing::AssertionFailure() << sql << ": " << status.toString();
      return;
    }
  }
}

ScratchDatabase::~ScratchDatabase() {
  if (m_session.isConnected()) {
    m_session.execute("DROP DATABASE IF EXISTS " + mysql::quoteIdentifier(m_name));
  }
}

}  // namespace sandbox
