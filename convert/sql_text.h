#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/identifier.h"

// The texts of the statements that make and fill one worksheet's table. Every function is
// pure and may be called from any thread.
//
// A table has one column per spreadsheet column, no key and no other column. A column is
// "Varchar(255)" unless that would lose or refuse data (see columnType). Values are the
// cells' displayed texts with white space stripped at both ends, quoted by doubling single
// quotes; mysql::Session's settings make that quoting complete.
namespace convert {

inline constexpr std::string_view kVarcharType = "Varchar(255)";
inline constexpr std::string_view kTextType = "Text";
inline constexpr std::string_view kMediumTextType = "Mediumtext";
// Longest value, in characters, that a Varchar(255) column holds.
inline constexpr std::size_t kVarcharCharacters = 255;
// Longest value, in bytes, that a Text column holds.
inline constexpr std::size_t kTextBytes = 65535;
// Most Varchar(255) columns that fit in one row: with utf8mb4 each takes up to 1,022 of
// the row's 65,535 bytes, so 64 fit and 65 are refused.
inline constexpr std::size_t kMaxVarcharColumns = 64;

// `text` with white space (blank, tab, line feed, vertical tab, form feed, carriage
// return) stripped at both ends: what is stored of a cell and what names a column.
std::string_view trimmedText(std::string_view text);

// The table name for a worksheet: the sheet's name, adjusted if the server cannot hold it.
ServerName tableName(std::string_view sheetName);

// Column names for a block whose header row (row 1) shows `headerTexts`, one per column.
struct ColumnNames {
  std::vector<std::string> names;
  // Column numbers (1-based) whose header held characters the server cannot hold in a
  // name, so that their names differ from the header beyond the rules below.
  std::vector<std::size_t> adjustedColumns;
};

// For column j (1-based): the header's trimmed text, or "F" and j when that is empty;
// adjusted for the server (adjustServerName); if that equals a name given to an earlier
// column (letter case ignored as the server ignores it), j is appended; if it still equals
// an earlier name, "_2", "_3", ... is appended until it is unique.
ColumnNames columnNames(std::span<const std::string> headerTexts);

// What the values of one column need of its type, gathered over the column's data rows.
struct ColumnStats {
  std::size_t longestCharacters = 0;
  std::size_t longestBytes = 0;
  // Takes one cell's displayed text into account (trimmed as it will be stored).
  void add(std::string_view displayedText);
};

// The type of a column of a table of `columnCount` columns: "Varchar(255)" when the
// column's longest value fits and the table has at most kMaxVarcharColumns columns;
// otherwise "Text", or "Mediumtext" when the longest value exceeds what Text holds.
std::string_view columnType(const ColumnStats& stats, std::size_t columnCount);

// "`Name` Varchar(255),`Age` Varchar(255)": every column's quoted name, one blank and
// its type, separated by commas. `stats[j]` belongs to `names[j]`; a column beyond the end
// of `stats` is taken as holding short values.
std::string columnDefinitions(std::span<const std::string> names,
                              std::span<const ColumnStats> stats);

// "create table `Sheet1` (" + definitions + ")".
std::string createStatement(std::string_view table, std::string_view definitions);

// The change that turns a table whose columns have `fromTypes` into one whose columns are
// `names` with `toTypes`: `names` starts with the table's columns (fromTypes.size() of them)
// and may add more. "alter table `Sheet1` modify `A` Text,add `F3` Varchar(255) default ''":
// each column whose type changes is modified, each new one added, holding '' in the rows
// already there (every empty cell is stored as ''). Empty when nothing changes.
std::string widenStatement(std::string_view table, std::span<const std::string> names,
                           std::span<const std::string_view> fromTypes,
                           std::span<const std::string_view> toTypes);
// The second step of adding columns: "alter table `Sheet1` alter `F3` set default null,...",
// so that the added columns' definitions are those of a table created with them. For the
// columns of `names` from `firstAdded` (0-based) on.
std::string addedDefaultsStatement(std::string_view table, std::span<const std::string> names,
                                   std::size_t firstAdded);

// "INSERT INTO `Sheet1`(`Name` ,`Age` ) values(": every quoted column name followed by one
// blank, comma-separated. Complete a row with appendValueList and ")".
std::string insertHead(std::string_view table, std::span<const std::string> names);

// Appends "'a','O''Brien',''": each cell's displayed text, trimmed, in single quotes with
// single quotes doubled; an empty cell gives ''.
void appendValueList(std::string& out, std::span<const std::string> cells);
// How many bytes appendValueList adds for `cells`, without building the text.
std::size_t valueListSize(std::span<const std::string> cells);
std::string valueList(std::span<const std::string> cells);

// The statement that inserts one row: head, value list, ")".
std::string rowStatement(std::string_view insertHead, std::span<const std::string> cells);

}  // namespace convert
