#include "mysql/session.h"

#include <mysql.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace mysql {
namespace {

constexpr unsigned kConnectTimeoutSeconds = 10;
// A server that stops answering (hung, or gone without closing the connection) ends the
// statement waiting for it with a failure instead of holding the program forever. Long
// enough for any one statement the program sends (a batch of rows, a commit, a drop).
constexpr unsigned kReadWriteTimeoutSeconds = 300;

// mysql_init initialises the client library on first use, which is not thread-safe;
// doing it once here lets sessions be made on any thread.
void initLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace

Session::Session() { initLibraryOnce(); }

Session::~Session() { close(); }

void Session::closeStatement() {
  if (m_statement != nullptr) {
    mysql_stmt_close(m_statement);
    m_statement = nullptr;
  }
  m_statementText.clear();
}

void Session::close() {
  closeStatement();
  if (m_handle != nullptr) {
    mysql_close(m_handle);
    m_handle = nullptr;
  }
}

Status Session::lastError() const {
  if (m_handle == nullptr) return Status::failure(0, "not connected");
  return Status::failure(mysql_errno(m_handle), mysql_error(m_handle));
}

Status Session::connect(const Endpoint& endpoint, const TlsSettings& tls) {
  close();
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) return Status::failure(0, "out of memory");

  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  const unsigned timeout = kConnectTimeoutSeconds;
  const unsigned char noLocalInfile = 0;
  mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  const unsigned readWriteTimeout = kReadWriteTimeoutSeconds;
  mysql_optionsv(handle, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeout);
  mysql_optionsv(handle, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeout);
  mysql_optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (tls.requested()) {
    // Enforced: a server without TLS is refused rather than talked to in the clear.
    const my_bool on = 1;
    mysql_optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &on);
    if (!tls.ca.empty()) mysql_optionsv(handle, MYSQL_OPT_SSL_CA, tls.ca.c_str());
    if (!tls.cert.empty()) mysql_optionsv(handle, MYSQL_OPT_SSL_CERT, tls.cert.c_str());
    if (!tls.key.empty()) mysql_optionsv(handle, MYSQL_OPT_SSL_KEY, tls.key.c_str());
    const my_bool verify = tls.verifyServerCert ? 1 : 0;
    mysql_optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  }

  if (mysql_real_connect(handle, endpoint.host.c_str(), endpoint.user.c_str(),
                         endpoint.password.c_str(), nullptr, endpoint.port, nullptr,
                         0) == nullptr) {
    Status failed = Status::failure(mysql_errno(handle), mysql_error(handle));
    mysql_close(handle);
    return failed;
  }
  m_handle = handle;

  // CONCAT_WS skips the NULL that an empty sql_mode becomes, so no empty element appears.
  // Strict mode makes a value that does not fit its column a refusal, which is reported,
  // rather than a truncation, which would lose data silently.
  Status settings = execute(
      "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
      "'NO_BACKSLASH_ESCAPES', 'STRICT_ALL_TABLES')");
  if (!settings.isOk()) close();
  return settings;
}

Status Session::execute(std::string_view sql) {
  if (m_handle == nullptr) return lastError();
  forgetBoundStatement();
  if (mysql_real_query(m_handle, sql.data(), sql.size()) != 0) return lastError();
  // A statement that yields rows must have them read before the next one is sent.
  if (MYSQL_RES* result = mysql_store_result(m_handle)) {
    mysql_free_result(result);
  } else if (mysql_field_count(m_handle) != 0) {
    return lastError();
  }
  return Status::ok();
}

Status Session::query(std::string_view sql, Rows& rows) {
  rows.clear();
  if (m_handle == nullptr) return lastError();
  forgetBoundStatement();
  if (mysql_real_query(m_handle, sql.data(), sql.size()) != 0) return lastError();
  MYSQL_RES* result = mysql_store_result(m_handle);
  if (result == nullptr) {
    return mysql_field_count(m_handle) == 0 ? Status::ok() : lastError();
  }
  const unsigned fieldCount = mysql_num_fields(result);
  rows.reserve(mysql_num_rows(result));
  while (MYSQL_ROW fields = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    Row& row = rows.emplace_back();
    row.reserve(fieldCount);
    for (unsigned i = 0; i < fieldCount; ++i) {
      if (fields[i] == nullptr) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(std::string(fields[i], lengths[i]));
      }
    }
  }
  mysql_free_result(result);
  return Status::ok();
}

