// The workbook object model over an in-memory workbook: shapes, values, texts, and the
// failures callers decide by.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "excel/automation_error.h"
#include "excel/workbook.h"
#include "excel/workbook_state.h"

namespace {

using excel::AutomationError;

// A workbook of three sheets: "Data" (B3:D10 used, with a few values), a chart sheet, and
// "Empty". Counts how often each sheet's cells are read.
class FakeSource : public excel::WorkbookSource {
 public:
  FakeSource() {
    m_info.sheets = {{"Data", excel::SheetKind::Worksheet, excel::SheetVisibility::Visible},
                     {"Chart1", excel::SheetKind::Chart, excel::SheetVisibility::Visible},
                     {"Empty", excel::SheetKind::Worksheet, excel::SheetVisibility::Hidden}};
    m_info.styleFormats = {0, 2, 164, 165, 44};
    m_info.formatCodes[164] = "yyyy-mm-dd";
    m_info.formatCodes[165] = "0;-0;0;\"x\"@";
    m_shared.add("shared text");
  }
  const excel::WorkbookInfo& info() const override { return m_info; }
  std::unique_ptr<excel::SheetCells> loadSheet(std::size_t index) override {
    ++loads[index];
    auto cells = std::make_unique<excel::SheetCells>(&m_shared);
    if (index == 0) {
      cells->addSharedString(3, 2, 0, 0);  // B3
      cells->addNumber(4, 3, 1234.5, 1);   // C4 "0.00"
      cells->addNumber(5, 4, 45000, 2);    // D5 a date
      cells->addBoolean(9, 3, false, 3);   // C9 a code with a text section
      cells->addBoolean(9, 4, false, 4);   // D9 accounting, "_(@_)"
      cells->addBoolean(10, 2, true, 0);   // B10
      cells->addError(10, 4, excel::kErrorDiv0, 0);
      cells->addString(6, 2, "", 0);  // an empty text still holds a value
    }
    cells->finish();
    return cells;
  }
  int loads[3] = {0, 0, 0};

