#include "excel/number_format_lexer.h"

#include <charconv>

namespace excel::nf {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[pos + i]) != word[i]) return false;
  }
  return true;
}

bool equalsNoCase(std::string_view text, std::string_view word) {
  return text.size() == word.size() && startsWithNoCase(text, 0, word);
}

// Bytes in the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte, so
// that malformed input still advances).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

constexpr std::string_view kSystemLongDate = "dddd, mmmm d, yyyy";
constexpr std::string_view kSystemLongTime = "h:mm:ss AM/PM";

}  // namespace

bool isDateRaw(Raw kind) {
  switch (kind) {
    case Raw::Year:
    case Raw::EraYear:
    case Raw::MonthOrMinute:
    case Raw::Day:
    case Raw::Hour:
    case Raw::Second:
    case Raw::AmPm:
    case Raw::AP:
    case Raw::ElapsedHours:
    case Raw::ElapsedMinutes:
    case Raw::ElapsedSeconds:
      return true;
    default:
      return false;
  }
}

// One pass over the code, two states (inside or outside quotes). Every malformation
// returns false through the same path.
bool Lexer::lex(std::string_view code, bool allowSections) {
  if (m_sections.empty()) m_sections.emplace_back();
  enum class State { Normal, Quoted };
  State state = State::Normal;
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    if (state == State::Quoted) {
      if (c == '"') {
        state = State::Normal;
        ++i;
      } else {
        const std::size_t end = code.find('"', i);
        if (end == std::string_view::npos) return false;
        literal(code.substr(i, end - i));
        i = end;
      }
      continue;
    }
    switch (c) {
      case '"':
        state = State::Quoted;
        ++i;
        break;
      case '\\': {
        if (i + 1 >= code.size()) return false;
        const std::size_t n = sequenceLength(static_cast<unsigned char>(code[i + 1]));
        literal(code.substr(i + 1, n));
        i += 1 + n;
        break;
      }
      case '_':
      case '*': {
        // "_x" leaves a blank the width of x; "*x" repeats x to fill the column, which in
        // a column just wide enough for the text is no repetition at all.
        if (c == '_') literal(" ");
        if (i + 1 < code.size()) {
          i += 1 + sequenceLength(static_cast<unsigned char>(code[i + 1]));
        } else {
          ++i;
        }
        break;
      }
      case '[': {
        const std::size_t end = code.find(']', i);
        if (end == std::string_view::npos) return false;
        if (!bracket(code.substr(i + 1, end - i - 1))) return false;
        i = end + 1;
        break;
      }
      case ';':
        if (!allowSections) return false;
        m_sections.emplace_back();
        if (m_sections.size() > 4) return false;
        ++i;
        break;
      case '0':
      case '#':
      case '?':
        push({Raw::Digit, c});
        ++i;
        break;
      case '.':
        push({Raw::Dot});
        ++i;
        break;
      case ',':
        push({Raw::Comma});
        ++i;
        break;
      case '%':
        push({Raw::Percent});
        ++i;
        break;
      case '/': {
        RawToken slash{Raw::Slash};
        std::size_t j = i + 1;
        if (j < code.size() && code[j] >= '1' && code[j] <= '9') {
          std::uint64_t value = 0;
          while (j < code.size() && code[j] >= '0' && code[j] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(code[j] - '0');
            if (value > 99999999) return false;
            ++j;
          }
          slash.count = static_cast<std::uint32_t>(value);
        }
        push(slash);
        i = j;
        break;
      }
      case '@':
        push({Raw::Text});
        ++i;
        break;
      default:
        i = letter(code, i);
        break;
    }
  }
  return state == State::Normal;
}

// Letters and every other character outside quotes, from position i; returns the
// position after what was consumed.
std::size_t Lexer::letter(std::string_view code, std::size_t i) {
  const char c = code[i];
  const char l = lower(c);
  auto run = [&](char letter) {
    std::size_t j = i;
    while (j < code.size() && lower(code[j]) == letter) ++j;
    return j;
  };
  if (l == 'e') {
    if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      push({Raw::Exponent, c, code[i + 1] == '+'});
      return i + 2;
    }
    const std::size_t j = run('e');
    push({Raw::EraYear, 0, false, static_cast<std::uint32_t>(j - i)});
    return j;
  }
  if (l == 'g' && startsWithNoCase(code, i, "general")) {
    push({Raw::General});
    return i + 7;
  }
  if (l == 'a') {
    if (startsWithNoCase(code, i, "am/pm")) {
      push({Raw::AmPm, 0, c == 'A'});
      return i + 5;
    }
    if (startsWithNoCase(code, i, "a/p")) {
      push({Raw::AP, 0, c == 'A'});
      return i + 3;
    }
  }
  if (l == 'b' && i + 1 < code.size() && (code[i + 1] == '1' || code[i + 1] == '2')) {
    return i + 2;  // calendar selector; the Gregorian calendar is the only one shown
  }
  Raw kind = Raw::Literal;
  switch (l) {
    case 'y':
      kind = Raw::Year;
      break;
    case 'm':
      kind = Raw::MonthOrMinute;
      break;
    case 'd':
      kind = Raw::Day;
      break;
    case 'h':
      kind = Raw::Hour;
      break;
    case 's':
      kind = Raw::Second;
      break;
    default:
      break;
  }
  if (kind != Raw::Literal) {
    const std::size_t j = run(l);
    push({kind, 0, false, static_cast<std::uint32_t>(j - i)});
    return j;
  }
  const std::size_t n = sequenceLength(static_cast<unsigned char>(c));
  literal(code.substr(i, n));
  return i + n;
}

