#include "convert/sql_text.h"

#include <unordered_set>

#include "convert/utf8.h"
#include "mysql/sql_quote.h"

namespace convert {
namespace {

bool isStrippedSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string_view trimmedText(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isStrippedSpace(text[begin])) ++begin;
  while (end > begin && isStrippedSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

ServerName tableName(std::string_view sheetName) { return adjustServerName(sheetName); }

ColumnNames columnNames(std::span<const std::string> headerTexts) {
  ColumnNames result;
  result.names.reserve(headerTexts.size());
  std::unordered_set<std::string> taken;
  taken.reserve(headerTexts.size() * 2);
  for (std::size_t j = 1; j <= headerTexts.size(); ++j) {
    std::string_view header = trimmedText(headerTexts[j - 1]);
    std::string name = header.empty() ? "F" + std::to_string(j) : std::string(header);
    ServerName adjusted = adjustServerName(name);
    if (adjusted.adjusted) result.adjustedColumns.push_back(j);
    name = std::move(adjusted.text);

    std::string key = identifierKey(name);
    if (taken.contains(key)) {
      name += std::to_string(j);
      key = identifierKey(name);
    }
    // Appending j can meet a name given earlier (headers A, A3, A); a further suffix makes
    // the name unique so that the table can be created at all.
    if (taken.contains(key)) {
      const std::string base = name;
      for (std::size_t n = 2;; ++n) {
        name = base + "_" + std::to_string(n);
        key = identifierKey(name);
        if (!taken.contains(key)) break;
      }
    }
    taken.insert(std::move(key));
    result.names.push_back(std::move(name));
  }
  return result;
}

void ColumnStats::add(std::string_view displayedText) {
  const std::string_view stored = trimmedText(displayedText);
  if (stored.size() > longestBytes) longestBytes = stored.size();
  // A value has no more characters than bytes, so short values need no counting.
  if (stored.size() > longestCharacters) {
    const std::size_t characters = utf8::characterCount(stored);
    if (characters > longestCharacters) longestCharacters = characters;
  }
}

std::string_view columnType(const ColumnStats& stats, std::size_t columnCount) {
  if (stats.longestCharacters <= kVarcharCharacters && columnCount <= kMaxVarcharColumns) {
    return kVarcharType;
  }
  return stats.longestBytes <= kTextBytes ? kTextType : kMediumTextType;
}

std::string columnDefinitions(std::span<const std::string> names,
                              std::span<const ColumnStats> stats) {
  std::string out;
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (!out.empty()) out += ',';
    mysql::appendQuotedIdentifier(out, names[j]);
    out += ' ';
    out += columnType(j < stats.size() ? stats[j] : ColumnStats{}, names.size());
  }
  return out;
}

std::string widenStatement(std::string_view table, std::span<const std::string> names,
                           std::span<const std::string_view> fromTypes,
                           std::span<const std::string_view> toTypes) {
  std::string changes;
  for (std::size_t j = 0; j < names.size(); ++j) {
    const bool added = j >= fromTypes.size();
    if (!added && fromTypes[j] == toTypes[j]) continue;
    changes += changes.empty() ? "" : ",";
    changes += added ? "add " : "modify ";
    mysql::appendQuotedIdentifier(changes, names[j]);
    changes += ' ';
    changes += toTypes[j];
    if (added) changes += " default ''";
  }
  if (changes.empty()) return changes;
  std::string out = "alter table ";
  mysql::appendQuotedIdentifier(out, table);
  out += ' ';
  return out + changes;
}

std::string addedDefaultsStatement(std::string_view table, std::span<const std::string> names,
                                   std::size_t firstAdded) {
  std::string out = "alter table ";
  mysql::appendQuotedIdentifier(out, table);
  for (std::size_t j = firstAdded; j < names.size(); ++j) {
    out += j == firstAdded ? " alter " : ",alter ";
    mysql::appendQuotedIdentifier(out, names[j]);
    out += " set default null";
  }
  return out;
}

std::string createStatement(std::string_view table, std::string_view definitions) {
  std::string out = "create table ";
  mysql::appendQuotedIdentifier(out, table);
  out += " (";
  out += definitions;
  out += ')';
  return out;
}

std::string insertHead(std::string_view table, std::span<const std::string> names) {
  std::string out = "INSERT INTO ";
  mysql::appendQuotedIdentifier(out, table);
  out += '(';
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (j > 0) out += ',';
    mysql::appendQuotedIdentifier(out, names[j]);
    out += ' ';
  }
  out += ") values(";
  return out;
}

void appendValueList(std::string& out, std::span<const std::string> cells) {
  for (std::size_t j = 0; j < cells.size(); ++j) {
    if (j > 0) out += ',';
    mysql::appendQuotedString(out, trimmedText(cells[j]));
  }
}

std::size_t valueListSize(std::span<const std::string> cells) {
  std::size_t size = cells.empty() ? 0 : cells.size() - 1;
  for (const std::string& cell : cells) size += mysql::quotedStringSize(trimmedText(cell));
  return size;
}

std::string valueList(std::span<const std::string> cells) {
  std::string out;
  appendValueList(out, cells);
  return out;
}

std::string rowStatement(std::string_view insertHead, std::span<const std::string> cells) {
  std::string out(insertHead);
  appendValueList(out, cells);
  out += ')';
  return out;
}

}  // namespace convert
