/*
 * Runs convert::checkDatabaseName over a table of typed names, checking the message it returns (or
 * none) and the name it leaves behind. Leading whitespace is trimmed in place, while trailing
 * spaces are kept.
 */
#include "convert/request_check.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* typed;
  const char* message;  // nullptr: accepted
  const char* kept;     // the name as left for the run
};

TEST(CheckDatabaseName, AppliesTheChecksInOrder) {
  const std::string sixtyFour(64, 'n');
  const std::string sixtyFive(65, 'n');
  const std::string sixtyFiveWithDot = std::string(64, 'n') + ".";
  // Each two-byte UTF-8 é counts once, giving 32+16+4+12 = 64 characters in 68 bytes, so the limit
  // counts characters, not bytes.
  const std::string sixtyFourWide = std::string(32, 'a') + std::string(16, 'x') +
                                    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" +
                                    std::string(12, 'z');  // 64 characters, 68 bytes
  const NameCase cases[] = {
      {sixtyFour.c_str(), nullptr, sixtyFour.c_str()},
      {sixtyFourWide.c_str(), nullptr, sixtyFourWide.c_str()},
      {sixtyFive.c_str(), convert::kNameTooLongMessage.data(), sixtyFive.c_str()},
      // Length comes first, even with a refused character.
      {sixtyFiveWithDot.c_str(), convert::kNameTooLongMessage.data(), sixtyFiveWithDot.c_str()},
      {"sales.2024", convert::kNameCharactersMessage.data(), "sales.2024"},
      {"a/b", convert::kNameCharactersMessage.data(), "a/b"},
      {"what?", convert::kNameCharactersMessage.data(), "what?"},
      {"back`tick\\slash 'quoted'", nullptr, "back`tick\\slash 'quoted'"},
      {"   ", convert::kNameEmptyMessage.data(), ""},
      {"", convert::kNameEmptyMessage.data(), ""},
      {"  name  ", nullptr, "name  "},
      {"\tname", nullptr, "name"},
  };
  for (const NameCase& test : cases) {
    SCOPED_TRACE(test.typed);
    std::string name = test.typed;
    const std::optional<std::string> message = convert::checkDatabaseName(name);
    if (test.message == nullptr) {
      // Google Test evaluates the streamed `*message` only when the expectation fails, which is
      // exactly when the optional holds a value.
      EXPECT_FALSE(message.has_value()) << *message;
    } else {
      // ASSERT stops this case before `*message` could be read from an empty optional.
      ASSERT_TRUE(message.has_value());
      EXPECT_EQ(*message, std::string_view(test.message));
    }
    // Checked for refused names too: "   " is still left trimmed to empty.
    EXPECT_EQ(name, test.kept);
  }
}

}  // namespace