// The contents of [...]: a condition, a colour, a currency or locale tag, or an elapsed
// time unit.
bool Lexer::bracket(std::string_view content) {
  if (content.empty()) return false;
  RawSection& section = m_sections.back();
  const char first = content[0];
  if (first == '$') {
    const std::size_t dash = content.find('-');
    literal(content.substr(1, dash == std::string_view::npos ? dash : dash - 1));
    if (dash != std::string_view::npos) {
      const std::string_view locale = content.substr(dash + 1);
      if (equalsNoCase(locale, "x-sysdate")) section.replacement = kSystemLongDate;
      if (equalsNoCase(locale, "x-systime")) section.replacement = kSystemLongTime;
      std::uint32_t id = 0;
      const auto [end, ec] = std::from_chars(locale.data(), locale.data() + locale.size(), id, 16);
      if (ec == std::errc() && end == locale.data() + locale.size()) {
        section.lcid = id;
        if ((id & 0xFFFF) == 0xF800) section.replacement = kSystemLongDate;
        if ((id & 0xFFFF) == 0xF400) section.replacement = kSystemLongTime;
      }
    }
    return true;
  }
  if (first == '<' || first == '>' || first == '=') {
    return condition(content);
  }
  const char l = lower(first);
  if (l == 'h' || l == 'm' || l == 's') {
    bool same = true;
    for (char c : content) same = same && lower(c) == l;
    if (same) {
      const Raw kind =
          l == 'h' ? Raw::ElapsedHours : (l == 'm' ? Raw::ElapsedMinutes : Raw::ElapsedSeconds);
      push({kind, 0, false, static_cast<std::uint32_t>(content.size())});
      return true;
    }
  }
  static constexpr std::string_view kColours[] = {"black",   "blue", "cyan",  "green",
                                                  "magenta", "red",  "white", "yellow"};
  for (std::string_view colour : kColours) {
    if (equalsNoCase(content, colour)) return true;
  }
  if (startsWithNoCase(content, 0, "color")) {
    int index = 0;
    const std::string_view digits = content.substr(5);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return ec == std::errc() && end == digits.data() + digits.size() && index >= 1 && index <= 56;
  }
  // Native digit shapes of East Asian locales; en-US shows Western digits.
  return startsWithNoCase(content, 0, "dbnum") || startsWithNoCase(content, 0, "natnum");
}

bool Lexer::condition(std::string_view content) {
  RawSection& section = m_sections.back();
  if (section.compare != Compare::None) return false;
  Compare compare;
  std::size_t length = 1;
  if (content.starts_with("<=")) {
    compare = Compare::LessEqual;
    length = 2;
  } else if (content.starts_with(">=")) {
    compare = Compare::GreaterEqual;
    length = 2;
  } else if (content.starts_with("<>")) {
    compare = Compare::NotEqual;
    length = 2;
  } else if (content[0] == '<') {
    compare = Compare::Less;
  } else if (content[0] == '>') {
    compare = Compare::Greater;
  } else {
    compare = Compare::Equal;
  }
  std::string_view number = content.substr(length);
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double limit = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), limit);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return false;
  section.compare = compare;
  section.limit = limit;
  return true;
}

void Lexer::push(RawToken token) { m_sections.back().tokens.push_back(token); }

void Lexer::literal(std::string_view text) {
  if (text.empty()) return;
  auto& tokens = m_sections.back().tokens;
  if (!tokens.empty() && tokens.back().kind == Raw::Literal &&
      tokens.back().offset + tokens.back().length == m_pool.size()) {
    tokens.back().length += static_cast<std::uint32_t>(text.size());
  } else {
    RawToken token{Raw::Literal};
    token.offset = static_cast<std::uint32_t>(m_pool.size());
    token.length = static_cast<std::uint32_t>(text.size());
    tokens.push_back(token);
  }
  m_pool.append(text);
}

std::string_view Lexer::text(const RawToken& token) const {
  return std::string_view(m_pool).substr(token.offset, token.length);
}

}  // namespace excel::nf
