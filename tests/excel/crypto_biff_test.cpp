#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "crypto_test_support.h"
#include "excel/automation_error.h"
#include "excel/crypto/office_crypto.h"
#include "excel/crypto/xor_obfuscation.h"
#include "failure_text.h"

namespace {

using crypto_test::fixtureStream;
using crypto_test::le16;
using crypto_test::le32;
using crypto_test::u16At;
using excel::crypto::decryptBiffStream;

const std::string kDefault = "VelvetSweatshop";
constexpr std::uint16_t kFilePass = 0x002F;

struct Record {
  std::uint16_t type;
  std::size_t offset;  // of the header
  std::string body;
};

// The records of a BIFF stream; fails the test unless they fill it exactly.
std::vector<Record> records(std::string_view stream) {
  std::vector<Record> out;
  std::size_t position = 0;
  while (position + 4 <= stream.size()) {
    const std::size_t size = u16At(stream, position + 2);
    if (position + 4 + size > stream.size()) break;
    out.push_back(
        {u16At(stream, position), position, std::string(stream.substr(position + 4, size))});
    position += 4 + size;
  }
  EXPECT_EQ(position, stream.size()) << "the records do not fill the stream";
  return out;
}

std::size_t filePassOffset(std::string_view stream) {
  for (const Record& record : records(stream)) {
    if (record.type == kFilePass) return record.offset;
  }
  throw std::runtime_error("no FILEPASS");
}

std::string decodeUtf16(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = u16At(bytes, i);
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      out += {static_cast<char>(0xC0 | (unit >> 6)), static_cast<char>(0x80 | (unit & 0x3F))};
    } else {
      out +=
          {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
           static_cast<char>(0x80 | (unit & 0x3F))};
    }
  }
  return out;
}

// A BIFF8 string of `count` characters at `at`: option byte, the counts of formatting runs
// and of phonetic data when it says so, then 8- or 16-bit characters.
std::string biff8Chars(std::string_view body, std::size_t at, std::size_t count) {
  const auto options = static_cast<std::uint8_t>(body[at]);
  const bool wide = (options & 1) != 0;
  const std::size_t skip = 1 + ((options & 0x08) != 0 ? 2 : 0) + ((options & 0x04) != 0 ? 4 : 0);
  const std::string_view chars = body.substr(at + skip, count * (wide ? 2 : 1));
  return wide ? decodeUtf16(chars) : std::string(chars);
}

struct Readable {
  std::vector<std::string> sheets;
  std::string firstSharedString;
};

// What the decrypted stream says: sheet names (each sheet's stream offset pointing at its
// BOF, which only holds if BOUNDSHEET's offset was left in clear) and the first SST string.
Readable readable(std::string_view stream) {
  Readable out;
  for (const Record& record : records(stream)) {
    if (record.type == 0x0085) {
      const std::uint32_t offset = static_cast<std::uint8_t>(record.body[0]) |
                                   (static_cast<std::uint8_t>(record.body[1]) << 8) |
                                   (static_cast<std::uint8_t>(record.body[2]) << 16);
      EXPECT_LT(offset + 2u, stream.size());
      if (offset + 2 < stream.size()) {
        EXPECT_EQ(u16At(stream, offset), 0x0809);
      }
      out.sheets.push_back(biff8Chars(record.body, 7, static_cast<std::uint8_t>(record.body[6])));
    } else if (record.type == 0x00FC && record.body.size() > 11) {
      out.firstSharedString = biff8Chars(record.body, 10, u16At(record.body, 8));
    }
  }
  return out;
}

// Decryption keeps every record header, the FILEPASS record and every BOF as they were.
void expectLayoutKept(std::string_view encrypted, std::string_view decrypted) {
  ASSERT_EQ(decrypted.size(), encrypted.size());
  const std::vector<Record> before = records(encrypted);
  const std::vector<Record> after = records(decrypted);
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].type, before[i].type);
    EXPECT_EQ(after[i].offset, before[i].offset);
    if (before[i].type == kFilePass || before[i].type == 0x0809) {
      EXPECT_EQ(after[i].body, before[i].body);
    }
  }
}

struct RealStream {
  const char* file;
  const char* password;
  Readable expected;
};

