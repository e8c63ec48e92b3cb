// Worksheet::StreamRows against the stored way of reading a sheet (UsedRange, ForEachText):
// the same rows and texts, the same shape, or an Unordered end where the file's order would
// make them differ.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/workbook.h"
#include "excel/workbook_state.h"
#include "xls_old_biff_builder.h"
#include "xls_test_builder.h"
#include "xlsb_test_package.h"
#include "xlsx_test_package.h"

namespace {

struct TextCell {
  std::uint32_t row, column;
  std::string text;
  bool operator==(const TextCell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TextCell& cell) {
  return out << cell.row << ':' << cell.column << '=' << cell.text;
}

// Collects what a stream delivers; declines the row numbered `stopAt`.
class Collector : public excel::RowReceiver {
 public:
  explicit Collector(std::uint32_t stopAt = 0) : m_stopAt(stopAt) {}
  bool row(std::uint32_t row, std::span<const excel::StreamedCell> cells,
           const excel::StreamedShape&, const excel::StreamProgress& progress) override {
    EXPECT_GT(row, m_lastRow) << "rows out of order";
    m_lastRow = row;
    rows.push_back(row);
    for (const excel::StreamedCell& cell : cells)
      texts.push_back({row, cell.column, std::string(cell.text)});
    last = progress;
    return row != m_stopAt;
  }
  std::vector<std::uint32_t> rows;
  std::vector<TextCell> texts;
  excel::StreamProgress last;

 private:
  std::uint32_t m_stopAt;
  std::uint32_t m_lastRow = 0;
};

std::vector<TextCell> storedTexts(const excel::Worksheet& sheet) {
  std::vector<TextCell> texts;
  sheet.UsedRange().ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view t) {
    texts.push_back({row, column, std::string(t)});
  });
  return texts;
}

// The stream of `streamed` (read from the file) and the stored reading of `stored` (another
// handle on the same workbook) agree, and so does a stream of the stored cells afterwards.
// Returns the stream's end.
excel::StreamEnd expectSameAsStored(const excel::Worksheet& streamed,
                                    const excel::Worksheet& stored, bool mayBeUnordered = false) {
  Collector collector;
  const excel::StreamResult result = streamed.StreamRows(collector);
  const std::vector<TextCell> expected = storedTexts(stored);
  const excel::Range used = stored.UsedRange();
  if (result.end == excel::StreamEnd::Unordered && mayBeUnordered) return result.end;
  EXPECT_EQ(result.end, excel::StreamEnd::Complete);
  EXPECT_EQ(collector.texts, expected);
  if (result.shape.cellCount == 0) {
    EXPECT_EQ(used.Address(), "A1");
    EXPECT_EQ(used.Text(), "");
  } else {
    EXPECT_EQ(result.shape.firstRow, used.Row());
    EXPECT_EQ(result.shape.firstColumn, used.Column());
    EXPECT_EQ(result.shape.lastRow, used.LastRow());
    EXPECT_EQ(result.shape.lastColumn, used.LastColumn());
  }

  Collector fromStore;
  const excel::StreamResult again = stored.StreamRows(fromStore);
  EXPECT_EQ(again.end, excel::StreamEnd::Complete);
  EXPECT_EQ(fromStore.texts, expected);
  EXPECT_EQ(again.shape.cellCount, result.shape.cellCount);
  EXPECT_EQ(again.shape.firstKind, result.shape.firstKind);
  return result.end;
}

TEST(RowStream, FixturesStreamAsTheyReadStored) {
  int compared = 0;
  int unordered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARRIX_FIXTURES)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".xlsx" && ext != ".xls" && ext != ".xlsb") continue;
    SCOPED_TRACE(entry.path().filename().string());
    excel::Application application;
    std::optional<excel::Workbook> first, second;
    try {
      first = application.Workbooks().Open(entry.path().string());
      second = application.Workbooks().Open(entry.path().string());
    } catch (const excel::AutomationError&) {
      continue;  // a password of its own, or damage at the workbook level
    }
    const excel::Sheets a = first->Sheets();
    const excel::Sheets b = second->Sheets();
    for (int i = 1; i <= a.Count(); ++i) {
      if (a.Item(i).Kind() != excel::SheetKind::Worksheet) continue;
      SCOPED_TRACE(a.Item(i).Name());
      std::string streamFailure, storedFailure;
      try {
        // A sheet with values under merged areas (handmade_features' "Merged") cannot stream.
        if (expectSameAsStored(a.Item(i).Worksheet(), b.Item(i).Worksheet(), true) ==
            excel::StreamEnd::Unordered) {
          ++unordered;
        } else {
          ++compared;
        }
      } catch (const excel::AutomationError& error) {
        streamFailure = error.description();
        try {
          b.Item(i).Worksheet().UsedRange();
        } catch (const excel::AutomationError& stored) {
          storedFailure = stored.description();
        }
        EXPECT_EQ(streamFailure, storedFailure) << "a damaged sheet fails alike both ways";
      }
    }
  }
  EXPECT_GT(compared, 20);
  EXPECT_LE(unordered, 2);
}

