// decryptBiffStream of office_crypto.h: the FILEPASS record and the walk over the records.
#include <algorithm>
#include <optional>

#include "excel/crypto/biff_key_stream.h"
#include "excel/crypto/encryption_header.h"
#include "excel/crypto/office_crypto.h"

namespace excel::crypto {
namespace {

constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::size_t kRecordHeaderBytes = 4;

// Records whose bodies stay readable in an encrypted stream, so that a reader can find the
// encryption and the sharing state before it has a password.
bool isNeverEncrypted(std::uint16_t type) {
  switch (type) {
    case 0x0809:  // BOF
    case 0x0009:  // BOF of BIFF2
    case 0x0209:  // BOF of BIFF3
    case 0x0409:  // BOF of BIFF4
    case kFilePass:
    case 0x0194:  // USREXCL
    case 0x0195:  // FILELOCK
    case 0x00E1:  // INTERFACEHDR
    case 0x0196:  // RRDINFO
    case 0x0138:  // RRDHEAD
      return true;
    default:
      return false;
  }
}

std::uint16_t u16At(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

// Decrypts, in place, every encrypted byte of the records after FILEPASS. The key stream is
// positional: a byte's stream offset alone decides how it is decrypted, so the bytes left in
// clear (headers, whole records, BOUNDSHEET's stream offset) need no bookkeeping.
void decryptRecords(std::string& stream, std::size_t first, BiffKeyStream& keys) {
  std::size_t position = first;
  while (position + kRecordHeaderBytes <= stream.size()) {
    const std::uint16_t type = u16At(stream, position);
    const std::size_t size = u16At(stream, position + 2);
    const std::size_t body = position + kRecordHeaderBytes;
    // A record cut short by the stream's end is decrypted as far as it goes; the record
    // reader reports the damage.
    const std::size_t end = std::min(body + size, stream.size());
    if (!isNeverEncrypted(type)) {
      const std::size_t start = type == kBoundSheet ? std::min(body + 4, end) : body;
      keys.decrypt(stream, start, end - start, size);
    }
    position = body + size;
  }
}

std::optional<std::string> decryptWith(std::string_view stream, std::size_t first,
                                       const std::vector<std::string>& passwords,
                                       const auto& keyStreamFor) {
  for (const std::string& password : passwords) {
    std::unique_ptr<BiffKeyStream> keys = keyStreamFor(password);
    if (!keys) continue;
    std::string out(stream);
    decryptRecords(out, first, *keys);
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> decryptBiffStream(std::string_view stream, std::size_t filePassOffset,
                                             bool biff8,
                                             const std::vector<std::string>& passwords) {
  if (filePassOffset > stream.size() || stream.size() - filePassOffset < kRecordHeaderBytes) {
    damaged("the FILEPASS record at offset " + std::to_string(filePassOffset) +
            " lies past the end of the workbook stream");
  }
  if (u16At(stream, filePassOffset) != kFilePass) {
    damaged("the record at offset " + std::to_string(filePassOffset) + " is not FILEPASS");
  }
  const std::size_t size = u16At(stream, filePassOffset + 2);
  const std::size_t body = filePassOffset + kRecordHeaderBytes;
  if (size > stream.size() - body) damaged("the FILEPASS record is cut short");
  ByteReader reader(stream.substr(body, size), "the FILEPASS record");
  const std::size_t first = body + size;

  // BIFF5/7 knows XOR obfuscation only, and its FILEPASS has no type field.
  const std::uint16_t type = biff8 ? reader.u16() : 0;
  if (type == 0) {
    const std::uint16_t key = reader.u16();
    const std::uint16_t verifier = reader.u16();
    return decryptWith(stream, first, passwords, [&](const std::string& password) {
      return xorKeyStream(password, key, verifier);
    });
  }
  if (type != 1) {
    unsupported("the FILEPASS encryption type " + std::to_string(type));
  }
  const std::uint16_t major = reader.u16();
  const std::uint16_t minor = reader.u16();
  if (major == 1 && minor == 1) {
    const std::string salt(reader.bytes(16, "the salt"));
    const std::string verifier(reader.bytes(16, "the encrypted verifier"));
    const std::string verifierHash(reader.bytes(16, "the encrypted verifier hash"));
    return decryptWith(stream, first, passwords, [&](const std::string& password) {
      return rc4KeyStream(password, salt, verifier, verifierHash);
    });
  }
  if ((major == 2 || major == 3 || major == 4) && minor == 2) {
    const EncryptionHeader header = readEncryptionHeader(reader, "the FILEPASS record");
    if (header.algorithm != kAlgorithmRc4) {
      unsupported("AES encryption of an .xls workbook");
    }
    return decryptWith(stream, first, passwords, [&](const std::string& password) {
      return cryptoApiKeyStream(password, header);
    });
  }
  unsupported("the FILEPASS RC4 encryption version " + std::to_string(major) + "." +
              std::to_string(minor));
}

}  // namespace excel::crypto