// POI's protected .xls files and the generator's: XOR obfuscation, RC4 with MD5 keys,
// CryptoAPI RC4 with SHA-1 keys (128 bits in POI's file, 40 in the generator's), each of
// them once with the default password.
TEST(BiffStreamDecryption, real_workbooks_read_with_their_password_only) {
  const RealStream cases[] = {
      {"poi_abc_xor.xls", "abc", {{"Sheet1"}, ""}},
      {"poi_password_rc4.xls",
       "password",
       {{"\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82"
         "1",
         "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82"
         "2",
         "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82"
         "3"},
        "A ZIP bomb is a variant of mail-bombing."}},
      {"poi_default_password_rc4.xls",
       "VelvetSweatshop",
       {{"Sheet1", "Sheet2", "Sheet3"}, "test cell value"}},
      {"poi_freedom_cryptoapi.xls", "freedom", {{"Sheet1"}, "hello there!"}},
      {"password_secret.xls", "secret", {{"Secret"}, "the password is secret"}},
      {"default_password_xor.xls",
       "VelvetSweatshop",
       {{"Default password"}, "opens without asking"}},
      {"default_password_cryptoapi.xls",
       "VelvetSweatshop",
       {{"Default password"}, "opens without asking"}},
  };
  for (const RealStream& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string stream = fixtureStream(c.file, "Workbook");
    const std::size_t filePass = filePassOffset(stream);
    EXPECT_FALSE(decryptBiffStream(stream, filePass, true, {"", "wrong", "Password"}));
    const std::optional<std::string> plain =
        decryptBiffStream(stream, filePass, true, {"x", c.password});
    ASSERT_TRUE(plain);
    expectLayoutKept(stream, *plain);
    Readable found = readable(*plain);
    found.firstSharedString =
        found.firstSharedString.substr(0, std::strlen(c.expected.firstSharedString.c_str()));
    EXPECT_EQ(found.sheets, c.expected.sheets);
    EXPECT_EQ(found.firstSharedString, c.expected.firstSharedString);
  }
}

TEST(BiffStreamDecryption, xor_workbook_cells_come_out_as_stored) {
  // POI's tests give column A of this file as 1, 2, 3.
  const std::string stream = fixtureStream("poi_abc_xor.xls", "Workbook");
  const auto plain = decryptBiffStream(stream, filePassOffset(stream), true, {"abc"});
  ASSERT_TRUE(plain);
  std::vector<double> columnA;
  for (const Record& record : records(*plain)) {
    if (record.type == 0x0203 && u16At(record.body, 2) == 0) {
      double value;
      std::memcpy(&value, record.body.data() + 6, 8);
      columnA.push_back(value);
    }
  }
  EXPECT_EQ(columnA, (std::vector<double>{1, 2, 3}));
}

// The records a writer leaves in clear inside an encrypted stream.
bool staysClear(std::uint16_t type) {
  return type == 0x0809 || type == kFilePass || type == 0x0194 || type == 0x0195 ||
         type == 0x00E1 || type == 0x0196 || type == 0x0138;
}

// Calls encryptByte(stream, offset, recordSize) for every byte a writer encrypts after the
// record at `filePass`.
void forEachEncryptedByte(
    std::string& stream, std::size_t filePass,
    const std::function<void(std::string&, std::size_t, std::size_t)>& encryptByte) {
  for (const Record& record : records(stream)) {
    if (record.offset <= filePass || staysClear(record.type)) continue;
    const std::size_t body = record.offset + 4;
    for (std::size_t p = body + (record.type == 0x0085 ? 4 : 0); p < body + record.body.size();
         ++p) {
      encryptByte(stream, p, record.body.size());
    }
  }
}

// A plain stream obfuscated with `password`, its FILEPASS (type 0) body rewritten to match.
std::string xorObfuscated(std::string plain, std::size_t filePass, std::string_view password,
                          bool biff8) {
  const std::string bytes = excel::crypto::xorPasswordBytes(password);
  const std::string fields = le16(excel::crypto::xorObfuscationKey(bytes)) +
                             le16(excel::crypto::xorPasswordVerifier(bytes));
  plain.replace(filePass + 4 + (biff8 ? 2 : 0), 4, fields);
  const auto array = excel::crypto::xorArray(bytes);
  forEachEncryptedByte(plain, filePass, [&](std::string& s, std::size_t p, std::size_t size) {
    s[p] = static_cast<char>(
        excel::crypto::xorEncryptByte(static_cast<std::uint8_t>(s[p]), array[(p + size) % 16]));
  });
  return plain;
}

