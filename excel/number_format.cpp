#include "excel/number_format.h"

#include <cmath>

#include "excel/number_format_code.h"
#include "excel/number_format_datetime.h"
#include "excel/number_format_general.h"
#include "excel/number_format_numeric.h"
#include "excel/number_format_parser.h"

namespace excel {
namespace {

using nf::Compare;
using nf::Section;
using nf::SectionKind;
using nf::TokenKind;

bool matches(Compare compare, double limit, double value) {
  switch (compare) {
    case Compare::Less:
      return value < limit;
    case Compare::LessEqual:
      return value <= limit;
    case Compare::Greater:
      return value > limit;
    case Compare::GreaterEqual:
      return value >= limit;
    case Compare::Equal:
      return value == limit;
    case Compare::NotEqual:
      return value != limit;
    case Compare::None:
      break;
  }
  return true;
}

// A condition that no positive number meets marks a section written for negative numbers,
// which then shows them without a minus sign, as the second section of "0;(0)" does.
bool onlyNonPositive(Compare compare, double limit) {
  switch (compare) {
    case Compare::Less:
    case Compare::LessEqual:
    case Compare::Equal:
      return limit <= 0;
    default:
      return false;
  }
}

// The code of a format that shows everything as General (also what an invalid code shows).
class GeneralFormat final : public NumberFormat {
 public:
  void formatNumber(double value, bool, std::string& out) const override {
    nf::Sink sink(out);
    nf::appendGeneral(value, sink);
  }
  void formatText(std::string_view text, std::string& out) const override { out.append(text); }
};

class CompiledFormat final : public NumberFormat {
 public:
  explicit CompiledFormat(nf::CompiledCode code) : m_code(std::move(code)) {
    m_numericSections = m_code.count;
    if (m_code.count == 4) {
      m_numericSections = 3;
      m_textSection = 3;
    } else if (m_code.sections[m_code.count - 1].kind == SectionKind::Text) {
      m_numericSections = m_code.count - 1;
      m_textSection = m_code.count - 1;
    }
    m_conditional = m_code.sections[0].compare != Compare::None ||
                    (m_numericSections > 1 && m_code.sections[1].compare != Compare::None);
  }

  void formatNumber(double value, bool date1904, std::string& out) const override {
    const std::size_t size = out.size();
    nf::Sink sink(out);
    if (!render(value, date1904, sink)) {
      // A value the section cannot show keeps its value rather than turning into ####.
      sink.flush();
      out.resize(size);
      nf::appendGeneral(value, sink);
    }
  }

  void formatText(std::string_view text, std::string& out) const override {
    if (m_textSection < 0) {
      out.append(text);
      return;
    }
    // A text section without '@' shows its literals only.
    for (const nf::Token& token : m_code.sections[m_textSection].tokens) {
      if (token.kind == TokenKind::Literal) {
        out.append(m_code.pool, token.offset, token.length);
      } else if (token.kind == TokenKind::TextValue || token.kind == TokenKind::General) {
        out.append(text);
      }
    }
  }

 private:
  // Renders through the section the value selects; false when that section cannot show it.
  bool render(double value, bool date1904, nf::Sink& out) const {
    if (!std::isfinite(value) || m_numericSections == 0) return false;
    if (value == 0) value = 0;  // -0 is zero
    bool minus = false;
    const int index = m_conditional ? chooseConditional(value, minus) : choose(value, minus);
    if (index < 0) return false;
    const Section& section = m_code.sections[index];
    const double magnitude = std::fabs(value);
    switch (section.kind) {
      case SectionKind::Empty:
        return true;
      case SectionKind::Text:
        return false;
      case SectionKind::Date:
        // Elapsed time shows a negative duration ("-28" hours); other dates and times cannot
        // show a negative value.
        if (minus && (!section.elapsed || section.needsCalendar)) return false;
        return nf::appendDateTime(section, m_code.pool, magnitude, date1904, minus, out);
      case SectionKind::General:
        if (minus) out.put('-');
        for (const nf::Token& token : section.tokens) {
          if (token.kind == TokenKind::General) {
            nf::appendGeneral(magnitude, out);
          } else {
            out.put(std::string_view(m_code.pool).substr(token.offset, token.length));
          }
        }
        return true;
      case SectionKind::Number:
      case SectionKind::Fraction:
        return nf::appendNumber(section, m_code.pool, magnitude, minus, out);
    }
    return false;
  }

  // Sections without conditions: positive; negative; zero.
  int choose(double value, bool& minus) const {
    if (m_numericSections == 1) {
      minus = value < 0;
      return 0;
    }
    if (value < 0) return 1;
    if (value == 0 && m_numericSections >= 3) return 2;
    return 0;
  }

  // Sections with conditions: the first section whose condition holds, where a missing
  // condition defaults to [>0] (or [>=0] without a zero section) for the first and [<0]
  // for the second; a third section takes everything else. A value that no section takes
  // shows as General.
  int chooseConditional(double value, bool& minus) const {
    const Section& first = m_code.sections[0];
    const Compare firstCompare = first.compare != Compare::None ? first.compare
                                 : m_numericSections >= 3       ? Compare::Greater
                                                                : Compare::GreaterEqual;
    int index = -1;
    if (matches(firstCompare, first.compare != Compare::None ? first.limit : 0, value)) {
      index = 0;
    } else if (m_numericSections >= 2) {
      const Section& second = m_code.sections[1];
      const bool explicitSecond = second.compare != Compare::None;
      if (matches(explicitSecond ? second.compare : Compare::Less,
                  explicitSecond ? second.limit : 0, value)) {
        index = 1;
      } else if (m_numericSections >= 3) {
        index = 2;
      } else if (!explicitSecond) {
        index = 1;
      }
    }
    if (index < 0) return index;
    const Section& chosen = m_code.sections[index];
    const bool negativeSection = chosen.compare != Compare::None
                                     ? onlyNonPositive(chosen.compare, chosen.limit)
                                     : index == 1;
    minus = value < 0 && !negativeSection;
    return index;
  }

  nf::CompiledCode m_code;
  int m_numericSections = 0;
  int m_textSection = -1;
  bool m_conditional = false;
};

}  // namespace

std::shared_ptr<const NumberFormat> NumberFormat::parse(std::string_view code) {
  if (code.empty()) return std::make_shared<GeneralFormat>();
  std::optional<nf::CompiledCode> compiled = nf::parseFormatCode(code);
  if (!compiled) return std::make_shared<GeneralFormat>();
  return std::make_shared<CompiledFormat>(std::move(*compiled));
}

}  // namespace excel
