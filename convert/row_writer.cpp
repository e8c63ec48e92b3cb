#include "convert/row_writer.h"

#include <algorithm>

#include "convert/sql_text.h"
#include "mysql/sql_quote.h"

namespace convert {
namespace {

// Large enough that the time per batch is spent in the server's inserting rather than in
// round trips; small enough that the last batch, which nothing overlaps, is short.
constexpr std::size_t kBatchBytes = 512u << 10;
// Room kept below the server's packet limit for the packet header.
constexpr std::size_t kPacketMargin = 1024;
// Batches handed to the sending thread and not yet answered: the one the server works on
// and the next one, so that the server never waits for the caller to finish a batch.
constexpr std::size_t kBatchesOut = 2;

}  // namespace

void RowWriter::Batch::clear() {
  texts.clear();
  ends.clear();
  rows.clear();
  bytes = 0;
  written = 0;
  refused.clear();
  failure = mysql::Status::ok();
}

RowWriter::RowWriter(Destination& destination, std::string insertHead, std::size_t columns,
                     std::string worksheet, std::vector<RefusedRow>& refused)
    : m_destination(destination),
      m_head(std::move(insertHead)),
      m_columns(columns),
      m_worksheet(std::move(worksheet)),
      m_refused(refused),
      m_bindRows(columns > 0 && destination.canBindRows()),
      m_pending(std::make_unique<Batch>()) {
  const std::size_t packet = m_packetBytes = m_destination.maxStatementBytes();
  m_limit = packet > kPacketMargin ? packet - kPacketMargin : packet;
  m_batchLimit = std::min(m_limit, kBatchBytes);
  m_boundStatement = m_head;
  for (std::size_t c = 0; c < m_columns; ++c) m_boundStatement += c == 0 ? "?" : ",?";
  m_boundStatement += ')';
}

RowWriter::~RowWriter() {
  discard();
  if (m_sender.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_quit = true;
    }
    m_handedOver.notify_one();
    m_sender.join();
  }
}

void RowWriter::commitEvery(std::uint64_t rows, std::size_t bytes) {
  m_commitRows = std::max<std::uint64_t>(rows, 1);
  m_commitBytes = std::max<std::size_t>(bytes, 1);
  m_batchLimit = std::min(m_batchLimit, std::max(m_commitBytes, m_head.size() + 64));
}

mysql::Status RowWriter::addRow(std::uint32_t row, std::span<const std::string> cells) {
  return add(row, cells);
}

mysql::Status RowWriter::addRow(std::uint32_t row, std::span<const std::string_view> cells) {
  return add(row, cells);
}

template <typename Text>
mysql::Status RowWriter::add(std::uint32_t row, std::span<const Text> cells) {
  if (!m_failure.isOk()) return m_failure;
  const std::size_t present = std::min(cells.size(), m_columns);
  // The size of the row's value list in a statement: commas, and each text quoted.
  std::size_t rowBytes = m_columns > 0 ? m_columns - 1 : 0;
  for (std::size_t c = 0; c < present; ++c) {
    rowBytes += mysql::quotedStringSize(trimmedText(cells[c]));
  }
  rowBytes += 2 * (m_columns - present);
  if (m_head.size() + rowBytes + 1 > m_limit) {
    refuse(*m_pending, row,
           "the row needs a statement of " + std::to_string(m_head.size() + rowBytes + 1) +
               " bytes; the server accepts at most " + std::to_string(m_packetBytes) +
               " (max_allowed_packet)");
    return mysql::Status::ok();
  }
  if (!m_pending->rows.empty() && (m_head.size() + m_pending->bytes + rowBytes + 3 > m_batchLimit ||
                                   (m_commitRows != 0 && m_pending->rows.size() >= m_commitRows))) {
    // This row would take the batch past the bound: send the others first.
    handOver();
    if (!m_failure.isOk()) return m_failure;
  }
  Batch& batch = *m_pending;
  for (std::size_t c = 0; c < m_columns; ++c) {
    if (c < present) batch.texts += trimmedText(cells[c]);
    batch.ends.push_back(batch.texts.size());
  }
  batch.rows.push_back(row);
  batch.bytes += rowBytes + 3;
  return mysql::Status::ok();
}

mysql::Status RowWriter::flush() {
  if (!m_pending->rows.empty() || !m_pending->refused.empty()) handOver();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_answeredOne.wait(lock, [this] { return m_queue.empty(); });
  settleAnswered(lock);
  return m_failure;
}

void RowWriter::discard() {
  m_pending->clear();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_dropQueued = true;
  m_answeredOne.wait(lock, [this] { return m_queue.empty(); });
  m_dropQueued = false;
  for (std::unique_ptr<Batch>& batch : m_answered) m_spare.push_back(std::move(batch));
  m_answered.clear();
}

