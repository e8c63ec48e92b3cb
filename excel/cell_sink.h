#pragma once

#include <cstdint>
#include <string_view>

#include "excel/sheet_cells.h"

namespace excel {

// Receives one sheet's content in file order while a reader parses it: what the file declares
// of its extent, rows, the cells that hold a value, merged areas, and how far reading has got.
// Rows and columns are 1-based and already checked against the sheet's limits, style indexes
// against the cell-format count and shared-string indexes against the pool. A number is
// finite (a reader turns a stored NaN or infinity into the #NUM! error). A string passed in
// is valid only during the call. Called on the thread that reads the sheet. Any call may
// throw; the reader lets the exception pass.
class CellSink {
 public:
  virtual ~CellSink() = default;
  // Everything reported so far is void: the reader reads the sheet again from its start (the
  // .xlsx reader's fast XML scanner declined the part and expat takes it over). The same
  // content follows again.
  virtual void restart() {}
  // The extent the file declares for its cells (.xlsx <dimension>, .xlsb BrtWsDim, BIFF
  // DIMENSIONS), before the cells, when it declares one. Writers get it wrong both ways:
  // a hint, never a limit.
  virtual void declaredExtent(std::uint32_t firstRow, std::uint32_t firstColumn,
                              std::uint32_t lastRow, std::uint32_t lastColumn) {
    (void)firstRow, (void)firstColumn, (void)lastRow, (void)lastColumn;
  }
  // How far reading has got: `done` of the sheet's `total` bytes (its part's uncompressed
  // size, or its substream's size). Called every few dozen kilobytes at most.
  virtual void bytesRead(std::uint64_t done, std::uint64_t total) { (void)done, (void)total; }
  // A row header: the cells that follow, up to the next one, lie in `row`. Rows usually come
  // in ascending order, but a damaged or unusual file may repeat or reorder them.
  virtual void startRow(std::uint32_t row) = 0;
  virtual void number(std::uint32_t row, std::uint32_t column, double value,
                      std::uint16_t style) = 0;
  virtual void sharedString(std::uint32_t row, std::uint32_t column, std::uint32_t index,
                            std::uint16_t style) = 0;
  virtual void string(std::uint32_t row, std::uint32_t column, std::string_view text,
                      std::uint16_t style) = 0;
  virtual void boolean(std::uint32_t row, std::uint32_t column, bool value,
                       std::uint16_t style) = 0;
  virtual void error(std::uint32_t row, std::uint32_t column, std::uint8_t code,
                     std::uint16_t style) = 0;
  virtual void mergedArea(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t lastRow,
                          std::uint32_t lastColumn) = 0;
};

// Fills a SheetCells (the reader's way today: the whole sheet is held, then rendered).
class SheetCellsSink : public CellSink {
 public:
  // `cells` must outlive the sink.
  explicit SheetCellsSink(SheetCells& cells) : m_cells(cells) {}

  void startRow(std::uint32_t) override {}
  void number(std::uint32_t row, std::uint32_t column, double value, std::uint16_t style) override {
    m_cells.addNumber(row, column, value, style);
  }
  void sharedString(std::uint32_t row, std::uint32_t column, std::uint32_t index,
                    std::uint16_t style) override {
    m_cells.addSharedString(row, column, index, style);
  }
  void string(std::uint32_t row, std::uint32_t column, std::string_view text,
              std::uint16_t style) override {
    m_cells.addString(row, column, text, style);
  }
  void boolean(std::uint32_t row, std::uint32_t column, bool value, std::uint16_t style) override {
    m_cells.addBoolean(row, column, value, style);
  }
  void error(std::uint32_t row, std::uint32_t column, std::uint8_t code,
             std::uint16_t style) override {
    m_cells.addError(row, column, code, style);
  }
  void mergedArea(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t lastRow,
                  std::uint32_t lastColumn) override {
    m_cells.addMergedArea(firstRow, firstColumn, lastRow, lastColumn);
  }

 private:
  SheetCells& m_cells;
};

}  // namespace excel
