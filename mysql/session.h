#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/status.h"

struct st_mysql;
struct st_mysql_stmt;
struct st_mysql_bind;

namespace mysql {

// How the connection is encrypted, as the mariadb client's --ssl options ask for it.
struct TlsSettings {
  // TLS or no connection; any of the settings below asks for it too.
  bool enabled = false;
  // PEM files: the certificate authorities the server's certificate is checked against, and
  // this client's own certificate and key. Empty: none.
  std::string ca;
  std::string cert;
  std::string key;
  // The server's certificate must name the host connected to, and be signed by `ca` (or a
  // system authority when `ca` is empty). Without it, the library checks the signature only
  // when `ca` is given; with neither, a connection is encrypted but the server is not
  // authenticated.
  bool verifyServerCert = false;

  bool requested() const {
    return enabled || verifyServerCert || !ca.empty() || !cert.empty() || !key.empty();
  }
};

// Where and as whom to connect.
struct Endpoint {
  std::string host = "localhost";
  unsigned port = 3306;
  std::string user;
  std::string password;
};

// The connection settings of the client option files, as the client library reads them:
// the [client] group (with the library's other client groups) and one group of the
// program's own. A setting the files do not give is empty.
struct ClientDefaults {
  std::optional<std::string> host;
  std::optional<unsigned> port;
  std::optional<std::string> user;
  std::optional<std::string> password;
  TlsSettings tls;
};

// Reads `file` alone, or the standard option files (and what they include) when `file` is
// empty. Nothing is connected to: the library reads the files at the start of a connection
// attempt, which is made to a place that does not exist and fails at once.
// A Session never reads the files itself: the library would apply every setting they hold
// after the ones Session makes (a character set, the socket protocol, LOCAL INFILE) and
// after TLS settings the caller gave; the caller takes what it needs from here instead.
ClientDefaults readClientDefaults(const std::string& file, const std::string& group);

// Rows of a result set; a NULL field is std::nullopt. Field bytes are kept whole
// (NUL bytes included).
using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

// One connection to a MySQL or MariaDB server with the settings every part of Quarrix
// relies on:
//  - TCP is forced, so that "localhost" reaches the given port rather than the Unix socket;
//  - the character set is utf8mb4;
//  - the session's sql_mode gains NO_BACKSLASH_ESCAPES, so that a value quoted by
//    mysql::appendQuotedString arrives unchanged;
//  - statements are sent with their length, so no byte of a value ends one early;
//  - STRICT_ALL_TABLES: a value that does not fit its column is refused, never truncated;
//  - a server that stops answering fails the statement after a time (300 s a wait).
//
// A Session owns its connection and closes it on destruction. It is not copyable. It may
// be created on one thread and used on another, but by one thread at a time.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects (closing any earlier connection first), encrypted as `tls` asks, and applies
  // the session settings. On failure the session is left unconnected and the status
  // carries the reason.
  Status connect(const Endpoint& endpoint, const TlsSettings& tls = {});
  bool isConnected() const { return m_handle != nullptr; }
  // True when the server runs on this machine: the connection's two ends have one address
  // (a loopback address, or one of this machine's own).
  bool serverOnThisMachine() const;
  // The TLS version of an encrypted connection ("TLSv1.3") and its cipher; empty when the
  // connection is not encrypted.
  std::string tlsVersion() const;
  std::string tlsCipher() const;

  // Sends one statement and discards any result it produces.
  Status execute(std::string_view sql);
  // Sends one statement and stores its result rows in `rows` (replacing its contents).
  Status query(std::string_view sql, Rows& rows);

  // True when the server takes many rows bound to one prepared statement in one execution
  // (MariaDB's array binding), as insertBoundRows needs.
  bool canBindRows() const;
  // Executes `statement` (an INSERT with one "?" per column) once for every row of `cells`:
  // row-major, `columns` texts per row, sent as they are (no quoting). The prepared
  // statement is kept for the next call with the same text, until any other statement is
  // sent. As a statement, it succeeds or
  // fails as a whole.
  Status insertBoundRows(std::string_view statement, std::size_t columns,
                         std::span<const std::string_view> cells);

  // Rows changed by the last successful execute().
  unsigned long long affectedRows() const;

  void close();

 private:
  Status lastError() const;
  void closeStatement();
  void forgetBoundStatement();

  st_mysql* m_handle = nullptr;
  // The prepared statement of insertBoundRows and its text.
  st_mysql_stmt* m_statement = nullptr;
  std::string m_statementText;
  // insertBoundRows' column-wise arrays of texts and lengths, and its bindings.
  std::vector<const char*> m_boundTexts;
  std::vector<unsigned long> m_boundLengths;
  std::vector<st_mysql_bind> m_binds;
};

}  // namespace mysql
