#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/xls/biff_records.h"
#include "excel/xls/continued_record.h"
#include "excel/xls/format_error.h"
#include "xls_test_builder.h"

namespace {

using excel::xls::ContinuedRecord;
using excel::xls::FormatError;
using namespace xls_test;

std::string header(std::uint16_t count, std::uint8_t flags) {
  std::string out;
  put16(out, count);
  out.push_back(static_cast<char>(flags));
  return out;
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct SharedStringCase {
  const char* name;
  std::vector<std::string> fragments;  // record body, then its continuations
  std::vector<std::string> expected;   // the strings read one after another
};

TEST(XlsContinuedRecord, SharedStringsAcrossContinuations) {
  const std::string runs = bytes({0, 0, 1, 0, 3, 0, 2, 0});  // two formatting runs
  const std::string phonetic = bytes({1, 0, 4, 0, 9, 9, 9, 9});
  const SharedStringCase cases[] = {
      {"8-bit", {header(3, 0) + "abc"}, {"abc"}},
      {"8-bit above U+007F", {header(2, 0) + "\xE9\xFF"}, {"\xC3\xA9\xC3\xBF"}},
      {"16-bit", {header(2, 1) + chars16(u"\u20AC\u00E9")}, {"\xE2\x82\xAC\xC3\xA9"}},
      {"split, 8-bit then 16-bit",
       {header(5, 0) + "ab", "\x01" + chars16(u"c\u4E2Dd")},
       {"abc\xE4\xB8\xAD"
        "d"}},
      {"split, 16-bit then 8-bit",
       {header(4, 1) + chars16(u"\u0100x"), std::string("\x00", 1) + "yz"},
       {"\xC4\x80xyz"}},
      {"header ends a fragment, flags byte starts the next",
       {header(2, 0), "\x01" + chars16(u"\u00FF\u0101")},
       {"\xC3\xBF\xC4\x81"}},
      {"string ends a fragment, the next string starts without a flags byte",
       {header(1, 0) + "a", header(1, 1) + chars16(u"b")},
       {"a", "b"}},
      {"surrogate pair split across fragments",
       {header(2, 1) + chars16(u"\xD83D"), "\x01" + chars16(u"\xDE00")},
       {"\xF0\x9F\x98\x80"}},
      {"lone surrogates become U+FFFD",
       {header(3, 1) + chars16(u"\xDE00x\xD83D")},
       {"\xEF\xBF\xBDx\xEF\xBF\xBD"}},
      {"rich string, runs skipped", {header(2, 0x08) + bytes({2, 0}) + "hi" + runs}, {"hi"}},
      {"rich runs continue into the next fragment",
       {header(2, 0x08) + bytes({2, 0}) + "hi" + runs.substr(0, 3),
        runs.substr(3) + header(1, 0) + "z"},
       {"hi", "z"}},
      {"phonetic data skipped, spanning a continuation",
       {header(1, 0x04) + bytes({8, 0, 0, 0}) + "k" + phonetic.substr(0, 5),
        phonetic.substr(5) + header(1, 0) + "m"},
       {"k", "m"}},
      {"rich and phonetic together",
       {header(1, 0x0C) + bytes({2, 0, 8, 0, 0, 0}) + "q" + runs + phonetic + header(0, 0)},
       {"q", ""}},
      {"odd byte left at a 16-bit split is passed over",
       {header(2, 1) + chars16(u"a") + "?", "\x01" + chars16(u"b")},
       {"ab"}},
      {"empty continuation ignored", {header(2, 0) + "a", "", std::string("\0b", 2)}, {"ab"}},
  };
  for (const SharedStringCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string_view> views(c.fragments.begin(), c.fragments.end());
    ContinuedRecord reader(views);
    for (const std::string& expected : c.expected) {
      EXPECT_EQ(reader.readRichExtendedString(), expected);
    }
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(XlsContinuedRecord, CutShortStringsAreErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {header(5, 0) + "abc"},
      {header(2, 1) + chars16(u"a"), ""},
      {header(2, 0x08) + bytes({3, 0}) + "ab" + bytes({0, 0, 0, 0})},
      {header(1, 0x04) + bytes({0xFF, 0xFF, 0xFF, 0x7F}) + "a"},
      {bytes({4})},
  };
  for (const auto& fragments : cases) {
    std::vector<std::string_view> views(fragments.begin(), fragments.end());
    ContinuedRecord reader(views);
    EXPECT_THROW(reader.readRichExtendedString(), FormatError);
  }
}

TEST(XlsRk, DecodesIntegersDoublesAndHundredths) {
  const auto doubleRk = [](double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<std::uint32_t>(bits >> 32);
  };
  const struct {
    std::uint32_t rk;
    double expected;
  } cases[] = {
      {(42u << 2) | 0x02, 42.0},
      {static_cast<std::uint32_t>(-7 << 2) | 0x02, -7.0},
      {(12345u << 2) | 0x03, 123.45},
      {static_cast<std::uint32_t>(-536870912 << 2) | 0x02, -536870912.0},  // smallest integer
      {(536870911u << 2) | 0x02, 536870911.0},                             // largest integer
      {doubleRk(1.5), 1.5},
      {doubleRk(-0.25), -0.25},
      {doubleRk(3.0) | 0x01, 0.03},
      {0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(excel::xls::decodeRk(c.rk), c.expected) << std::hex << c.rk;
  }
}

}  // namespace
