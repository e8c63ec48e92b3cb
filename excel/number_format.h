#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace excel {

// The en-US code of built-in number format `id` (0 "General", 14 "m/d/yyyy", ...), for the
// ids 0-81 (East Asian and Thai ids as their nearest en-US format); empty for any other id.
std::string_view builtinFormatCode(std::uint32_t id);

// A number format code parsed once into sections and tokens, then used to render any
// number of values exactly as Excel shows them in a column wide enough for the text
// (never "####"), with the en-US conventions. Immutable after parse(): any thread.
class NumberFormat {
 public:
  // Parses `code`. Never throws: a code Excel would refuse renders as General.
  static std::shared_ptr<const NumberFormat> parse(std::string_view code);
  virtual ~NumberFormat() = default;

  // Appends the displayed text of a number (a date serial in the 1900 or 1904 system).
  virtual void formatNumber(double value, bool date1904, std::string& out) const = 0;
  // Appends the displayed text of a text value (the text section, "@", when the code has one).
  virtual void formatText(std::string_view text, std::string& out) const = 0;
};

}  // namespace excel
