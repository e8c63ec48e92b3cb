#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "mysql/session.h"
#include "mysql/status.h"

// Where a conversion run sends its statements: a server session, or a script of statements
// (quarrix-cli convert --sql). One thread at a time: a RowWriter lends it to its sending
// thread while rows are out.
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

  // True when a worksheet's rows should go out while the sheet is still being read: the
  // table is created from its first rows and widened when a later row needs it. A script
  // has no server to overlap with and keeps one definitive create statement per table.
  virtual bool overlapsReading() const { return true; }
  // True when the statements run on this machine, whose cores the reading then shares.
  virtual bool sharesThisMachine() const { return false; }

  // True when insertRows may be used: rows bound to a prepared INSERT travel without being
  // quoted into a statement's text, and the server takes them without parsing them.
  virtual bool canBindRows() const { return false; }
  // Inserts the rows of `cells` (row-major, `columns` texts per row, sent as they are)
  // through `statement`, an INSERT with one "?" per column; as a statement, it succeeds or
  // fails as a whole.
  virtual mysql::Status insertRows(std::string_view statement, std::size_t columns,
                                   std::span<const std::string_view> cells);
};

// A destination on a connected session. The session must outlive it.
class SessionDestination : public Destination {
 public:
  explicit SessionDestination(mysql::Session& session);
  bool sharesThisMachine() const override { return m_session.serverOnThisMachine(); }
  mysql::Status execute(std::string_view sql) override;
  mysql::Status query(std::string_view sql, mysql::Rows& rows) override;
  // The server's max_allowed_packet, read once on first use (1 MiB if it cannot be read).
  std::size_t maxStatementBytes() const override;
  bool canBindRows() const override;
  mysql::Status insertRows(std::string_view statement, std::size_t columns,
                           std::span<const std::string_view> cells) override;

 private:
  mysql::Session& m_session;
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

// True when the answer ends the worksheet's transaction whatever its rows hold, so that
// neither the rows still to come nor the same rows one by one can go in: the connection is
// gone (connectionLost), the transaction was rolled back (a deadlock, or a conflicting write elsewhere in a cluster),
// a lock was waited for too long, a write-set limit was passed or the commit failed, the
// table or the disk is full, the server is out of memory, an administrator ended the
// statement, or a cluster node is no longer part of its cluster's primary component.
bool transactionCannotGoOn(const mysql::Status& status);

}  // namespace convert