// A workbook whose one sheet is a script of sink calls, played to the stream's sink or
// into stored cells: the reader's side, without a file format in the way.
class ScriptSource : public excel::WorkbookSource {
 public:
  using Script = std::function<void(excel::CellSink&)>;
  explicit ScriptSource(Script script) : m_script(std::move(script)) {
    m_info.sheets = {{"S", excel::SheetKind::Worksheet, excel::SheetVisibility::Visible}};
    m_info.styleFormats = {0, 2};
    m_shared.add("shared");
  }
  const excel::WorkbookInfo& info() const override { return m_info; }
  std::unique_ptr<excel::SheetCells> loadSheet(std::size_t) override {
    auto cells = std::make_unique<excel::SheetCells>(&m_shared);
    excel::SheetCellsSink sink(*cells);
    m_script(sink);
    cells->finish();
    return cells;
  }
  void streamSheet(std::size_t, excel::CellSink& sink) override { m_script(sink); }
  const excel::StringPool* sharedStrings() const override { return &m_shared; }

 private:
  Script m_script;
  excel::WorkbookInfo m_info;
  excel::StringPool m_shared;
};

excel::Worksheet scriptSheet(const ScriptSource::Script& script) {
  return excel::Workbook(
             std::make_shared<excel::WorkbookState>(std::make_unique<ScriptSource>(script)))
      .Sheets()
      .Item(1)
      .Worksheet();
}

excel::StreamResult streamScript(const ScriptSource::Script& script, Collector& collector) {
  return scriptSheet(script).StreamRows(collector);
}

TEST(RowStream, ARowIsSortedAndACellGivenTwiceKeepsItsLastValue) {
  const ScriptSource::Script script = [](excel::CellSink& sink) {
    sink.startRow(2);
    sink.number(2, 5, 1.5, 1);
    sink.string(2, 3, "own", 0);
    sink.number(2, 5, 7, 0);        // E2 again: 7 wins
    sink.sharedString(2, 1, 0, 0);  // A2
    sink.string(2, 4, "", 0);       // holds a value, shows nothing
    sink.boolean(3, 2, true, 0);
    sink.error(3, 1, excel::kErrorDiv0, 0);
    sink.string(3, 2, "late", 0);  // B3 again
    sink.number(7, 1, 0.25, 1);
  };
  Collector collector;
  const excel::StreamResult result = streamScript(script, collector);
  EXPECT_EQ(result.end, excel::StreamEnd::Complete);
  const std::vector<TextCell> expected = {{2, 1, "shared"},  {2, 3, "own"},  {2, 5, "7"},
                                          {3, 1, "#DIV/0!"}, {3, 2, "late"}, {7, 1, "0.25"}};
  EXPECT_EQ(collector.texts, expected);
  EXPECT_EQ(collector.rows, (std::vector<std::uint32_t>{2, 3, 7}));
  EXPECT_EQ(result.shape.cellCount, 7u);
  EXPECT_EQ(result.shape.firstKind, excel::CellKind::String);
  EXPECT_EQ(result.shape.firstColumn, 1u);
  EXPECT_EQ(result.shape.lastColumn, 5u);
  expectSameAsStored(scriptSheet(script), scriptSheet(script));
}

