#include "excel/crypto/office_crypto.h"

#include "excel/crypto/agile_encryption.h"
#include "excel/crypto/encryption_bytes.h"
#include "excel/crypto/standard_encryption.h"

namespace excel::crypto {

std::optional<std::string> decryptOfficePackage(std::string_view encryptionInfo,
                                                std::string_view encryptedPackage,
                                                const std::vector<std::string>& passwords) {
  ByteReader reader(encryptionInfo, "EncryptionInfo");
  const std::uint16_t major = reader.u16();
  const std::uint16_t minor = reader.u16();
  if (major == 4 && minor == 4) {
    reader.u32();  // reserved: 0x40
    return decryptAgilePackage(reader.rest(), encryptedPackage, passwords);
  }
  if ((major == 2 || major == 3 || major == 4) && minor == 2) {
    return decryptStandardPackage(reader.rest(), encryptedPackage, passwords);
  }
  if ((major == 3 || major == 4) && minor == 3) {
    unsupported("extensible encryption (EncryptionInfo version " + std::to_string(major) + ".3)");
  }
  unsupported("the encryption of EncryptionInfo version " + std::to_string(major) + "." +
              std::to_string(minor));
}

}  // namespace excel::crypto
