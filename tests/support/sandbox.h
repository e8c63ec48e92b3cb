#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "mysql/session.h"

// Access to the sandbox server that `./run db start` brings up on 127.0.0.1. The port,
// login and password come from QUARRIX_TEST_PORT, QUARRIX_TEST_USER and
// QUARRIX_TEST_PASSWORD, with the sandbox's defaults.
namespace sandbox {

mysql::Endpoint endpoint();

// Connects `session` to the sandbox; the failure explains how to start it.
::testing::AssertionResult connect(mysql::Session& session);

// A database made for one test with the utf8mb4 character set and dropped again when the
// object goes. Any earlier database of the same name is dropped first.
class ScratchDatabase {
 public:
  // Connects and creates the database `name`, then selects it; check ok() afterwards.
  explicit ScratchDatabase(std::string name);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  ::testing::AssertionResult ok() const { return m_ready; }
  mysql::Session& session() { return m_session; }
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
  mysql::Session m_session;
  ::testing::AssertionResult m_ready = ::testing::AssertionFailure();
};

}  // namespace sandbox
