#include "convert/sql_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

struct NamingCase {
  const char* what;
  Texts headers;
  Texts names;
};

TEST(ColumnNames, FollowTheNamingRules) {
  const NamingCase cases[] = {
      {"letter case repeats", {"Name", "name", "NAME"}, {"Name", "name2", "NAME3"}},
      {"empty header then F1", {"", "F1"}, {"F1", "F12"}},
      {"same header three times", {"Amount", "Amount", "Amount"}, {"Amount", "Amount2", "Amount3"}},
      {"compared with the first equal name",
       {"Amount", "Amount2", "Amount"},
       {"Amount", "Amount2", "Amount3"}},
      {"appended number meets an earlier name", {"A", "A3", "A"}, {"A", "A3", "A3_2"}},
      {"further suffixes skip taken ones", {"A", "A4", "A4_2", "A"}, {"A", "A4", "A4_2", "A4_3"}},
      {"blank headers and white space", {" x\t", "  ", "\n"}, {"x", "F2", "F3"}},
      {"one column", {"Only"}, {"Only"}},
      {"70 characters kept whole", {std::string(70, 'h')}, {std::string(70, 'h')}},
      {"non-ASCII letter case as the server folds it",
       {"Ärger", "ärger", "ǅ", "ǆ", "İ", "i"},
       {"Ärger", "ärger2", "ǅ", "ǆ4", "İ", "i6"}},
      {"accents and final sigma stay distinct",
       {"a", "ä", "σ", "ς", "ß", "ẞ"},
       {"a", "ä", "σ", "ς", "ß", "ẞ"}},
  };
  for (const NamingCase& c : cases) {
    const convert::ColumnNames got = convert::columnNames(c.headers);
    EXPECT_EQ(got.names, c.names) << c.what;
    EXPECT_TRUE(got.adjustedColumns.empty()) << c.what;
  }
}

TEST(ColumnNames, CharactersTheServerCannotHoldAreReplacedBeforeUniqueness) {
  const Texts headers = {"Price 💶", "😀", "_", "Price _", "ok"};
  const convert::ColumnNames got = convert::columnNames(headers);
  EXPECT_EQ(got.names, (Texts{"Price _", "_", "_3", "Price _4", "ok"}));
  EXPECT_EQ(got.adjustedColumns, (std::vector<std::size_t>{1, 2}));
}

TEST(ServerNames, AreAdjustedOnlyWhereTheServerRefuses) {
  struct Case {
    std::string in;
    std::string out;
    bool adjusted;
  };
  const Case cases[] = {
      {"Sheet1", "Sheet1", false},
      {"Q`1 \"x\" 'y'", "Q`1 \"x\" 'y'", false},
      {" lead", " lead", false},
      {"Data 📊 ", "Data _", true},
      {"Tab\t", "Tab", true},
      {std::string("a\0b", 3), "a_b", true},
      {"bad \xff byte", "bad _ byte", true},
      {"   ", "_", true},
      {"𝔘𝔫𝔦", "___", true},
  };
  for (const Case& c : cases) {
    const convert::ServerName got = convert::tableName(c.in);
    EXPECT_EQ(got.text, c.out) << c.in;
    EXPECT_EQ(got.adjusted, c.adjusted) << c.in;
  }
}

TEST(Statements, HaveTheExactTexts) {
  const Texts names = {"Name", "Age"};
  const std::string definitions = convert::columnDefinitions(names, {});
  EXPECT_EQ(definitions, "`Name` Varchar(255),`Age` Varchar(255)");
  EXPECT_EQ(convert::createStatement("Sheet1", definitions),
            "create table `Sheet1` (`Name` Varchar(255),`Age` Varchar(255))");
  const std::string head = convert::insertHead("Sheet1", names);
  EXPECT_EQ(head, "INSERT INTO `Sheet1`(`Name` ,`Age` ) values(");
  EXPECT_EQ(convert::rowStatement(head, Texts{"O'Brien", ""}),
            "INSERT INTO `Sheet1`(`Name` ,`Age` ) values('O''Brien','')");

  const Texts one = {"Only"};
  EXPECT_EQ(convert::createStatement("S", convert::columnDefinitions(one, {})),
            "create table `S` (`Only` Varchar(255))");
  EXPECT_EQ(convert::rowStatement(convert::insertHead("S", one), Texts{"1"}),
            "INSERT INTO `S`(`Only` ) values('1')");
}

TEST(Statements, QuoteBackticksInNamesAndKeepHeadersWhole) {
  const Texts names = {"x`y", "Type Varchar(255)"};
  EXPECT_EQ(convert::createStatement("Q`1", convert::columnDefinitions(names, {})),
            "create table `Q``1` (`x``y` Varchar(255),`Type Varchar(255)` Varchar(255))");
  EXPECT_EQ(convert::insertHead("Q`1", names),
            "INSERT INTO `Q``1`(`x``y` ,`Type Varchar(255)` ) values(");
}

TEST(Statements, ValuesAreTrimmedAndOnlySingleQuotesDoubled) {
  const Texts cells = {"  a\tb\nc  ", "back\\slash \"dq\" 'sq'", "\\", "", " \r\n"};
  EXPECT_EQ(convert::valueList(cells), "'a\tb\nc','back\\slash \"dq\" ''sq''','\\','',''");
  // The size the batches are bounded by is the size of the text the server receives.
  for (const Texts& row : {cells, Texts{}, Texts{"''''"}, Texts{"x", " ' "}}) {
    EXPECT_EQ(convert::valueListSize(row), convert::valueList(row).size());
  }
}

TEST(ColumnTypes, KeepVarcharWhereverItFits) {
  const auto statsOf = [](const std::string& longest) {
    convert::ColumnStats stats;
    stats.add("short");
    stats.add(longest);
    return stats;
  };
  std::string emoji255;
  for (int i = 0; i < 255; ++i) emoji255 += "😀";
  std::string euro32767;
  for (int i = 0; i < 32767; ++i) euro32767 += "€";

  EXPECT_EQ(convert::columnType(statsOf(std::string(255, 'x')), 1), "Varchar(255)");
  EXPECT_EQ(convert::columnType(statsOf("  " + std::string(255, 'x') + "  "), 1), "Varchar(255)")
      << "blanks that are stripped do not count";
  EXPECT_EQ(convert::columnType(statsOf(emoji255), 1), "Varchar(255)")
      << "length counts characters, not bytes";
  EXPECT_EQ(convert::columnType(statsOf(std::string(256, 'x')), 1), "Text");
  EXPECT_EQ(convert::columnType(statsOf(std::string(32767, 'x')), 1), "Text");
  EXPECT_EQ(convert::columnType(statsOf(euro32767), 1), "Mediumtext")
      << "98,301 bytes do not fit a Text column";

  EXPECT_EQ(convert::columnType(statsOf("x"), 64), "Varchar(255)");
  EXPECT_EQ(convert::columnType(statsOf("x"), 65), "Text");
  EXPECT_EQ(convert::columnType(statsOf(euro32767), 300), "Mediumtext");

  const Texts names = {"a", "b"};
  const convert::ColumnStats stats[] = {statsOf("x"), statsOf(std::string(300, 'y'))};
  EXPECT_EQ(convert::columnDefinitions(names, stats), "`a` Varchar(255),`b` Text");
}

}  // namespace
