#include "excel/number_format_parser.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "excel/number_format_lexer.h"
#include "excel/number_format_names.h"

namespace excel::nf {
namespace {

constexpr int kMaxShift = 60;

// The second stage: turns each lexed section into its final tokens. Whether a comma groups
// or scales, whether "m" is a month or a minute, whether a '/' starts a fraction, all depend
// on the neighbours, so they are decided here, once the whole section has been read.
class Classifier {
 public:
  explicit Classifier(const Lexer& lexer) : m_lexer(lexer) {}

  // Turns one lexed section into `out`, its literal texts appended to `pool`. False when
  // its codes cannot go together (digits with dates, '@' or General; stray digits in a
  // date; more than three sub-second digits; absurd scaling).
  bool finish(const RawSection& raw, Section& out, std::string& pool) {
    out.compare = raw.compare;
    out.limit = raw.limit;
    bool date = false, general = false, text = false, digits = false;
    for (const RawToken& t : raw.tokens) {
      date = date || isDateRaw(t.kind);
      general = general || t.kind == Raw::General;
      text = text || t.kind == Raw::Text;
      digits = digits || t.kind == Raw::Digit;
    }
    if (int(date) + int(general) + int(text) + int(digits) > 1 && !(date && digits)) {
      return false;
    }
    if (raw.tokens.empty()) {
      out.kind = SectionKind::Empty;
      return true;
    }
    if (date) return finishDate(raw.tokens, out, pool);
    if (general || text) {
      out.kind = general ? SectionKind::General : SectionKind::Text;
      for (const RawToken& t : raw.tokens) {
        if (t.kind == Raw::General || t.kind == Raw::Text) {
          Token token;
          token.kind = t.kind == Raw::General ? TokenKind::General : TokenKind::TextValue;
          out.tokens.push_back(token);
        } else {
          appendAsLiteral(t, out, pool);
        }
      }
      return true;
    }
    return finishNumber(raw.tokens, out, pool);
  }

 private:
  // The text a token shows where it has no special meaning.
  void appendAsLiteral(const RawToken& t, Section& out, std::string& pool) {
    switch (t.kind) {
      case Raw::Literal:
        appendLiteral(m_lexer.text(t), out, pool);
        break;
      case Raw::Dot:
        appendLiteral(".", out, pool);
        break;
      case Raw::Comma:
        appendLiteral(",", out, pool);
        break;
      case Raw::Percent:
        appendLiteral("%", out, pool);
        break;
      case Raw::Slash:
        appendLiteral("/", out, pool);
        if (t.count != 0) appendLiteral(std::to_string(t.count), out, pool);
        break;
      case Raw::Exponent:
        appendLiteral(std::string_view(&t.ch, 1), out, pool);
        appendLiteral(t.flag ? "+" : "-", out, pool);
        break;
      case Raw::EraYear:
        appendLiteral(std::string(t.count, 'e'), out, pool);
        break;
      default:
        break;
    }
  }

  static void appendLiteral(std::string_view text, Section& out, std::string& pool) {
    if (text.empty()) return;
    if (!out.tokens.empty() && out.tokens.back().kind == TokenKind::Literal &&
        out.tokens.back().offset + out.tokens.back().length == pool.size()) {
      out.tokens.back().length += static_cast<std::uint32_t>(text.size());
    } else {
      Token token;
      token.offset = static_cast<std::uint32_t>(pool.size());
      token.length = static_cast<std::uint32_t>(text.size());
      out.tokens.push_back(token);
    }
    pool.append(text);
  }

  // Whether the m at position i follows a second with nothing but ':' between ("s:m" shows
  // seconds and minutes). A blank or another separator keeps the month ("ss m/d/yyyy").
  bool afterSecond(const std::vector<RawToken>& raw, std::size_t i) const {
    while (i > 0 && raw[i - 1].kind == Raw::Literal &&
           m_lexer.text(raw[i - 1]).find_first_not_of(':') == std::string_view::npos) {
      --i;
    }
    return i > 0 && (raw[i - 1].kind == Raw::Second || raw[i - 1].kind == Raw::ElapsedSeconds);
  }