TEST(BiffStreamDecryption, default_password_xor_workbook_opens) {
  const std::string encrypted = fixtureStream("poi_abc_xor.xls", "Workbook");
  const std::size_t filePass = filePassOffset(encrypted);
  const std::string plain = *decryptBiffStream(encrypted, filePass, true, {"abc"});
  const std::string protectedStream = xorObfuscated(plain, filePass, kDefault, true);
  ASSERT_NE(protectedStream, plain);
  EXPECT_FALSE(decryptBiffStream(protectedStream, filePass, true, {"abc"}));
  std::string expected = plain;
  expected.replace(filePass + 6, 4, protectedStream.substr(filePass + 6, 4));
  EXPECT_EQ(decryptBiffStream(protectedStream, filePass, true, {"abc", kDefault}), expected);
}

// Excel 5.0/95 streams: FILEPASS is the key and verifier alone, BOUNDSHEET names are bytes.
TEST(BiffStreamDecryption, biff5_xor_stream_opens) {
  std::string bof = le16(0x0500) + le16(0x0005) + le16(0x0DBB) + le16(0x07CC);
  std::string sheetBof = le16(0x0500) + le16(0x0010) + le16(0x0DBB) + le16(0x07CC);
  const auto record = [](std::uint16_t type, std::string_view body) {
    return le16(type) + le16(static_cast<std::uint32_t>(body.size())) + std::string(body);
  };
  std::string globals = record(0x0809, bof) + record(kFilePass, std::string(4, '\0'));
  const std::string name = "Quarterly figures";
  const std::size_t sheetAt = globals.size() + 4 + 7 + name.size() + 4;
  globals += record(0x0085, le32(static_cast<std::uint32_t>(sheetAt)) + std::string(2, '\0') +
                                static_cast<char>(name.size()) + name);
  globals += record(0x000A, "");
  std::string number = le16(0) + le16(0) + le16(15);
  const double value = 1234.5;
  number.append(reinterpret_cast<const char*>(&value), 8);
  const std::string plain =
      globals + record(0x0809, sheetBof) + record(0x0203, number) + record(0x000A, "");
  ASSERT_EQ(u16At(plain, sheetAt), 0x0809);

  constexpr std::size_t kFilePassAt = 12;
  const std::string protectedStream = xorObfuscated(plain, kFilePassAt, kDefault, false);
  ASSERT_EQ(protectedStream.find(name), std::string::npos);
  EXPECT_FALSE(decryptBiffStream(protectedStream, kFilePassAt, false, {"velvetsweatshop"}));
  EXPECT_EQ(decryptBiffStream(protectedStream, kFilePassAt, false, {kDefault}),
            plain.substr(0, 16) + protectedStream.substr(16, 4) + plain.substr(20));
}

// A CryptoAPI stream re-encrypted with `password`: new salt and verifier in the FILEPASS
// header, `keyBits` in place of its key size, every encrypted byte under RC4 keys made
// here from SHA-1(SHA-1(salt + password) + block).
std::string cryptoApiEncrypted(std::string plain, std::size_t filePass, std::string_view password,
                               std::uint32_t keyBits) {
  const std::size_t body = filePass + 4;
  const std::size_t headerSize = u16At(plain, body + 10);
  const std::size_t saltAt = body + 14 + headerSize + 4;
  const std::string salt = crypto_test::pattern(16, 9);
  const std::string initial =
      crypto_test::hashOf(crypto_test::HashAlgorithm::kSha1, {salt, crypto_test::utf16(password)});
  const auto keyFor = [&](std::uint32_t block) {
    std::string key = crypto_test::hashOf(crypto_test::HashAlgorithm::kSha1, {initial, le32(block)})
                          .substr(0, keyBits / 8);
    if (keyBits == 40) key.resize(16, '\0');
    return key;
  };
  std::string verifier = crypto_test::pattern(16, 10);
  std::string verifierHash = crypto_test::hashOf(crypto_test::HashAlgorithm::kSha1, {verifier});
  excel::crypto::Rc4 first(keyFor(0));
  first.apply(verifier.data(), verifier.size());
  first.apply(verifierHash.data(), verifierHash.size());
  plain.replace(body + 14 + 16, 4, le32(keyBits));
  plain.replace(saltAt, 16 + 16, salt + verifier);
  plain.replace(saltAt + 36, 20, verifierHash);

  std::string keyStream;
  for (std::uint32_t block = 0; keyStream.size() < plain.size(); ++block) {
    std::string bytes(1024, '\0');
    excel::crypto::Rc4(keyFor(block)).apply(bytes.data(), bytes.size());
    keyStream += bytes;
  }
  forEachEncryptedByte(plain, filePass, [&](std::string& s, std::size_t p, std::size_t) {
    s[p] = static_cast<char>(s[p] ^ keyStream[p]);
  });
  return plain;
}

