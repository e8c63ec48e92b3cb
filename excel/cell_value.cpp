#include "excel/cell_value.h"

#include <utility>

namespace excel {
namespace {

constexpr std::pair<std::uint8_t, std::string_view> kErrors[] = {
    {kErrorNull, "#NULL!"},   {kErrorDiv0, "#DIV/0!"},
    {kErrorValue, "#VALUE!"}, {kErrorRef, "#REF!"},
    {kErrorName, "#NAME?"},   {kErrorNum, "#NUM!"},
    {kErrorNA, "#N/A"},       {kErrorGettingData, "#GETTING_DATA"},
};

}  // namespace

std::optional<std::string_view> errorText(std::uint8_t code) {
  for (const auto& [c, text] : kErrors) {
    if (c == code) return text;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> errorCodeFromText(std::string_view text) {
  for (const auto& [c, t] : kErrors) {
    if (t == text) return c;
  }
  return std::nullopt;
}

}  // namespace excel
