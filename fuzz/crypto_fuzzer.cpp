// Feeds arbitrary encryption information through both decryption entry points with the
// built-in default password. Either may refuse the bytes with an AutomationError, but must
// never crash, hang or allocate without bound, and what it returns must keep its promises.
//
// Input: the first byte chooses. Even: an Office Open XML package, the next two bytes
// (little-endian) the length of EncryptionInfo, then EncryptionInfo and EncryptedPackage.
// Odd: a BIFF workbook stream follows; bit 1 says BIFF8, and the stream's first FILEPASS
// record (or, without one, the offset in the byte's upper six bits) is the one decrypted.
//
// Fuzzing builds cap the Agile spin count at 1,000 (QUARRIX_FUZZING), so that one input costs
// milliseconds; the seeds in fuzz/corpus/crypto use spin counts below it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "excel/automation_error.h"
#include "excel/crypto/office_crypto.h"

namespace {

const std::vector<std::string> kPasswords = {"VelvetSweatshop"};

std::uint16_t u16At(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

std::optional<std::size_t> firstFilePass(std::string_view stream) {
  std::size_t position = 0;
  while (position + 4 <= stream.size()) {
    if (u16At(stream, position) == 0x002F) return position;
    position += 4 + u16At(stream, position + 2);
  }
  return std::nullopt;
}

void fuzzPackage(std::string_view input) {
  if (input.size() < 2) return;
  const std::size_t infoSize = std::min<std::size_t>(u16At(input, 0), input.size() - 2);
  const std::string_view info = input.substr(2, infoSize);
  const std::string_view package = input.substr(2 + infoSize);
  try {
    const std::optional<std::string> plain =
        excel::crypto::decryptOfficePackage(info, package, kPasswords);
    // The package is never larger than the cipher text it came from.
    if (plain && plain->size() > package.size()) __builtin_trap();
  } catch (const excel::AutomationError&) {
  }
}

void fuzzStream(std::uint8_t selector, std::string_view stream) {
  const bool biff8 = (selector & 2) != 0;
  const std::size_t filePass = firstFilePass(stream).value_or(selector >> 2);
  try {
    const std::optional<std::string> plain =
        excel::crypto::decryptBiffStream(stream, filePass, biff8, kPasswords);
    if (!plain) return;
    // Same length, and everything up to the end of FILEPASS as it was.
    if (plain->size() != stream.size()) __builtin_trap();
    const std::size_t clear = filePass + 4 + u16At(stream, filePass + 2);
    if (plain->compare(0, clear, stream.substr(0, clear)) != 0) __builtin_trap();
  } catch (const excel::AutomationError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if ((data[0] & 1) == 0) {
    fuzzPackage(input.substr(1));
  } else {
    fuzzStream(data[0], input.substr(1));
  }
  return 0;
}
