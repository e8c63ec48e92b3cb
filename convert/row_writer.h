#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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
// as refused without being sent (the server would drop the connection). Refusals are
// recorded in row order, and the rows reach the table in the order they were added.
//
// A thread of the writer's own sends the batches, so that the caller goes on adding rows
// while the server inserts: up to two batches are handed over unanswered, the one the
// server works on and the next, ready to go the moment the server answers. The caller waits
// only when it is two batches ahead. While batches are out, the destination belongs to that
// thread: the caller uses it again once flush() or discard() has returned.
//
// The caller owns the transaction around the rows, unless it asks for commits in bounded
// steps (commitEvery): then the sending thread commits, and begins the next transaction,
// whenever the next batch would take the rows since the last commit past the bound. The
// last transaction stays the caller's. addRow, flush and discard are called by one thread,
// the owner.
class RowWriter {
 public:
  // `insertHead` is the table's insert head ("INSERT INTO `T`(`a` ) values("), for
  // `columns` columns; `worksheet` names the rows in refusals, which are appended to
  // `refused`.
  RowWriter(Destination& destination, std::string insertHead, std::size_t columns,
            std::string worksheet, std::vector<RefusedRow>& refused);
  // Discards what is not yet sent and waits for the batch the server works on (see discard).
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Commits whenever the rows since the last commit would pass `rows` rows or `bytes` bytes
  // of values (each at least 1); batches hold no more than that. Before the first addRow.
  void commitEvery(std::uint64_t rows, std::size_t bytes);

  // Adds one row of cell texts (trimmed when written; one per column, missing ones empty).
  // Hands a batch to the sending thread when the pending rows reach the size bound. A
  // failure means nothing more of the table can be written (the connection is lost, or the
  // server ended the transaction; see transactionCannotGoOn): the worksheet must end, and
  // every later call fails the same way.
  mysql::Status addRow(std::uint32_t row, std::span<const std::string> cells);
  mysql::Status addRow(std::uint32_t row, std::span<const std::string_view> cells);
  // Sends the pending rows and waits until the server has answered for every row.
  mysql::Status flush();
  // Drops the pending rows and the batches not yet sent, and waits for the one the server
  // works on, whatever its outcome, so that the destination can take the next statement (a
  // rollback). Their refusals are not recorded.
  void discard();

  // Rows the server accepted so far (among the batches answered).
  std::uint64_t rowsWritten() const { return m_written; }
  // True once a bounded commit has committed rows (see commitEvery); read once the
  // batches are answered (after flush or discard).
  bool committedAny() const { return m_committedAny.load(); }

 private:
  // Rows with their cells' trimmed texts, and what became of them.
  struct Batch {
    // The texts back to back, row-major; cell i ends at ends[i].
    std::string texts;
    std::vector<std::size_t> ends;
    std::vector<std::uint32_t> rows;
    // The size of the rows' value lists in a statement.
    std::size_t bytes = 0;
    // Set by the sending thread, except refusals of rows too large to send.
    std::uint64_t written = 0;
    std::vector<RefusedRow> refused;
    mysql::Status failure = mysql::Status::ok();

    std::string_view cell(std::size_t i) const {
      const std::size_t begin = i == 0 ? 0 : ends[i - 1];
      return std::string_view(texts).substr(begin, ends[i] - begin);
    }
    void clear();
  };

  template <typename Text>
  mysql::Status add(std::uint32_t row, std::span<const Text> cells);
  // Gives the pending batch to the sending thread, waiting while two are out.
  void handOver();
  // Takes the outcomes of the answered batches into the totals.
  void settleAnswered(std::unique_lock<std::mutex>& lock);
  void refuse(Batch& batch, std::uint32_t row, std::string reason);

  // The sending thread.
  void sendBatches();
  void send(Batch& batch);
  void sendOneByOne(Batch& batch);
  // Ends the sending: no statement follows `status`, and every batch fails with it.
  void endWith(Batch& batch, mysql::Status status);
  // Commits and begins the next transaction when `batch` would take the rows since the last
  // commit past the bound; false when that failed.
  bool commitBefore(Batch& batch);
  void appendValues(std::string& out, const Batch& batch, std::size_t row) const;

  Destination& m_destination;
  std::string m_head;
  std::size_t m_columns;
  std::string m_worksheet;
  std::vector<RefusedRow>& m_refused;
  bool m_bindRows;
  // The insert head completed with one placeholder per column.
  std::string m_boundStatement;
  // The destination's statement limit, and what the writer keeps below it.
  std::size_t m_packetBytes;
  std::size_t m_limit;
  std::size_t m_batchLimit;
  // The bound of commitEvery, which batches also keep to (0: the caller commits).
  std::uint64_t m_commitRows = 0;
  std::size_t m_commitBytes = 0;

  // The owner's.
  std::unique_ptr<Batch> m_pending;
  std::vector<std::unique_ptr<Batch>> m_spare;
  std::uint64_t m_written = 0;
  mysql::Status m_failure = mysql::Status::ok();
  std::thread m_sender;

  // Shared, under m_mutex: the batches handed over (the first is the one being sent) and
  // those answered, not yet settled by the owner.
  std::mutex m_mutex;
  std::condition_variable m_handedOver;
  std::condition_variable m_answeredOne;
  std::deque<std::unique_ptr<Batch>> m_queue;
  std::deque<std::unique_ptr<Batch>> m_answered;
  bool m_dropQueued = false;
  bool m_quit = false;

  // The sending thread's: statement texts and the cells of a bound batch.
  std::string m_statement;
  std::vector<std::string_view> m_cells;
  // Rows and bytes sent since the last commit, under commitEvery.
  std::uint64_t m_uncommittedRows = 0;
  std::size_t m_uncommittedBytes = 0;
  std::atomic<bool> m_committedAny = false;
  bool m_ended = false;
  mysql::Status m_endStatus = mysql::Status::ok();
};

}  // namespace convert