  bool finishDate(const std::vector<RawToken>& raw, Section& out, std::string& pool) {
    out.kind = SectionKind::Date;
    // The nearest date or time code before (step -1) or after (step 1) position i.
    auto dateNeighbour = [&](std::size_t i, int step) -> const RawToken* {
      const auto size = static_cast<std::ptrdiff_t>(raw.size());
      for (auto j = static_cast<std::ptrdiff_t>(i) + step; j >= 0 && j < size; j += step) {
        if (isDateRaw(raw[j].kind)) return &raw[j];
      }
      return nullptr;
    };
    bool elapsedHours = false, elapsedSeconds = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const RawToken& t = raw[i];
      Token token;
      switch (t.kind) {
        case Raw::Year:
          token.kind = t.count <= 2 ? TokenKind::Year2 : TokenKind::Year4;
          out.needsCalendar = true;
          break;
        case Raw::EraYear:
          token.kind = TokenKind::Year4;
          out.needsCalendar = true;
          break;
        case Raw::MonthOrMinute: {
          const RawToken* before = dateNeighbour(i, -1);
          const RawToken* after = dateNeighbour(i, 1);
          const bool minute =
              t.count <= 2 &&
              ((before && (before->kind == Raw::Hour || before->kind == Raw::ElapsedHours)) ||
               (after && (after->kind == Raw::Second || after->kind == Raw::ElapsedSeconds)) ||
               afterSecond(raw, i));
          if (minute) {
            token.kind = t.count == 1 ? TokenKind::Minute : TokenKind::Minute2;
          } else {
            static constexpr TokenKind kMonths[] = {TokenKind::Month, TokenKind::Month2,
                                                    TokenKind::MonthAbbr, TokenKind::MonthName,
                                                    TokenKind::MonthLetter};
            token.kind = kMonths[t.count > 5 ? 3 : t.count - 1];
            out.needsCalendar = true;
          }
          break;
        }
        case Raw::Day:
          token.kind = t.count == 1   ? TokenKind::Day
                       : t.count == 2 ? TokenKind::Day2
                       : t.count == 3 ? TokenKind::DayAbbr
                                      : TokenKind::DayName;
          out.needsCalendar = true;
          break;
        // After an elapsed [h] or [s], a plain h or s shows the same total ("[s] ss" with
        // 2:03:04 is "7384 7384").
        case Raw::Hour:
          token.kind = t.count == 1 ? TokenKind::Hour : TokenKind::Hour2;
          if (elapsedHours) {
            token.kind = TokenKind::ElapsedHours;
            token.width = static_cast<std::uint16_t>(t.count);
          }
          break;
        case Raw::Second:
          token.kind = t.count == 1 ? TokenKind::Second : TokenKind::Second2;
          if (elapsedSeconds) {
            token.kind = TokenKind::ElapsedSeconds;
            token.width = static_cast<std::uint16_t>(t.count);
          }
          break;
        case Raw::AmPm:
        case Raw::AP:
          token.kind = t.kind == Raw::AmPm ? TokenKind::AmPm : TokenKind::AP;
          token.upper = t.flag;
          out.twelveHour = true;
          break;
        case Raw::ElapsedHours:
        case Raw::ElapsedMinutes:
        case Raw::ElapsedSeconds:
          token.kind = t.kind == Raw::ElapsedHours     ? TokenKind::ElapsedHours
                       : t.kind == Raw::ElapsedMinutes ? TokenKind::ElapsedMinutes
                                                       : TokenKind::ElapsedSeconds;
          token.width = static_cast<std::uint16_t>(t.count);
          out.elapsed = true;
          elapsedHours = elapsedHours || t.kind == Raw::ElapsedHours;
          elapsedSeconds = elapsedSeconds || t.kind == Raw::ElapsedSeconds;
          break;
        case Raw::Dot: {
          std::size_t zeros = 0;
          while (i + 1 + zeros < raw.size() && raw[i + 1 + zeros].kind == Raw::Digit &&
                 raw[i + 1 + zeros].ch == '0') {
            ++zeros;
          }
          if (zeros == 0) {
            appendLiteral(".", out, pool);
            continue;
          }
          if (zeros > 3) return false;
          token.kind = TokenKind::SubSecond;
          token.width = static_cast<std::uint16_t>(zeros);
          out.subSecondDigits = std::max(out.subSecondDigits, static_cast<int>(zeros));
          i += zeros;
          break;
        }
        case Raw::Digit:
          return false;
        default:
          appendAsLiteral(t, out, pool);
          continue;
      }
      out.tokens.push_back(token);
    }
    return true;
  }

