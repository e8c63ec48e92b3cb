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

}  // namespace

RowWriter::RowWriter(Destination& destination, std::string insertHead, std::size_t columns,
                     std::string worksheet, std::vector<RefusedRow>& refused)
    : m_destination(destination),
      m_head(std::move(insertHead)),
      m_columns(columns),
      m_worksheet(std::move(worksheet)),
      m_refused(refused),
      m_bindRows(columns > 0 && destination.canBindRows()) {
  const std::size_t packet = m_destination.maxStatementBytes();
  m_limit = packet > kPacketMargin ? packet - kPacketMargin : packet;
  m_batchLimit = std::min(m_limit, kBatchBytes);
  m_boundStatement = m_head;
  for (std::size_t c = 0; c < m_columns; ++c) m_boundStatement += c == 0 ? "?" : ",?";
  m_boundStatement += ')';
}

RowWriter::~RowWriter() {
  if (m_awaiting) discard();
}

void RowWriter::rowStatementOf(const Batch& batch, std::size_t index) {
  m_rowStatement.assign(m_head);
  appendValueList(m_rowStatement,
                  std::span<const std::string>(batch.cells).subspan(index * m_columns, m_columns));
  m_rowStatement += ')';
}

mysql::Status RowWriter::addRow(std::uint32_t row, std::span<const std::string> cells) {
  // The size of the row's value list in a statement; the text itself is built only where a
  // statement is sent as text.
  const std::size_t rowBytes = valueListSize(cells);
  if (m_head.size() + rowBytes + 1 > m_limit) {
    refuse(row, "the row needs a statement of " + std::to_string(m_head.size() + rowBytes + 1) +
                    " bytes; the server accepts at most " +
                    std::to_string(m_destination.maxStatementBytes()) + " (max_allowed_packet)");
    return mysql::Status::ok();
  }
  if (!m_pending.rows.empty() && m_head.size() + m_pending.bytes + rowBytes + 3 > m_batchLimit) {
    // This row would take the batch past the bound: send the others first.
    if (mysql::Status sent = sendPending(); !sent.isOk()) return sent;
  }
  for (std::size_t c = 0; c < m_columns; ++c) {
    m_pending.cells.emplace_back(c < cells.size() ? trimmedText(cells[c]) : std::string_view());
  }
  m_pending.rows.push_back(row);
  m_pending.bytes += rowBytes + 3;
  return mysql::Status::ok();
}

mysql::Status RowWriter::flush() {
  if (mysql::Status sent = sendPending(); !sent.isOk()) return sent;
  return awaitInFlight();
}

void RowWriter::discard() {
  m_pending.clear();
  if (m_awaiting) {
    m_awaiting = false;
    m_destination.finishExecute();
  }
  m_inFlight.clear();
}

mysql::Status RowWriter::sendPending() {
  if (m_pending.rows.empty()) return mysql::Status::ok();
  if (!m_bindRows) {
    m_statement.assign(m_head);
    for (std::size_t i = 0; i < m_pending.rows.size(); ++i) {
      if (i > 0) m_statement += "),(";
      appendValueList(
          m_statement,
          std::span<const std::string>(m_pending.cells).subspan(i * m_columns, m_columns));
    }
    m_statement += ')';
  }
  // One batch in flight at a time: the previous one must be answered first.
  if (mysql::Status previous = awaitInFlight(); !previous.isOk()) return previous;
  std::swap(m_pending, m_inFlight);
  m_pending.clear();
  const mysql::Status started =
      m_bindRows ? m_destination.startInsertRows(m_boundStatement, m_columns, m_inFlight.cells)
                 : m_destination.startExecute(m_statement);
  if (!started.isOk()) return settle(started);
  m_awaiting = true;
  return mysql::Status::ok();
}

mysql::Status RowWriter::awaitInFlight() {
  if (!m_awaiting) return mysql::Status::ok();
  m_awaiting = false;
  return settle(m_destination.finishExecute());
}

mysql::Status RowWriter::settle(const mysql::Status& outcome) {
  if (outcome.isOk()) {
    m_written += m_inFlight.rows.size();
  } else if (connectionLost(outcome)) {
    return outcome;
  } else if (mysql::Status resent = sendOneByOne(); !resent.isOk()) {
    return resent;
  }
  m_inFlight.clear();
  return mysql::Status::ok();
}

mysql::Status RowWriter::sendOneByOne() {
  for (std::size_t i = 0; i < m_inFlight.rows.size(); ++i) {
    rowStatementOf(m_inFlight, i);
    mysql::Status sent = m_destination.execute(m_rowStatement);
    if (sent.isOk()) {
      ++m_written;
    } else if (connectionLost(sent)) {
      return sent;
    } else {
      refuse(m_inFlight.rows[i], sent.message());
    }
  }
  return mysql::Status::ok();
}

void RowWriter::refuse(std::uint32_t row, std::string reason) {
  m_refused.push_back({m_worksheet, row, std::move(reason)});
}

}  // namespace convert
