#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "mysql/session.h"
#include "mysql/status.h"

// Where a conversion run sends its statements: a server session, or a script of statements
// (quarrix-cli convert --sql). One thread at a time.
namespace convert {

class Destination {
 public:
  virtual ~Destination() = default;

  // Sends one statement and discards any rows it yields.
  virtual mysql::Status execute(std::string_view sql) = 0;
  // Sends one statement and returns the rows it yields.
  virtual mysql::Status query(std::string_view sql, mysql::Rows& rows) = 0;
  // The largest statement the destination accepts, in bytes.
  virtual std::size_t maxStatementBytes() const = 0;

  // Starts a statement whose outcome finishExecute() gives later; the caller may prepare the
  // next statement in between, but sends nothing else until then. By default the statement
  // runs at once.
  virtual mysql::Status startExecute(std::string_view sql);
  virtual mysql::Status finishExecute();

  // True when a worksheet's rows should go out while the sheet is still being read: the
  // table is created from its first rows and widened when a later row needs it. A script
  // has no server to overlap with and keeps one definitive create statement per table.
  virtual bool overlapsReading() const { return true; }

  // True when startInsertRows may be used: rows bound to a prepared INSERT travel without
  // being quoted into a statement's text, and the server takes them without parsing them.
  virtual bool canBindRows() const { return false; }
  // Starts inserting the rows of `cells` (row-major, `columns` texts per row, sent as they
  // are) through `statement`, an INSERT with one "?" per column; as a statement, it succeeds
  // or fails as a whole. Its outcome comes from finishExecute(); `cells` must stay valid
  // until then.
  virtual mysql::Status startInsertRows(std::string_view statement, std::size_t columns,
                                        std::span<const std::string> cells);

 private:
  mysql::Status m_started = mysql::Status::ok();
};

// A destination on a connected session. The session must outlive it.
class SessionDestination : public Destination {
 public:
  explicit SessionDestination(mysql::Session& session);
  mysql::Status execute(std::string_view sql) override;
  mysql::Status query(std::string_view sql, mysql::Rows& rows) override;
  // The server's max_allowed_packet, read once on first use (1 MiB if it cannot be read).
  std::size_t maxStatementBytes() const override;
  // The statement travels to the server and runs there while the caller goes on.
  mysql::Status startExecute(std::string_view sql) override;
  mysql::Status finishExecute() override;
  // The rows are bound and executed on a thread of their own while the caller goes on.
  bool canBindRows() const override;
  mysql::Status startInsertRows(std::string_view statement, std::size_t columns,
                                std::span<const std::string> cells) override;

 private:
  mysql::Session& m_session;
  bool m_sent = false;
  std::future<mysql::Status> m_inserting;
  mutable std::size_t m_maxStatementBytes = 0;
};

// A destination that writes every statement to `out`, each followed by ";" and a line
// feed, and answers every query with no rows. Needs no server.
class ScriptDestination : public Destination {
 public:
  explicit ScriptDestination(std::ostream& out);
  mysql::Status execute(std::string_view sql) override;
  mysql::Status query(std::string_view sql, mysql::Rows& rows) override;
  std::size_t maxStatementBytes() const override;
  bool overlapsReading() const override { return false; }

 private:
  std::ostream& m_out;
};

// True when `status` says the connection to the server is gone (the client library's
// own errors: server gone, lost, not connected), as opposed to a statement refused.
bool connectionLost(const mysql::Status& status);

}  // namespace convert