 private:
  excel::WorkbookInfo m_info;
  excel::StringPool m_shared;
};

struct Book {
  FakeSource* source;
  excel::Workbook workbook;
};

Book makeBook() {
  auto source = std::make_unique<FakeSource>();
  FakeSource* raw = source.get();
  return {raw, excel::Workbook(std::make_shared<excel::WorkbookState>(std::move(source)))};
}

template <class F>
AutomationError failureOf(F&& call) {
  try {
    call();
  } catch (const AutomationError& error) {
    return error;
  }
  ADD_FAILURE() << "no AutomationError raised";
  return AutomationError(0, "none");
}

TEST(ObjectModel, SheetsAreListedInOrderAndOnlyWorksheetsGiveAWorksheet) {
  Book book = makeBook();
  const excel::Sheets sheets = book.workbook.Sheets();
  ASSERT_EQ(sheets.Count(), 3);
  EXPECT_EQ(sheets.Item(1).Name(), "Data");
  EXPECT_EQ(sheets.Item(2).Kind(), excel::SheetKind::Chart);
  EXPECT_EQ(sheets.Item(3).Visibility(), excel::SheetVisibility::Hidden);

  const AutomationError chart = failureOf([&] { sheets.Item(2).Worksheet(); });
  EXPECT_EQ(chart.code(), excel::kPointerFailure);
  EXPECT_EQ(chart.description(), "");
  EXPECT_EQ(failureOf([&] { sheets.Item(4); }).code(), excel::kBadIndex);
  EXPECT_EQ(failureOf([&] { sheets.Item(0); }).code(), excel::kBadIndex);
  EXPECT_EQ(book.source->loads[0], 0) << "listing sheets must not read their cells";
}

TEST(ObjectModel, UsedRangeIsTheBoxOfCellsWithAValue) {
  Book book = makeBook();
  const excel::Worksheet data = book.workbook.Sheets().Item(1).Worksheet();
  const excel::Range used = data.UsedRange();
  EXPECT_EQ(used.Address(), "B3:D10");
  const excel::Value value = used.Value();
  ASSERT_TRUE(value.isArray());
  EXPECT_EQ(value.rowCount(), 8u);
  EXPECT_EQ(value.columnCount(), 3u);
  EXPECT_EQ(value.Item(1, 1).string(), "shared text");
  EXPECT_EQ(value.Item(2, 2).number(), 1234.5);
  EXPECT_TRUE(value.Item(2, 1).isEmpty());
  EXPECT_EQ(value.Item(4, 1).type(), excel::Value::Type::String) << "B6 holds an empty text";
  EXPECT_EQ(value.Item(8, 3).errorCode(), excel::kErrorDiv0);
  EXPECT_EQ(failureOf([&] { value.Item(9, 1); }).code(), excel::kBadIndex);

  const excel::Worksheet empty = book.workbook.Sheets().Item(3).Worksheet();
  EXPECT_EQ(empty.UsedRange().Address(), "A1");
  EXPECT_TRUE(empty.UsedRange().Value().isEmpty());
  EXPECT_EQ(book.source->loads[0], 1) << "a sheet's cells are read once";
}

TEST(ObjectModel, SingleCellValuesAndRangesOfTwoCorners) {
  Book book = makeBook();
  const excel::Worksheet data = book.workbook.Sheets().Item(1).Worksheet();
  EXPECT_EQ(data.Range("B10").Value().type(), excel::Value::Type::Boolean);
  EXPECT_TRUE(data.Range("B10").Value().boolean());
  EXPECT_TRUE(data.Range("A1").Value().isEmpty());
  EXPECT_EQ(data.Range("$C$4").Value().number(), 1234.5);
  EXPECT_EQ(data.Range("D10", "B3").Address(), "B3:D10");
  EXPECT_EQ(data.Range("c4:d5").Address(), "C4:D5");
  EXPECT_TRUE(data.Range("A1:A2").Value().isArray()) << "two empty cells are still an array";
  EXPECT_EQ(data.Cells(5, 4).Address(), "D5");
  for (const char* bad : {"", "B", "A0", "XFE1", "A1:"}) {
    EXPECT_EQ(failureOf([&] { data.Range(bad); }).code(), excel::kExcelFailure) << bad;
  }
}

TEST(ObjectModel, TextsAreWhatTheCellsShow) {
  Book book = makeBook();
  const excel::Worksheet data = book.workbook.Sheets().Item(1).Worksheet();
  EXPECT_EQ(data.Range("B3").Text(), "shared text");
  EXPECT_EQ(data.Range("C4").Text(), "1234.50");
  EXPECT_EQ(data.Range("D5").Text(), "2023-03-15");
  EXPECT_EQ(data.Range("B10").Text(), "TRUE");
  EXPECT_EQ(data.Range("C9").Text(), "xFALSE") << "a boolean goes through the text section";
  EXPECT_EQ(data.Range("D9").Text(), " FALSE ");
  EXPECT_EQ(data.Range("D10").Text(), "#DIV/0!");
  EXPECT_EQ(data.Range("A1").Text(), "");
  EXPECT_EQ(data.Range("B3:C4").Text(), "") << "cells showing different texts";

  std::vector<std::string> shown;
  data.UsedRange().ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view t) {
    shown.push_back(std::to_string(row) + ":" + std::to_string(column) + "=" + std::string(t));
  });
  EXPECT_EQ(shown,
            (std::vector<std::string>{"3:2=shared text", "4:3=1234.50", "5:4=2023-03-15",
                                      "9:3=xFALSE", "9:4= FALSE ", "10:2=TRUE", "10:4=#DIV/0!"}));
}

TEST(ObjectModel, AClosedWorkbookIsANullObjectEverywhere) {
  Book book = makeBook();
  const excel::Sheets sheets = book.workbook.Sheets();
  const excel::Worksheet data = sheets.Item(1).Worksheet();
  const excel::Range cell = data.Range("B3");
  const excel::Value array = data.UsedRange().Value();
  book.workbook.Close();
  book.workbook.Close();  // a second close is harmless

  for (const auto& call : std::vector<std::function<void()>>{
           [&] { book.workbook.Sheets(); }, [&] { sheets.Item(1); }, [&] { data.Name(); },
           [&] { data.UsedRange(); }, [&] { cell.Text(); }, [&] { cell.Value(); },
           [&] { array.Item(1, 1); }}) {
    const AutomationError error = failureOf(call);
    EXPECT_EQ(error.code(), excel::kPointerFailure);
    EXPECT_EQ(error.description(), "");
  }
}

}  // namespace
