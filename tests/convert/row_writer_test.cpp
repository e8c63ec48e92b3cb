// RowWriter against a scripted destination: batching, refusals found one by one and kept in
// row order, a lost connection, and discarding while the sending thread has batches out.

#include "convert/row_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Takes statements and bound rows as a server would, refusing every row with a cell that
// holds "REFUSE". Rows land in `table` in the order the server would store them. It can
// lose the connection at a given insert, and hold the first insert until released. It
// checks that no two calls ever overlap, as a session requires.
class ScriptedDestination : public convert::Destination {
 public:
  bool bindRows = true;
  std::size_t limit = 16u << 20;
  // The insert (counted from 1) at which the connection goes; 0 for never.
  int loseAt = 0;
  bool holdFirst = false;

  // What reached the server: "bound N", "insert N" for a text INSERT of N rows.
  Texts inserts;
  Texts table;
  Texts others;
  bool overlapped = false;

  mysql::Status execute(std::string_view sql) override {
    const Use use(*this);
    if (sql.rfind("INSERT", 0) != 0) {
      others.emplace_back(sql);
      return mysql::Status::ok();
    }
    const Texts rows = rowsOf(sql);
    inserts.push_back("insert " + std::to_string(rows.size()));
    if (mysql::Status lost = nextInsert(); !lost.isOk()) return lost;
    return store(rows);
  }
  mysql::Status query(std::string_view, mysql::Rows& rows) override {
    rows.clear();
    return mysql::Status::ok();
  }
  std::size_t maxStatementBytes() const override { return limit; }
  bool canBindRows() const override { return bindRows; }
  mysql::Status insertRows(std::string_view, std::size_t columns,
                           std::span<const std::string_view> cells) override {
    const Use use(*this);
    inserts.push_back("bound " + std::to_string(cells.size() / columns));
    if (mysql::Status lost = nextInsert(); !lost.isOk()) return lost;
    Texts rows;
    for (std::size_t i = 0; i < cells.size(); i += columns) {
      std::string row;
      for (std::size_t c = 0; c < columns; ++c) row += (c ? "|" : "") + std::string(cells[i + c]);
      rows.push_back(row);
    }
    return store(rows);
  }

  void release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }
  // Waits until the held insert has arrived.
  void awaitHeld() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_holding; });
  }

 private:
  struct Use {
    explicit Use(ScriptedDestination& d) : d(d) {
      if (d.m_inUse.exchange(true)) d.overlapped = true;
    }
    ~Use() { d.m_inUse = false; }
    ScriptedDestination& d;
  };

  mysql::Status nextInsert() {
    ++m_insertCount;
    if (m_lost || m_insertCount == loseAt) {
      m_lost = true;
      return mysql::Status::failure(2013, "Lost connection to server during query");
    }
    if (holdFirst && m_insertCount == 1) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_holding = true;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_released; });
    }
    return mysql::Status::ok();
  }
  mysql::Status store(const Texts& rows) {
    for (const std::string& row : rows) {
      if (row.find("REFUSE") != std::string::npos) {
        return mysql::Status::failure(1366, "Incorrect string value");
      }
    }
    table.insert(table.end(), rows.begin(), rows.end());
    return mysql::Status::ok();
  }
  // The rows of a text INSERT whose values hold no quotes: "a|b" for ('a','b').
  static Texts rowsOf(std::string_view sql) {
    Texts rows;
    std::size_t at = sql.find("values(");
    at = at == std::string_view::npos ? sql.size() : at + 7;
    std::string row;
    bool inText = false;
    for (; at < sql.size(); ++at) {
      const char c = sql[at];
      if (c == '\'') {
        inText = !inText;
      } else if (inText) {
        row += c;
      } else if (c == ',') {
        if (sql[at - 1] == '\'') row += '|';
      } else if (c == ')') {
        rows.push_back(row);
        row.clear();
      }
    }
    return rows;
  }

  std::atomic<bool> m_inUse{false};
  int m_insertCount = 0;
  bool m_lost = false;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_holding = false;
  bool m_released = false;
};

const std::string kHead = "INSERT INTO `T`(`a` ,`b` ) values(";

Texts cellsOf(const std::string& first, const std::string& second) { return {first, second}; }