void RowWriter::handOver() {
  if (!m_sender.joinable()) m_sender = std::thread([this] { sendBatches(); });
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_answeredOne.wait(lock, [this] { return m_queue.size() < kBatchesOut; });
    m_queue.push_back(std::move(m_pending));
    settleAnswered(lock);
  }
  m_handedOver.notify_one();
  if (m_spare.empty()) {
    m_pending = std::make_unique<Batch>();
  } else {
    m_pending = std::move(m_spare.back());
    m_spare.pop_back();
    m_pending->clear();
  }
}

void RowWriter::settleAnswered(std::unique_lock<std::mutex>& lock) {
  std::deque<std::unique_ptr<Batch>> answered;
  answered.swap(m_answered);
  lock.unlock();
  for (std::unique_ptr<Batch>& batch : answered) {
    m_written += batch->written;
    // Rows too large to send were refused as they came, the others as the server answered.
    std::stable_sort(batch->refused.begin(), batch->refused.end(),
                     [](const RefusedRow& a, const RefusedRow& b) { return a.row < b.row; });
    for (RefusedRow& refused : batch->refused) m_refused.push_back(std::move(refused));
    if (!batch->failure.isOk() && m_failure.isOk()) m_failure = batch->failure;
    m_spare.push_back(std::move(batch));
  }
  lock.lock();
}

void RowWriter::refuse(Batch& batch, std::uint32_t row, std::string reason) {
  batch.refused.push_back({m_worksheet, row, std::move(reason)});
}

void RowWriter::sendBatches() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_handedOver.wait(lock, [this] { return m_quit || !m_queue.empty(); });
    if (m_queue.empty()) return;
    Batch& batch = *m_queue.front();
    const bool drop = m_dropQueued;
    lock.unlock();
    if (!drop) send(batch);
    lock.lock();
    m_answered.push_back(std::move(m_queue.front()));
    m_queue.pop_front();
    m_answeredOne.notify_one();
  }
}

void RowWriter::send(Batch& batch) {
  if (m_ended) {
    // Nothing more reaches the server once the connection is gone or the transaction ended.
    batch.failure = m_endStatus;
    return;
  }
  if (batch.rows.empty()) return;
  if (!commitBefore(batch)) return;
  mysql::Status sent = mysql::Status::ok();
  if (m_bindRows) {
    m_cells.clear();
    for (std::size_t i = 0; i < batch.ends.size(); ++i) m_cells.push_back(batch.cell(i));
    sent = m_destination.insertRows(m_boundStatement, m_columns, m_cells);
  } else {
    m_statement.assign(m_head);
    for (std::size_t r = 0; r < batch.rows.size(); ++r) {
      if (r > 0) m_statement += "),(";
      appendValues(m_statement, batch, r);
    }
    m_statement += ')';
    sent = m_destination.execute(m_statement);
  }
  if (sent.isOk()) {
    batch.written = batch.rows.size();
  } else if (transactionCannotGoOn(sent)) {
    endWith(batch, std::move(sent));
  } else {
    sendOneByOne(batch);
  }
  m_uncommittedRows += batch.rows.size();
  m_uncommittedBytes += batch.bytes;
}

bool RowWriter::commitBefore(Batch& batch) {
  if (m_commitRows == 0 || m_uncommittedRows == 0 ||
      (m_uncommittedRows + batch.rows.size() <= m_commitRows &&
       m_uncommittedBytes + batch.bytes <= m_commitBytes)) {
    return true;
  }
  mysql::Status committed = m_destination.execute("commit");
  if (committed.isOk()) committed = m_destination.execute("start transaction");
  if (!committed.isOk()) {
    endWith(batch, std::move(committed));
    return false;
  }
  m_uncommittedRows = 0;
  m_uncommittedBytes = 0;
  m_committedAny = true;
  return true;
}

void RowWriter::endWith(Batch& batch, mysql::Status status) {
  m_ended = true;
  m_endStatus = status;
  batch.failure = std::move(status);
}

void RowWriter::sendOneByOne(Batch& batch) {
  for (std::size_t r = 0; r < batch.rows.size(); ++r) {
    m_statement.assign(m_head);
    appendValues(m_statement, batch, r);
    m_statement += ')';
    mysql::Status sent = m_destination.execute(m_statement);
    if (sent.isOk()) {
      ++batch.written;
    } else if (transactionCannotGoOn(sent)) {
      endWith(batch, std::move(sent));
      return;
    } else {
      refuse(batch, batch.rows[r], sent.message());
    }
  }
}

void RowWriter::appendValues(std::string& out, const Batch& batch, std::size_t row) const {
  for (std::size_t c = 0; c < m_columns; ++c) {
    if (c > 0) out += ',';
    mysql::appendQuotedString(out, batch.cell(row * m_columns + c));
  }
}

}  // namespace convert
