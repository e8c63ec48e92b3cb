#include "convert/row_writer.h"

#include <algorithm>

#include "convert/sql_text.h"
#include "mysql/sql_quote.h"

namespace convert {
namespace {

// Large enough that the time per statement is spent in the server's inserting rather than in
// round trips; small enough to keep the client's buffers and the server's undo per statement
// modest.
constexpr std::size_t kBatchBytes = 1u << 20;
// Room kept below the server's packet limit for the packet header.
constexpr std::size_t kPacketMargin = 1024;

}  // namespace

RowWriter::RowWriter(Destination& destination, std::string insertHead, std::string worksheet,
                     std::vector<RefusedRow>& refused)
    : m_destination(destination),
      m_head(std::move(insertHead)),
      m_worksheet(std::move(worksheet)),
      m_refused(refused) {
  const std::size_t packet = m_destination.maxStatementBytes();
  m_limit = packet > kPacketMargin ? packet - kPacketMargin : packet;
  m_batchLimit = std::min(m_limit, kBatchBytes);
}

RowWriter::~RowWriter() {
  if (m_awaiting) discard();
}

mysql::Status RowWriter::addRow(std::uint32_t row, std::span<const std::string> cells) {
  const std::size_t begin = m_values.size();
  appendValueList(m_values, cells);
  const std::size_t end = m_values.size();
  if (m_head.size() + (end - begin) + 1 > m_limit) {
    m_values.resize(begin);
    refuse(row, "the row needs a statement of " + std::to_string(m_head.size() + end - begin + 1) +
                    " bytes; the server accepts at most " +
                    std::to_string(m_destination.maxStatementBytes()) + " (max_allowed_packet)");
    return mysql::Status::ok();
  }
  // The pending statement's size: head, each row's list with its "(", ")" and ",".
  const std::size_t pendingBytes = m_head.size() + m_values.size() + 3 * m_pending.size() + 2;
  if (!m_pending.empty() && pendingBytes > m_batchLimit) {
    // This row would push the statement past the bound: send the others first.
    std::string rowValues = m_values.substr(begin);
    m_values.resize(begin);
    if (mysql::Status sent = sendPending(); !sent.isOk()) return sent;
    m_values = std::move(rowValues);
    m_pending.push_back({row, 0, m_values.size()});
    return mysql::Status::ok();
  }
  m_pending.push_back({row, begin, end});
  return mysql::Status::ok();
}

mysql::Status RowWriter::flush() {
  if (mysql::Status sent = sendPending(); !sent.isOk()) return sent;
  return awaitInFlight();
}

void RowWriter::discard() {
  m_pending.clear();
  m_values.clear();
  if (m_awaiting) {
    m_awaiting = false;
    m_destination.finishExecute();
  }
  m_inFlight.clear();
}

mysql::Status RowWriter::sendPending() {
  if (m_pending.empty()) return mysql::Status::ok();
  m_statement.assign(m_head);
  for (std::size_t i = 0; i < m_pending.size(); ++i) {
    if (i > 0) m_statement += "),(";
    m_statement.append(m_values, m_pending[i].begin, m_pending[i].end - m_pending[i].begin);
  }
  m_statement += ')';
  // One statement in flight at a time: the previous one must be answered first.
  if (mysql::Status previous = awaitInFlight(); !previous.isOk()) return previous;
  std::swap(m_values, m_inFlightValues);
  std::swap(m_pending, m_inFlight);
  m_values.clear();
  m_pending.clear();
  const mysql::Status started = m_destination.startExecute(m_statement);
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
    m_written += m_inFlight.size();
  } else if (connectionLost(outcome)) {
    return outcome;
  } else if (mysql::Status resent = sendOneByOne(); !resent.isOk()) {
    return resent;
  }
  m_inFlight.clear();
  return mysql::Status::ok();
}

mysql::Status RowWriter::sendOneByOne() {
  for (const PendingRow& pending : m_inFlight) {
    m_statement.assign(m_head);
    m_statement.append(m_inFlightValues, pending.begin, pending.end - pending.begin);
    m_statement += ')';
    mysql::Status sent = m_destination.execute(m_statement);
    if (sent.isOk()) {
      ++m_written;
    } else if (connectionLost(sent)) {
      return sent;
    } else {
      refuse(pending.row, sent.message());
    }
  }
  return mysql::Status::ok();
}

void RowWriter::refuse(std::uint32_t row, std::string reason) {
  m_refused.push_back({m_worksheet, row, std::move(reason)});
}

}  // namespace convert