TEST(RowStream, ARowAfterALaterOneEndsUnordered) {
  const std::vector<std::pair<const char*, ScriptSource::Script>> cases = {
      {"a cell of an earlier row",
       [](excel::CellSink& sink) {
         sink.number(1, 1, 1, 0);
         sink.number(2, 1, 2, 0);
         sink.number(1, 2, 3, 0);
       }},
      {"the same row again",
       [](excel::CellSink& sink) {
         sink.number(1, 1, 1, 0);
         sink.number(2, 1, 2, 0);
         sink.number(3, 1, 3, 0);
         sink.number(2, 2, 4, 0);
       }},
      {"a row header of an earlier row",
       [](excel::CellSink& sink) {
         sink.startRow(4);
         sink.number(4, 1, 1, 0);
         sink.startRow(5);
         sink.number(5, 1, 1, 0);
         sink.startRow(3);
       }},
      {"a cell after a merged area",
       [](excel::CellSink& sink) {
         sink.number(1, 1, 1, 0);
         sink.mergedArea(5, 1, 6, 2);
         sink.number(6, 2, 2, 0);
       }},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    Collector collector;
    EXPECT_EQ(streamScript(script, collector).end, excel::StreamEnd::Unordered);
    // The stored cells, read the ordinary way, still stream.
    const excel::Worksheet sheet = scriptSheet(script);
    sheet.UsedRange();
    Collector fromStore;
    EXPECT_EQ(sheet.StreamRows(fromStore).end, excel::StreamEnd::Complete);
  }
  // A row header without cells commits nothing: an earlier row may still follow.
  const ScriptSource::Script headers = [](excel::CellSink& sink) {
    sink.number(1, 1, 1, 0);
    sink.startRow(9);
    sink.startRow(3);
    sink.number(3, 1, 3, 0);
  };
  expectSameAsStored(scriptSheet(headers), scriptSheet(headers));
}

TEST(RowStream, AMergedAreaOverAPassedOnCellOtherThanItsTopLeftEndsUnordered) {
  // A dense block B2:D1000 and a sparse row 1005; areas over it, outside it, and over
  // its edge.
  const auto sheet = [](std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
    return [=](excel::CellSink& sink) {
      for (std::uint32_t row = 2; row <= 1000; ++row) {
        for (std::uint32_t column = 2; column <= 4; ++column) sink.number(row, column, row, 0);
      }
      sink.number(1005, 2, 1, 0);
      sink.number(1005, 6, 1, 0);
      sink.mergedArea(r1, c1, r2, c2);
    };
  };
  struct Case {
    std::uint32_t r1, c1, r2, c2;
    excel::StreamEnd end;
  };
  const Case cases[] = {
      {2, 2, 3, 3, excel::StreamEnd::Unordered},        // top-left on a value, more below
      {2, 2, 2, 3, excel::StreamEnd::Unordered},        // along the top row
      {2, 2, 2, 2, excel::StreamEnd::Complete},         // a single cell is no merged area
      {2, 4, 2, 9, excel::StreamEnd::Complete},         // only its top-left cell holds a value
      {3, 1, 2, 1, excel::StreamEnd::Complete},         // corners given the other way round
      {1, 1, 2, 1, excel::StreamEnd::Complete},         // beside the block
      {1, 5, 1004, 9, excel::StreamEnd::Complete},      // over empty cells only
      {1000, 1, 1001, 2, excel::StreamEnd::Unordered},  // its corner cell B1000
      {1004, 3, 1006, 5, excel::StreamEnd::Complete},   // between the values of row 1005
      {1001, 6, 1005, 6, excel::StreamEnd::Unordered},  // F1005, the last row's value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r1) + "," + std::to_string(c.c1) + ":" + std::to_string(c.r2) +
                 "," + std::to_string(c.c2));
    Collector collector;
    const auto script = sheet(c.r1, c.c1, c.r2, c.c2);
    EXPECT_EQ(streamScript(script, collector).end, c.end);
    if (c.end == excel::StreamEnd::Complete)
      expectSameAsStored(scriptSheet(script), scriptSheet(script));
  }
}

// Rows whose cells alternate between columns A and C give one band of the record each; past
// its bounds the record widens, and must still catch every merged-over value.
TEST(RowStream, TheRecordOfPassedOnCellsMissesNoValueWhenItWidens) {
  const auto sheet = [](std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
    return [=](excel::CellSink& sink) {
      for (std::uint32_t row = 1; row <= 200000; ++row)
        sink.number(row, row % 2 == 0 ? 1 : 3, 1, 0);
      sink.mergedArea(r1, c1, r2, c2);
    };
  };
  struct Case {
    std::uint32_t r1, c1, r2, c2;
    excel::StreamEnd end;
  };
  const Case cases[] = {
      {10, 2, 11, 2, excel::StreamEnd::Complete},           // column B is empty
      {11, 2, 12, 3, excel::StreamEnd::Unordered},          // C11: top row, not top-left
      {199990, 3, 199991, 3, excel::StreamEnd::Unordered},  // C199991
      {199990, 5, 199995, 6, excel::StreamEnd::Complete},   // beyond every value's column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r1);
    Collector collector;
    EXPECT_EQ(streamScript(sheet(c.r1, c.c1, c.r2, c.c2), collector).end, c.end);
  }
}

