#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/destination.h"

namespace convert {

// Sends the data rows of one table in batches of bounded size: as multi-row INSERT
// statements (the insert head followed by one value list per row), or, where the
// destination can bind rows, as the same INSERT prepared once and executed with a batch of
// rows bound to it, which spares the server parsing every value. When the server refuses a
// batch, its rows are sent again one at a time as row statements, so that exactly the
// refused rows are known; each is recorded with its spreadsheet row number and the server's
// reason. A row whose statement alone would exceed what the destination accepts is recorded
// as refused without being sent (the server would drop the connection).
//
// A batch travels to the server and is inserted there while the next one is being
// assembled; at most one is in flight at a time.
//
// The caller owns the transaction around the rows. One thread.
class RowWriter {
 public:
  // `insertHead` is the table's insert head ("INSERT INTO `T`(`a` ) values("), for
  // `columns` columns; `worksheet` names the rows in refusals, which are appended to
  // `refused`.
  RowWriter(Destination& destination, std::string insertHead, std::size_t columns,
            std::string worksheet, std::vector<RefusedRow>& refused);
  // Waits for a batch still in flight (see discard).
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Adds one row of cell texts (trimmed when written; one per column). Sends a batch when
  // the pending rows reach the size bound. A failure means the connection is lost: the run
  // must end.
  mysql::Status addRow(std::uint32_t row, std::span<const std::string> cells);
  // Sends the pending rows and waits until the server has answered for every row.
  mysql::Status flush();
  // Drops the pending rows and waits for a batch in flight, whatever its outcome, so that
  // the destination can take the next statement (a rollback).
  void discard();

  // Rows the server accepted so far.
  std::uint64_t rowsWritten() const { return m_written; }

 private:
  // Rows with their cells' trimmed texts, row-major.
  struct Batch {
    std::vector<std::string> cells;
    std::vector<std::uint32_t> rows;
    std::size_t bytes = 0;
    void clear() {
      cells.clear();
      rows.clear();
      bytes = 0;
    }
  };
  // Starts the batch of the pending rows; they become the rows in flight.
  mysql::Status sendPending();
  // Waits for the batch in flight and settles its rows.
  mysql::Status awaitInFlight();
  // Counts the rows in flight as written, or finds the refused ones among them.
  mysql::Status settle(const mysql::Status& outcome);
  mysql::Status sendOneByOne();
  // The row statement of row `index` of `batch`, into m_rowStatement.
  void rowStatementOf(const Batch& batch, std::size_t index);
  void refuse(std::uint32_t row, std::string reason);

  Destination& m_destination;
  std::string m_head;
  std::size_t m_columns;
  std::string m_worksheet;
  std::vector<RefusedRow>& m_refused;
  bool m_bindRows;
  // The insert head completed with one placeholder per column.
  std::string m_boundStatement;
  std::size_t m_limit;
  std::size_t m_batchLimit;
  // The statement of the pending batch, and the statement of one row sent on its own.
  std::string m_statement;
  std::string m_rowStatement;
  Batch m_pending;
  Batch m_inFlight;
  bool m_awaiting = false;
  std::uint64_t m_written = 0;
};

}  // namespace convert
