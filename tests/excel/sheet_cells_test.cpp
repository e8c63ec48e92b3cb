#include "excel/sheet_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/cell_address.h"

namespace {

using excel::SheetCells;

// "B2=x" per stored cell, in the order forEach visits them.
std::vector<std::string> listing(const SheetCells& cells) {
  std::vector<std::string> out;
  cells.forEach(1, 1, excel::kMaxRows, excel::kMaxColumns,
                [&](std::uint32_t row, const excel::Cell& cell) {
                  std::string value;
                  switch (cell.kind()) {
                    case excel::CellKind::Number:
                      value = std::to_string(cell.number());
                      break;
                    case excel::CellKind::String:
                      value = std::string(cells.string(cell));
                      break;
                    case excel::CellKind::Boolean:
                      value = cell.boolean() ? "TRUE" : "FALSE";
                      break;
                    case excel::CellKind::Error:
                      value = "#" + std::to_string(cell.errorCode());
                      break;
                  }
                  out.push_back(excel::cellAddress(row, cell.column()) + "=" + value);
                });
  return out;
}

TEST(SheetCells, CellsInAnyOrderAreSortedAndTheLastValueWins) {
  excel::StringPool shared;
  shared.add("zero");
  shared.add("one");
  SheetCells cells(&shared);
  cells.addSharedString(5, 3, 1, 0);
  cells.addNumber(2, 2, 1.5, 7);
  cells.addString(2, 1, "own", 0);
  cells.addBoolean(5, 3, true, 0);  // replaces the string given first
  cells.addError(3, 16384, excel::kErrorNA, 0);
  cells.addSharedString(2, 4, 0, 0);
  cells.finish();

  EXPECT_EQ(listing(cells),
            (std::vector<std::string>{"A2=own", "B2=1.500000", "D2=zero", "XFD3=#42", "C5=TRUE"}));
  EXPECT_EQ(cells.cellCount(), 5u);
  EXPECT_EQ(cells.firstRow(), 2u);
  EXPECT_EQ(cells.lastRow(), 5u);
  EXPECT_EQ(cells.firstColumn(), 1u);
  EXPECT_EQ(cells.lastColumn(), 16384u);
  ASSERT_NE(cells.find(2, 2), nullptr);
  EXPECT_EQ(cells.find(2, 2)->style(), 7);
  EXPECT_EQ(cells.find(2, 3), nullptr);
  EXPECT_EQ(cells.find(4, 1), nullptr);
}

TEST(SheetCells, MergedAreasKeepOnlyTheirTopLeftCell) {
  SheetCells cells;
  for (std::uint32_t row = 1; row <= 4; ++row) {
    for (std::uint32_t column = 1; column <= 4; ++column) {
      cells.addNumber(row, column, row * 10 + column, 0);
    }
  }
  cells.addMergedArea(2, 2, 3, 3);  // B2:C3
  cells.addMergedArea(1, 4, 4, 4);  // D1:D4
  cells.finish();
  EXPECT_EQ(cells.cellCount(), 16u - 3u - 3u);
  EXPECT_NE(cells.find(2, 2), nullptr);
  EXPECT_EQ(cells.find(2, 3), nullptr);
  EXPECT_EQ(cells.find(3, 2), nullptr);
  EXPECT_EQ(cells.find(3, 3), nullptr);
  EXPECT_NE(cells.find(1, 4), nullptr);
  EXPECT_EQ(cells.find(4, 4), nullptr);
  EXPECT_EQ(cells.lastColumn(), 4u) << "D1 still holds a value";
}

TEST(SheetCells, RangesVisitOnlyTheirRectangleAcrossChunks) {
  SheetCells cells;
  // More cells than one storage chunk holds.
  for (std::uint32_t row = 1; row <= 20000; ++row) {
    for (std::uint32_t column = 1; column <= 5; ++column) cells.addNumber(row, column, row, 0);
  }
  cells.finish();
  std::size_t visited = 0;
  double sum = 0;
  cells.forEach(13107, 2, 13108, 3, [&](std::uint32_t row, const excel::Cell& cell) {
    ++visited;
    sum += cell.number();
    EXPECT_TRUE(cell.column() == 2 || cell.column() == 3);
    EXPECT_TRUE(row == 13107 || row == 13108);
  });
  EXPECT_EQ(visited, 4u);
  EXPECT_EQ(sum, 2 * 13107 + 2 * 13108);
  EXPECT_EQ(cells.find(20000, 5)->number(), 20000);
}

TEST(CellAddresses, RoundTripAndRejectWhatIsOutsideTheSheet) {
  EXPECT_EQ(excel::columnLetters(1), "A");
  EXPECT_EQ(excel::columnLetters(26), "Z");
  EXPECT_EQ(excel::columnLetters(27), "AA");
  EXPECT_EQ(excel::columnLetters(702), "ZZ");
  EXPECT_EQ(excel::columnLetters(703), "AAA");
  EXPECT_EQ(excel::columnLetters(16384), "XFD");
  EXPECT_EQ(excel::parseCellAddress("B7"), (excel::CellPosition{7, 2}));
  EXPECT_EQ(excel::parseCellAddress("$xfd$1048576"), (excel::CellPosition{1048576, 16384}));
  for (const char* bad : {"", "7", "B", "B0", "XFE1", "A1048577", "A1:B2", "AAAA1", "A 1"}) {
    EXPECT_FALSE(excel::parseCellAddress(bad).has_value()) << bad;
  }
}

}  // namespace