bool Session::canBindRows() const {
  if (m_handle == nullptr) return false;
  unsigned long capabilities = 0;
  unsigned long extended = 0;
  mariadb_get_infov(m_handle, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities);
  mariadb_get_infov(m_handle, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended);
  // A MySQL server announces itself with CLIENT_MYSQL; only MariaDB knows array binding.
  return (capabilities & CLIENT_MYSQL) == 0 &&
         (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

std::string Session::tlsCipher() const {
  if (m_handle == nullptr) return {};
  const char* cipher = mysql_get_ssl_cipher(m_handle);
  return cipher == nullptr ? std::string() : std::string(cipher);
}

std::string Session::tlsVersion() const {
  if (m_handle == nullptr || mysql_get_ssl_cipher(m_handle) == nullptr) return {};
  const char* version = nullptr;
  if (mariadb_get_infov(m_handle, MARIADB_CONNECTION_TLS_VERSION, &version) != 0 ||
      version == nullptr) {
    return "TLS";
  }
  return version;
}

namespace {

std::optional<std::string> text(const char* value) {
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

ClientDefaults readClientDefaults(const std::string& file, const std::string& group) {
  initLibraryOnce();
  ClientDefaults defaults;
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) return defaults;
  if (!file.empty()) mysql_optionsv(handle, MYSQL_READ_DEFAULT_FILE, file.c_str());
  mysql_optionsv(handle, MYSQL_READ_DEFAULT_GROUP, group.c_str());
  // The attempt that makes the library read the files: a socket path that cannot exist
  // (a file under /dev/null), or, should the files ask for TCP, port 1 of this machine.
  // Host, port and socket given here win over the files', so nothing else is reached.
  const unsigned protocol = MYSQL_PROTOCOL_SOCKET;
  const unsigned timeout = 1;
  mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  // CLIENT_REMEMBER_OPTIONS keeps what was read after the attempt fails.
  if (mysql_real_connect(handle, "localhost", "", "", nullptr, 1, "/dev/null/none",
                         CLIENT_REMEMBER_OPTIONS) != nullptr) {
    mysql_close(handle);
    return defaults;
  }
  // The library offers no getter for these: they are read from its option fields.
  const st_mysql_options& read = handle->options;
  defaults.host = text(read.host);
  defaults.user = text(read.user);
  defaults.password = text(read.password);
  if (read.port != 0) defaults.port = read.port;
  TlsSettings& tls = defaults.tls;
  tls.ca = text(read.ssl_ca).value_or("");
  tls.cert = text(read.ssl_cert).value_or("");
  tls.key = text(read.ssl_key).value_or("");
  my_bool flag = 0;
  if (mysql_get_optionv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &flag) == 0) {
    tls.verifyServerCert = flag != 0;
  }
  flag = 0;
  if (mysql_get_optionv(handle, MYSQL_OPT_SSL_ENFORCE, &flag) == 0) tls.enabled = flag != 0;
  if (read.use_ssl) tls.enabled = true;
  mysql_close(handle);
  return defaults;
}

bool Session::serverOnThisMachine() const {
  if (m_handle == nullptr) return false;
  const my_socket fd = mysql_get_socket(m_handle);
  sockaddr_storage local{}, peer{};
  socklen_t localSize = sizeof local, peerSize = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
      local.ss_family != peer.ss_family) {
    return false;
  }
  if (local.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in&>(local).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr;
  }
  if (local.ss_family == AF_INET6) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(local).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr,
                       sizeof(in6_addr)) == 0;
  }
  return local.ss_family == AF_UNIX;
}

void Session::forgetBoundStatement() {
  // The server resolved the prepared INSERT's table in the database selected then: after any
  // other statement (a database selected or dropped, a table made again under the same
  // name) the same text may name another table.
  closeStatement();
}

Status Session::insertBoundRows(std::string_view statement, std::size_t columns,
                                std::span<const std::string_view> cells) {
  if (m_handle == nullptr) return lastError();
  if (columns == 0 || cells.empty() || cells.size() % columns != 0) {
    return Status::failure(0, "no rows to insert");
  }
  if (m_statement == nullptr || m_statementText != statement) {
    closeStatement();
    m_statement = mysql_stmt_init(m_handle);
    if (m_statement == nullptr) return lastError();
    if (mysql_stmt_prepare(m_statement, statement.data(), statement.size()) != 0) {
      Status failed = Status::failure(mysql_stmt_errno(m_statement), mysql_stmt_error(m_statement));
      closeStatement();
      return failed;
    }
    m_statementText = statement;
  }
  const std::size_t rows = cells.size() / columns;
  // Column-wise arrays: for each column, every row's text and length. They are kept for
  // the next batch, so that a run of batches allocates them once.
  m_boundTexts.resize(cells.size());
  m_boundLengths.resize(cells.size());
  m_binds.resize(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    const char** texts = &m_boundTexts[c * rows];
    unsigned long* lengths = &m_boundLengths[c * rows];
    for (std::size_t r = 0; r < rows; ++r) {
      const std::string_view cell = cells[r * columns + c];
      texts[r] = cell.data();
      lengths[r] = static_cast<unsigned long>(cell.size());
    }
    std::memset(&m_binds[c], 0, sizeof(MYSQL_BIND));
    m_binds[c].buffer_type = MYSQL_TYPE_STRING;
    m_binds[c].buffer = texts;
    m_binds[c].length = lengths;
  }
  unsigned int arraySize = static_cast<unsigned int>(rows);
  if (mysql_stmt_attr_set(m_statement, STMT_ATTR_ARRAY_SIZE, &arraySize) != 0 ||
      mysql_stmt_bind_param(m_statement, m_binds.data()) != 0 ||
      mysql_stmt_execute(m_statement) != 0) {
    Status failed = Status::failure(mysql_stmt_errno(m_statement), mysql_stmt_error(m_statement));
    // A statement whose connection is gone cannot be used again.
    closeStatement();
    return failed;
  }
  return Status::ok();
}

unsigned long long Session::affectedRows() const {
  return m_handle == nullptr ? 0 : mysql_affected_rows(m_handle);
}

}  // namespace mysql
