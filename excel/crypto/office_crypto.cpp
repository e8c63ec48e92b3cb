#include "excel/crypto/office_crypto.h"

namespace excel::crypto {

std::optional<std::string> decryptOfficePackage(std::string_view, std::string_view,
                                                const std::vector<std::string>&) {
  return std::nullopt;
}

std::optional<std::string> decryptBiffStream(std::string_view, std::size_t, bool,
                                             const std::vector<std::string>&) {
  return std::nullopt;
}

}  // namespace excel::crypto