TEST(RowWriter, RefusedRowsAreFoundOneByOneInRowOrderAcrossBatches) {
  for (const bool bindRows : {true, false}) {
    SCOPED_TRACE(bindRows ? "bound rows" : "multi-row INSERT statements");
    ScriptedDestination destination;
    destination.bindRows = bindRows;
    // About two dozen rows a batch, and no row much beyond 250 bytes.
    destination.limit = 1024 + 300;
    std::vector<convert::RefusedRow> refused{{"Earlier", 9, "kept"}};
    Texts expected;
    {
      convert::RowWriter writer(destination, kHead, 2, "S", refused);
      for (std::uint32_t row = 2; row <= 61; ++row) {
        std::string first = "r" + std::to_string(row);
        const bool refusedByServer = row == 5 || row == 33 || row == 34 || row == 60;
        if (refusedByServer) first = "REFUSE" + first;
        if (row == 20) first = std::string(400, 'x');
        // Stored trimmed, in sheet order.
        if (!refusedByServer && row != 20) expected.push_back(first + "|");
        ASSERT_TRUE(writer.addRow(row, cellsOf(" " + first + " ", "  ")).isOk());
      }
      ASSERT_TRUE(writer.flush().isOk());
      EXPECT_EQ(writer.rowsWritten(), 55u);
    }
    EXPECT_EQ(destination.table, expected);
    ASSERT_EQ(refused.size(), 6u);
    const std::uint32_t rows[] = {9, 5, 20, 33, 34, 60};
    for (std::size_t i = 0; i < refused.size(); ++i) EXPECT_EQ(refused[i].row, rows[i]);
    EXPECT_EQ(refused[1].worksheet, "S");
    EXPECT_EQ(refused[1].reason, "Incorrect string value");
    EXPECT_NE(refused[2].reason.find("max_allowed_packet"), std::string::npos);
    EXPECT_GT(destination.inserts.size(), 4u + 4u)
        << "several batches, then refused ones row by row";
    EXPECT_FALSE(destination.overlapped);
  }
}

TEST(RowWriter, LostConnectionFailsEveryLaterCallAndSendsNothingMore) {
  for (const int loseAt : {1, 3}) {
    SCOPED_TRACE("lost at insert " + std::to_string(loseAt));
    ScriptedDestination destination;
    destination.limit = 1024 + 300;
    destination.loseAt = loseAt;
    std::vector<convert::RefusedRow> refused;
    convert::RowWriter writer(destination, kHead, 2, "S", refused);
    mysql::Status status = mysql::Status::ok();
    std::uint32_t row = 2;
    for (; row <= 200 && status.isOk(); ++row) status = writer.addRow(row, cellsOf("v", "w"));
    if (status.isOk()) status = writer.flush();
    EXPECT_EQ(status.code(), 2013u);
    EXPECT_EQ(writer.addRow(row, cellsOf("v", "w")).code(), 2013u);
    EXPECT_EQ(writer.flush().code(), 2013u);
    EXPECT_EQ(destination.inserts.size(), static_cast<std::size_t>(loseAt))
        << "no batch after the lost one reaches the server";
    EXPECT_EQ(writer.rowsWritten(), destination.table.size());
    EXPECT_TRUE(refused.empty());
  }
}

TEST(RowWriter, CallerRunsAheadWhileTheServerWorksAndDiscardLeavesTheDestinationFree) {
  ScriptedDestination destination;
  destination.limit = 1024 + 300;
  destination.holdFirst = true;
  std::vector<convert::RefusedRow> refused;
  std::atomic<bool> callerDone{false};
  bool callerWasAhead = false;
  {
    convert::RowWriter writer(destination, kHead, 2, "S", refused);
    // The first batch goes out; while the server holds it, a second is handed over and a
    // third is being filled (a batch holds about 26 of these rows).
    std::uint32_t row = 2;
    for (; row < 42; ++row) ASSERT_TRUE(writer.addRow(row, cellsOf("r", "x")).isOk());
    destination.awaitHeld();
    std::thread server([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      callerWasAhead = callerDone;
      destination.release();
    });
    for (; row < 72; ++row) ASSERT_TRUE(writer.addRow(row, cellsOf("r", "x")).isOk());
    callerDone = true;
    writer.discard();
    // The destination is the caller's again: a rollback goes through at once.
    EXPECT_TRUE(destination.execute("rollback").isOk());
    server.join();
    EXPECT_EQ(destination.inserts.size(), 1u) << "the batch not yet sent was dropped";
    ASSERT_TRUE(writer.flush().isOk()) << "nothing is left to send";
    EXPECT_EQ(destination.inserts.size(), 1u);
  }
  EXPECT_TRUE(callerWasAhead) << "the caller waited for the server's answer";
  EXPECT_EQ(destination.others, Texts{"rollback"});
  EXPECT_FALSE(destination.overlapped);
}

}  // namespace