  bool finishNumber(const std::vector<RawToken>& raw, Section& out, std::string& pool) {
    out.kind = SectionKind::Number;
    std::size_t exponent = raw.size(), dot = raw.size(), slash = raw.size();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i].kind == Raw::Exponent && exponent == raw.size()) {
        bool digitBefore = false;
        for (std::size_t j = 0; j < i; ++j) digitBefore = digitBefore || raw[j].kind == Raw::Digit;
        if (digitBefore) exponent = i;
      }
      if (raw[i].kind == Raw::Dot && dot == raw.size() && exponent == raw.size()) dot = i;
      if (raw[i].kind == Raw::Slash && slash == raw.size()) slash = i;
    }
    // A fraction: digit placeholders (the numerator) before the '/', and a fixed
    // denominator or placeholders after it, literal text allowed on either side of the '/'
    // ("# ?=/=?" shows 2.75 as 2 3=/=4).
    std::size_t numeratorBegin = raw.size();
    if (slash != raw.size()) {
      auto literal = [&](const RawToken& t) { return t.kind == Raw::Literal; };
      std::size_t j = slash;
      while (j > 0 && literal(raw[j - 1])) --j;
      std::size_t begin = j;
      while (begin > 0 && raw[begin - 1].kind == Raw::Digit) --begin;
      std::size_t k = slash + 1;
      while (k < raw.size() && literal(raw[k])) ++k;
      std::size_t end = k;
      if (raw[slash].count == 0) {
        while (end < raw.size() && raw[end].kind == Raw::Digit) ++end;
      }
      if (begin < j && (raw[slash].count != 0 || end > k)) {
        if (dot != raw.size() || exponent != raw.size()) return false;
        for (std::size_t m = end; m < raw.size(); ++m) {
          if (raw[m].kind == Raw::Digit) return false;
        }
        out.kind = SectionKind::Fraction;
        out.fixedDenominator = raw[slash].count;
        numeratorBegin = begin;
      }
    }

    std::vector<DigitRole> roles(raw.size(), DigitRole::Integer);
    int counts[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i].kind != Raw::Digit) continue;
      DigitRole role = DigitRole::Integer;
      if (out.kind == SectionKind::Fraction) {
        role = i < numeratorBegin ? DigitRole::Integer
               : i < slash        ? DigitRole::Numerator
                                  : DigitRole::Denominator;
      } else if (i > exponent) {
        role = DigitRole::ExponentDigit;
      } else if (i > dot) {
        role = DigitRole::Decimal;
      }
      roles[i] = role;
      ++counts[static_cast<int>(role)];
      if (out.kind == SectionKind::Fraction) {
        const char ch = raw[i].ch;
        if (role != DigitRole::Denominator) out.separatorBlanks = out.separatorBlanks || ch == '?';
        out.fractionBlanks = out.fractionBlanks || ch == '?';
        out.numeratorZero = out.numeratorZero || (role == DigitRole::Numerator && ch == '0');
        if (role == DigitRole::Denominator && ch == '0') ++out.denominatorZeros;
      }
    }
    out.integerDigits = counts[static_cast<int>(DigitRole::Integer)];
    out.decimalDigits = counts[static_cast<int>(DigitRole::Decimal)];
    out.exponentDigits = counts[static_cast<int>(DigitRole::ExponentDigit)];
    out.numeratorDigits = counts[static_cast<int>(DigitRole::Numerator)];
    out.denominatorDigits = counts[static_cast<int>(DigitRole::Denominator)];
    out.hasDigits = out.integerDigits + out.decimalDigits + out.exponentDigits +
                        out.numeratorDigits + out.denominatorDigits >
                    0;

    int seen[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const RawToken& t = raw[i];
      Token token;
      switch (t.kind) {
        case Raw::Digit: {
          const DigitRole role = roles[i];
          const int index = seen[static_cast<int>(role)]++;
          const int total = counts[static_cast<int>(role)];
          token.kind = TokenKind::Digit;
          token.role = role;
          token.placeholder = t.ch;
          const bool fromRight = role == DigitRole::Integer || role == DigitRole::Numerator ||
                                 role == DigitRole::ExponentDigit;
          token.offset = static_cast<std::uint32_t>(fromRight ? total - 1 - index : index);
          if (out.kind == SectionKind::Fraction) {
            const auto here = static_cast<std::uint32_t>(out.tokens.size());
            if (role == DigitRole::Integer) out.fractionMiddle = here + 1;
            if (role == DigitRole::Numerator && index == 0) out.fractionNumerator = here;
            if (role == DigitRole::Denominator) out.fractionEnd = here + 1;
          }
          break;
        }
        case Raw::Dot:
          if (i != dot) {
            appendLiteral(".", out, pool);
            continue;
          }
          token.kind = TokenKind::DecimalPoint;
          break;
        case Raw::Exponent:
          if (i != exponent) {
            appendAsLiteral(t, out, pool);
            continue;
          }
          token.kind = TokenKind::Exponent;
          out.scientific = true;
          token.placeholder = t.ch;
          token.plus = t.flag;
          break;
        case Raw::Slash:
          if (i != slash || out.kind != SectionKind::Fraction) {
            appendAsLiteral(t, out, pool);
            continue;
          }
          token.kind = TokenKind::FractionSlash;
          out.fractionEnd = static_cast<std::uint32_t>(out.tokens.size()) + 1;
          break;
        case Raw::Percent:
          out.decimalShift += 2;
          appendLiteral("%", out, pool);
          continue;
        case Raw::Comma:
          i = comma(raw, roles, i, out, pool);
          continue;
        default:
          appendAsLiteral(t, out, pool);
          continue;
      }
      out.tokens.push_back(token);
    }
    // A scientific number neither scales nor takes '%' as a hundredfold: "#%E+0" with
    // 123456 is 1%E+5, "#E+0," 1E+5 (the scaling comma shows nothing).
    if (out.scientific) out.decimalShift = 0;
    // Beyond any real use; keeps every rendered number within a few hundred characters.
    if (out.decimalShift > kMaxShift || out.decimalShift < -kMaxShift) return false;
    return true;
  }

  // A run of commas starting at i: thousands separators when a digit placeholder of the
  // integer part follows, scaling by 1000 each when they close the digits, literal commas
  // elsewhere. Returns the index of the run's last comma.
  std::size_t comma(const std::vector<RawToken>& raw, const std::vector<DigitRole>& roles,
                    std::size_t i, Section& out, std::string& pool) {
    std::size_t end = i;
    while (end + 1 < raw.size() && raw[end + 1].kind == Raw::Comma) ++end;
    const bool afterDigit = i > 0 && raw[i - 1].kind == Raw::Digit;
    const std::size_t next = end + 1;
    const bool beforeDigit = next < raw.size() && raw[next].kind == Raw::Digit;
    if (afterDigit && beforeDigit) {
      if (roles[next] == DigitRole::Integer && roles[i - 1] == DigitRole::Integer) {
        out.grouping = true;
      }
    } else if (afterDigit) {
      out.decimalShift -= 3 * static_cast<int>(end - i + 1);
    } else {
      for (std::size_t k = i; k <= end; ++k) appendLiteral(",", out, pool);
    }
    return end;
  }
  const Lexer& m_lexer;
};

}  // namespace

std::optional<CompiledCode> parseFormatCode(std::string_view code) {
  Lexer lexer;
  if (!lexer.lex(code, true)) return std::nullopt;
  CompiledCode compiled;
  compiled.count = static_cast<int>(lexer.sections().size());
  for (std::size_t i = 0; i < lexer.sections().size(); ++i) {
    const RawSection& section = lexer.sections()[i];
    compiled.sections[i].names = calendarNamesFor(section.lcid);
    if (section.replacement.empty()) {
      if (!Classifier(lexer).finish(section, compiled.sections[i], compiled.pool)) {
        return std::nullopt;
      }
      continue;
    }
    // A system date or time tag stands for the whole section: its own codes are ignored.
    Lexer system;
    system.lex(section.replacement, false);
    RawSection replaced = system.sections().back();
    replaced.compare = section.compare;
    replaced.limit = section.limit;
    if (!Classifier(system).finish(replaced, compiled.sections[i], compiled.pool)) {
      return std::nullopt;
    }
  }
  return compiled;
}

}  // namespace excel::nf