TEST(BiffStreamDecryption, default_password_cryptoapi_workbook_opens_with_either_key_size) {
  const std::string encrypted = fixtureStream("poi_freedom_cryptoapi.xls", "Workbook");
  const std::size_t filePass = filePassOffset(encrypted);
  const std::string plain = *decryptBiffStream(encrypted, filePass, true, {"freedom"});
  for (const std::uint32_t keyBits : {40u, 56u, 128u}) {
    SCOPED_TRACE(keyBits);
    const std::string protectedStream = cryptoApiEncrypted(plain, filePass, kDefault, keyBits);
    EXPECT_FALSE(decryptBiffStream(protectedStream, filePass, true, {"freedom"}));
    const auto opened = decryptBiffStream(protectedStream, filePass, true, {"freedom", kDefault});
    ASSERT_TRUE(opened);
    const std::size_t afterFilePass = filePass + 4 + u16At(plain, filePass + 2);
    EXPECT_EQ(opened->substr(afterFilePass), plain.substr(afterFilePass));
    EXPECT_EQ(readable(*opened).firstSharedString, "hello there!");
  }
}

TEST(BiffStreamDecryption, stream_cut_inside_a_record_decrypts_what_is_there) {
  const std::string stream = fixtureStream("poi_default_password_rc4.xls", "Workbook");
  const std::size_t filePass = filePassOffset(stream);
  const std::string whole = *decryptBiffStream(stream, filePass, true, {kDefault});
  for (const std::size_t cut :
       {filePass + 60, filePass + 63, std::size_t{5000}, stream.size() - 3}) {
    SCOPED_TRACE(cut);
    const auto part = decryptBiffStream(stream.substr(0, cut), filePass, true, {kDefault});
    ASSERT_TRUE(part);
    EXPECT_EQ(*part, whole.substr(0, cut));
  }
}

std::string failureOf(std::string_view stream, std::size_t offset, bool biff8 = true) {
  return excel_test::failureText([&] { decryptBiffStream(stream, offset, biff8, {kDefault}); }, "");
}

TEST(BiffStreamDecryption, impossible_filepass_records_are_refused_by_name) {
  const std::string damaged = "Open method of Workbooks class failed: the file is damaged: ";
  const std::string prefix = "Open method of Workbooks class failed: ";
  const auto filePass = [](std::string_view body) {
    return le16(kFilePass) + le16(static_cast<std::uint32_t>(body.size())) + std::string(body);
  };
  // A CryptoAPI header for AES-128: flags, size, then the header, salt and verifier.
  const std::string aes = le16(1) + le16(4) + le16(2) + le32(0x24) + le32(32) + le32(0x24) +
                          le32(0) + le32(0x660E) + le32(0x8004) + le32(128) + le32(0x18) + le32(0) +
                          le32(0) + le32(16) + std::string(32, 'v') + le32(20) +
                          std::string(32, 'h');

  EXPECT_EQ(failureOf(filePass(le16(0)), 9),
            damaged + "the FILEPASS record at offset 9 lies past the end of the workbook stream");
  EXPECT_EQ(failureOf(le16(0x0809) + le16(0), 0),
            damaged + "the record at offset 0 is not FILEPASS");
  EXPECT_EQ(failureOf(filePass(le16(0) + le16(1) + le16(2)).substr(0, 7), 0),
            damaged + "the FILEPASS record is cut short");
  EXPECT_EQ(failureOf(filePass(le16(0) + le16(1)), 0),
            damaged + "the FILEPASS record is cut short: the next field needs 2 bytes, 0 are left");
  EXPECT_EQ(failureOf(filePass(le16(1)), 0, false),
            damaged + "the FILEPASS record is cut short: the next field needs 2 bytes, 0 are left");
  EXPECT_EQ(failureOf(filePass(le16(2) + le16(1) + le16(1)), 0),
            prefix + "the FILEPASS encryption type 2 is not supported");
  EXPECT_EQ(failureOf(filePass(le16(1) + le16(1) + le16(2)), 0),
            prefix + "the FILEPASS RC4 encryption version 1.2 is not supported");
  EXPECT_EQ(failureOf(filePass(le16(1) + le16(1) + le16(1) + "ab"), 0),
            damaged + "the FILEPASS record is cut short: the salt needs 16 bytes, 2 are left");
  EXPECT_EQ(failureOf(filePass(aes), 0),
            prefix + "AES encryption of an .xls workbook is not supported");
}

}  // namespace
