#include "convert/destination.h"

#include <charconv>

namespace convert {
namespace {

// What we assume when the server does not say: the client library's own default.
constexpr std::size_t kFallbackStatementBytes = 1 << 20;

// The client library's error numbers for a connection that is gone (errmsg.h): server gone
// away, lost during a query, not connected, broken pipe style failures), and the server's
// own for a connection it killed.
bool isConnectionError(unsigned code) {
  return code == 2006 || code == 2013 || code == 2055 || code == 2002 || code == 2003 ||
         code == 2011 || code == 2026 || code == 2027 || code == 1927;
}

// The server's error numbers for a statement that failed for the transaction's or the
// server's sake rather than for a value it was given.
bool isTransactionError(unsigned code) {
  switch (code) {
    case 1021:  // disk full
    case 1037:  // out of memory
    case 1041:  // out of memory
    case 1047:  // WSREP has not yet prepared node for application use
    case 1114:  // the table is full
    case 1180:  // error during commit, or a write-set limit passed (wsrep_max_ws_rows)
    case 1205:  // lock wait timeout exceeded
    case 1213:  // deadlock, or a cluster's certification conflict: rolled back
    case 1317:  // query execution was interrupted
      return true;
    default:
      return false;
  }
}

}  // namespace

mysql::Status Destination::insertRows(std::string_view, std::size_t,
                                      std::span<const std::string_view>) {
  return mysql::Status::failure(0, "rows cannot be bound on this destination");
}

SessionDestination::SessionDestination(mysql::Session& session) : m_session(session) {}

mysql::Status SessionDestination::execute(std::string_view sql) { return m_session.execute(sql); }

mysql::Status SessionDestination::query(std::string_view sql, mysql::Rows& rows) {
  return m_session.query(sql, rows);
}

bool SessionDestination::canBindRows() const { return m_session.canBindRows(); }

mysql::Status SessionDestination::insertRows(std::string_view statement, std::size_t columns,
                                             std::span<const std::string_view> cells) {
  return m_session.insertBoundRows(statement, columns, cells);
}

std::size_t SessionDestination::maxStatementBytes() const {
  if (m_maxStatementBytes != 0) return m_maxStatementBytes;
  mysql::Rows rows;
  std::size_t bytes = kFallbackStatementBytes;
  if (m_session.query("select @@max_allowed_packet", rows).isOk() && !rows.empty() &&
      !rows[0].empty() && rows[0][0]) {
    const std::string& text = *rows[0][0];
    std::size_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc() &&
        value > 0) {
      bytes = value;
    }
  }
  m_maxStatementBytes = bytes;
  return bytes;
}

ScriptDestination::ScriptDestination(std::ostream& out) : m_out(out) {}

mysql::Status ScriptDestination::execute(std::string_view sql) {
  m_out << sql << ";\n";
  return m_out ? mysql::Status::ok() : mysql::Status::failure(0, "the output cannot be written");
}

mysql::Status ScriptDestination::query(std::string_view, mysql::Rows& rows) {
  rows.clear();
  return mysql::Status::ok();
}

std::size_t ScriptDestination::maxStatementBytes() const {
  // The mariadb client and the server both accept this much by default.
  return 16u << 20;
}

bool connectionLost(const mysql::Status& status) {
  return !status.isOk() && isConnectionError(status.code());
}

bool transactionCannotGoOn(const mysql::Status& status) {
  return !status.isOk() && (isConnectionError(status.code()) || isTransactionError(status.code()));
}

}  // namespace convert