TEST(RowStream, ARestartDropsTheRowBeingBuiltAndCountsNoCellTwice) {
  const ScriptSource::Script script = [](excel::CellSink& sink) {
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) sink.restart();
      sink.number(1, 1, 1, 0);
      sink.number(2, 1, 2, 0);
      sink.number(3, 1, 3, 0);
      if (pass == 0) {
        sink.number(3, 2, 99, 0);  // void: row 3 was not passed on before the restart
        continue;
      }
      sink.number(3, 3, 4, 0);
      sink.number(4, 1, 5, 0);
    }
  };
  Collector collector;
  const excel::StreamResult result = streamScript(script, collector);
  EXPECT_EQ(result.end, excel::StreamEnd::Complete);
  const std::vector<TextCell> expected = {
      {1, 1, "1"}, {2, 1, "2"}, {3, 1, "3"}, {3, 3, "4"}, {4, 1, "5"}};
  EXPECT_EQ(collector.texts, expected);
  EXPECT_EQ(result.shape.cellCount, 5u);
}

TEST(RowStream, TheReceiverStopsTheReading) {
  std::uint32_t read = 0;
  const ScriptSource::Script script = [&](excel::CellSink& sink) {
    for (std::uint32_t row = 1; row <= 100000; ++row) {
      sink.number(row, 1, row, 0);
      read = row;
    }
  };
  Collector collector(4);
  const excel::StreamResult result = streamScript(script, collector);
  EXPECT_EQ(result.end, excel::StreamEnd::Stopped);
  EXPECT_EQ(collector.rows, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(result.shape.cellCount, 4u);
  EXPECT_EQ(result.shape.lastRow, 4u);
  EXPECT_LT(read, 50000u) << "the reader went on to the end";
}

excel::Workbook openPackage(const std::string& bytes) {
  return excel::Workbook(std::make_shared<excel::WorkbookState>(
      excel::openPackage(excel::fileImage(bytes))));
}

TEST(RowStream, XlsxDisorderMergesRestartAndProgressAsTheStoredWay) {
  using xlsx_test::worksheet;
  std::string rows;
  for (int r = 1; r <= 3000; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><v>" +
            std::to_string(r) + "</v></c><c r=\"A" + std::to_string(r) +
            "\" t=\"inlineStr\"><is><t>x" + std::to_string(r) + "</t></is></c></row>";
  }
  struct Case {
    const char* name;
    std::string xml;
    excel::StreamEnd end;
  };
  const Case cases[] = {
      {"cells right to left", worksheet(rows), excel::StreamEnd::Complete},
      {"a comment makes the scanner give the part to expat",
       worksheet(rows + "<!-- late -->" + "<row r=\"3001\"><c><v>1</v></c></row>"),
       excel::StreamEnd::Complete},
      {"a merged area over values",
       worksheet(rows, "<mergeCells><mergeCell ref=\"A5:B6\"/></mergeCells>"),
       excel::StreamEnd::Unordered},
      {"a merged area beside them",
       worksheet(rows, "<mergeCells><mergeCell ref=\"C5:D6\"/></mergeCells>"),
       excel::StreamEnd::Complete},
      {"rows out of order",
       worksheet("<row r=\"5\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>"),
       excel::StreamEnd::Unordered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes =
        xlsx_test::Package()
            .sheet("S", std::string(c.xml).insert(c.xml.find("<sheetData>"),
                                                  "<dimension ref=\"A1:B3000\"/>"))
            .bytes();
    const excel::Workbook streamed = openPackage(bytes);
    const excel::Workbook stored = openPackage(bytes);
    const excel::Worksheet sheet = streamed.Sheets().Item(1).Worksheet();
    Collector collector;
    const excel::StreamResult result = sheet.StreamRows(collector);
    EXPECT_EQ(result.end, c.end);
    if (c.end != excel::StreamEnd::Complete) continue;
    EXPECT_EQ(collector.texts, storedTexts(stored.Sheets().Item(1).Worksheet()));
    EXPECT_EQ(result.progress.declaredLastRow, 3000u);
    EXPECT_GT(result.progress.bytesTotal, 0u);
    EXPECT_EQ(result.progress.bytesDone, result.progress.bytesTotal);
  }
}

TEST(RowStream, XlsbRowsAndExtentAsTheStoredWay) {
  using namespace xlsb_test;
  std::string records = record(148, u32(0) + u32(9) + u32(0) + u32(2));  // BrtWsDim A1:C10
  for (std::uint32_t r = 0; r < 10; ++r) {
    records += rowHeader(r) + realCell(2, r * 1.5) + rkCell(0, (r << 2) | 2) + textCell(1, u"t");
  }
  records += rowHeader(3) + realCell(1, 4);  // row 4 again
  const std::string bytes = Package().sheet(u"S", sheetBin(records)).bytes();
  const excel::Workbook streamed = openPackage(bytes);
  Collector collector;
  const excel::StreamResult result = streamed.Sheets().Item(1).Worksheet().StreamRows(collector);
  EXPECT_EQ(result.end, excel::StreamEnd::Unordered);
  EXPECT_EQ(result.progress.declaredLastRow, 10u);

  const std::string ordered =
      Package().sheet(u"S", sheetBin(records.substr(0, records.rfind(rowHeader(3))))).bytes();
  const excel::Workbook a = openPackage(ordered);
  const excel::Workbook b = openPackage(ordered);
  expectSameAsStored(a.Sheets().Item(1).Worksheet(), b.Sheets().Item(1).Worksheet());
}

excel::Workbook openXlsBytes(const std::string& bytes) {
  return excel::Workbook(std::make_shared<excel::WorkbookState>(
      excel::openXls(excel::fileImage(bytes))));
}

TEST(RowStream, XlsCellsMergesAndExtentAsTheStoredWay) {
  using namespace xls_test;
  std::string dimensions;
  for (const std::uint32_t v : {0u, 40u}) put32(dimensions, v);  // rows 1-40
  put16(dimensions, 0);
  put16(dimensions, 3);  // columns A-C
  put16(dimensions, 0);
  const auto mergeCells = [](std::uint16_t r1, std::uint16_t r2, std::uint16_t c1,
                             std::uint16_t c2) {
    std::string body;
    put16(body, 1);
    for (const std::uint16_t v : {r1, r2, c1, c2}) put16(body, v);
    return record(0x00E5, body);
  };
  std::string cells;
  for (std::uint16_t r = 0; r < 40; ++r) {
    cells +=
        number(r, 2, r + 0.5) + rk(r, 0, (std::uint32_t{r} << 2) | 2) + boolErr(r, 1, 1, false);
  }
  cells += number(40, 0, std::numeric_limits<double>::quiet_NaN());  // shows #NUM!
  struct Case {
    const char* name;
    std::string body;
    excel::StreamEnd end;
  };
  const Case cases[] = {
      {"cells right to left, a merged area over empty cells",
       record(0x0200, dimensions) + cells + mergeCells(2, 5, 3, 6), excel::StreamEnd::Complete},
      {"a merged area over values", record(0x0200, dimensions) + cells + mergeCells(2, 5, 0, 1),
       excel::StreamEnd::Unordered},
      {"a row after a later one", record(0x0200, dimensions) + cells + number(3, 5, 1),
       excel::StreamEnd::Unordered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes =
        xlsFile(workbookStream(xfs(4), {{"S", c.body}, {"T", number(0, 0, 1)}}));
    const excel::Workbook streamed = openXlsBytes(bytes);
    const excel::Workbook stored = openXlsBytes(bytes);
    Collector collector;
    const excel::StreamResult result = streamed.Sheets().Item(1).Worksheet().StreamRows(collector);
    EXPECT_EQ(result.end, c.end);
    if (c.end != excel::StreamEnd::Complete) continue;
    EXPECT_EQ(collector.texts, storedTexts(stored.Sheets().Item(1).Worksheet()));
    EXPECT_EQ(collector.texts.back(), (TextCell{41, 1, "#NUM!"}));
    EXPECT_EQ(result.shape.cellCount, 121u);
    EXPECT_EQ(result.progress.declaredLastRow, 40u);
    EXPECT_EQ(result.progress.bytesDone, result.progress.bytesTotal);
    EXPECT_EQ(result.progress.bytesDone, c.body.size() + 4 + 20) << "BOF to EOF";
  }

  const std::string biff2Body = record(0x0000, std::string("\0\0\x07\0\0\0\x02\0", 8)) +
                                old_biff::number2(3, 1, 2.5) + old_biff::integer2(3, 0, 7) +
                                old_biff::number2(6, 0, std::numeric_limits<double>::infinity());
  const std::string biff2 = old_biff::bareSheet(2, biff2Body);
  const excel::Workbook streamed = openXlsBytes(biff2);
  const excel::Workbook stored = openXlsBytes(biff2);
  Collector collector;
  const excel::StreamResult result = streamed.Sheets().Item(1).Worksheet().StreamRows(collector);
  EXPECT_EQ(result.end, excel::StreamEnd::Complete);
  EXPECT_EQ(collector.texts, storedTexts(stored.Sheets().Item(1).Worksheet()));
  EXPECT_EQ(collector.texts.back(), (TextCell{7, 1, "#NUM!"}));
  EXPECT_EQ(result.progress.declaredLastRow, 7u);
}

}  // namespace
