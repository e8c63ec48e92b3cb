#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace excel::crypto {

// Decrypts an encrypted Office Open XML package: the EncryptionInfo and EncryptedPackage
// streams of its compound file, under ECMA-376 Standard or Agile encryption. Returns the
// package (a ZIP) for the first of `passwords` that opens it, nullopt when none does.
// Throws AutomationError::openFailed naming the reason when the encryption information is
// damaged or of a kind no Excel writes.
std::optional<std::string> decryptOfficePackage(std::string_view encryptionInfo,
                                                std::string_view encryptedPackage,
                                                const std::vector<std::string>& passwords);

// Decrypts a BIFF workbook stream (BIFF5/7 or BIFF8) protected by the FILEPASS record whose
// header begins at byte `filePassOffset` of `stream`: XOR obfuscation, RC4 or CryptoAPI RC4.
// Returns the whole stream with every encrypted record body decrypted in place (record
// headers, and the records that are never encrypted, as they were; FILEPASS itself kept, so
// that every offset stays valid), for the first of `passwords` that opens it; nullopt when
// none does. `biff8` tells the FILEPASS layout: BIFF5/7 knows only XOR obfuscation.
// Throws AutomationError::openFailed naming the reason for a damaged or unknown FILEPASS.
std::optional<std::string> decryptBiffStream(std::string_view stream, std::size_t filePassOffset,
                                             bool biff8, const std::vector<std::string>& passwords);

}  // namespace excel::crypto
