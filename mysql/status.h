#pragma once

#include <string>
#include <utility>

namespace mysql {

// The outcome of one call to the server: success, or failure with the server's error
// number and reason kept for the places that report it. A plain value; any thread.
class Status {
 public:
  static Status ok() { return Status(); }
  static Status failure(unsigned code, std::string message) {
    return Status(code == 0 ? kClientFailure : code, std::move(message));
  }

  bool isOk() const { return m_code == 0; }
  // The server's (or client library's) error number; 0 on success.
  unsigned code() const { return m_code; }
  // The server's reason in its own words; empty on success.
  const std::string& message() const { return m_message; }
  // "ERROR 1146: Table 'x.y' doesn't exist", or "OK".
  std::string toString() const;

 private:
  // A failure without a number from the server (our own checks) still must not read as ok.
  static constexpr unsigned kClientFailure = 1;

  Status() = default;
  Status(unsigned code, std::string message) : m_code(code), m_message(std::move(message)) {}

  unsigned m_code = 0;
  std::string m_message;
};

}  // namespace mysql
