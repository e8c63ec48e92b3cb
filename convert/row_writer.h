#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/destination.h"

namespace convert {

// Sends the data rows of one table in multi-row INSERT statements of bounded size. When the
// server refuses a statement, its rows are sent again one at a time, so that exactly the
// refused rows are known; each is recorded with its spreadsheet row number and the server's
// reason. A row whose statement alone would exceed what the destination accepts is recorded
// as refused without being sent (the server would drop the connection).
//
// A statement travels to the server and runs there while the next one is being assembled;
// at most one is in flight at a time.
//
// The caller owns the transaction around the rows. One thread.
class RowWriter {
 public:
  // `insertHead` is the table's insert head ("INSERT INTO `T`(`a` ) values(");
  // `worksheet` names the rows in refusals, which are appended to `refused`.
  RowWriter(Destination& destination, std::string insertHead, std::string worksheet,
            std::vector<RefusedRow>& refused);
  // Waits for a statement still in flight (see discard).
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Adds one row of cell texts (trimmed when written). Sends a statement when the pending
  // rows reach the size bound. A failure means the connection is lost: the run must end.
  mysql::Status addRow(std::uint32_t row, std::span<const std::string> cells);
  // Sends the pending rows and waits until the server has answered for every row.
  mysql::Status flush();
  // Drops the pending rows and waits for a statement in flight, whatever its outcome, so
  // that the destination can take the next statement (a rollback).
  void discard();

  // Rows the server accepted so far.
  std::uint64_t rowsWritten() const { return m_written; }

 private:
  struct PendingRow {
    std::uint32_t row;
    std::size_t begin, end;  // the row's value list within m_values
  };
  // Starts the statement of the pending rows; they become the rows in flight.
  mysql::Status sendPending();
  // Waits for the statement in flight and settles its rows.
  mysql::Status awaitInFlight();
  // Counts the rows in flight as written, or finds the refused ones among them.
  mysql::Status settle(const mysql::Status& outcome);
  mysql::Status sendOneByOne();
  void refuse(std::uint32_t row, std::string reason);

  Destination& m_destination;
  std::string m_head;
  std::string m_worksheet;
  std::vector<RefusedRow>& m_refused;
  std::size_t m_limit;
  std::size_t m_batchLimit;
  // The pending statement: the head, then "(values),(values),..." ending without ")".
  std::string m_statement;
  std::string m_values;
  std::vector<PendingRow> m_pending;
  // The rows of the statement in flight, kept until its outcome is known.
  std::string m_inFlightValues;
  std::vector<PendingRow> m_inFlight;
  bool m_awaiting = false;
  std::uint64_t m_written = 0;
};

}  // namespace convert
