#include "mysql/session.h"

#include <mysql.h>

#include <mutex>

namespace mysql {
namespace {

constexpr unsigned kConnectTimeoutSeconds = 10;

// mysql_init initialises the client library on first use, which is not thread-safe;
// doing it once here lets sessions be made on any thread.
void initLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace

Session::Session() { initLibraryOnce(); }

Session::~Session() { close(); }

void Session::close() {
  if (m_handle != nullptr) {
    mysql_close(m_handle);
    m_handle = nullptr;
  }
}

Status Session::lastError() const {
  if (m_handle == nullptr) return Status::failure(0, "not connected");
  return Status::failure(mysql_errno(m_handle), mysql_error(m_handle));
}

Status Session::connect(const Endpoint& endpoint) {
  close();
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) return Status::failure(0, "out of memory");

  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  const unsigned timeout = kConnectTimeoutSeconds;
  const unsigned char noLocalInfile = 0;
  mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");

  if (mysql_real_connect(handle, endpoint.host.c_str(), endpoint.user.c_str(),
                         endpoint.password.c_str(), nullptr, endpoint.port, nullptr,
                         0) == nullptr) {
    Status failed = Status::failure(mysql_errno(handle), mysql_error(handle));
    mysql_close(handle);
    return failed;
  }
  m_handle = handle;

  // CONCAT_WS skips the NULL that an empty sql_mode becomes, so no empty element appears.
  Status settings = execute(
      "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
      "'NO_BACKSLASH_ESCAPES')");
  if (!settings.isOk()) close();
  return settings;
}

Status Session::execute(std::string_view sql) {
  if (m_handle == nullptr) return lastError();
  if (mysql_real_query(m_handle, sql.data(), sql.size()) != 0) return lastError();
  // A statement that yields rows must have them read before the next one is sent.
  if (MYSQL_RES* result = mysql_store_result(m_handle)) {
    mysql_free_result(result);
  } else if (mysql_field_count(m_handle) != 0) {
    return lastError();
  }
  return Status::ok();
}

Status Session::send(std::string_view sql) {
  if (m_handle == nullptr) return lastError();
  if (mysql_send_query(m_handle, sql.data(), sql.size()) != 0) return lastError();
  return Status::ok();
}

Status Session::receive() {
  if (m_handle == nullptr) return lastError();
  if (mysql_read_query_result(m_handle) != 0) return lastError();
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

unsigned long long Session::affectedRows() const {
  return m_handle == nullptr ? 0 : mysql_affected_rows(m_handle);
}

}  // namespace mysql
