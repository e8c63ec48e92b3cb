#include <gtest/gtest.h>

#include <memory>

#include "crypto_test_support.h"
#include "excel/automation_error.h"
#include "excel/crypto/office_crypto.h"
#include "excel/workbook_file.h"
#include "failure_text.h"

namespace {

using crypto_test::fixture;
using crypto_test::fixtureStream;
using excel::crypto::decryptOfficePackage;

const std::string kDefault = "VelvetSweatshop";

std::optional<std::string> decryptFixture(const std::string& name,
                                          const std::vector<std::string>& passwords) {
  return decryptOfficePackage(fixtureStream(name, "EncryptionInfo"),
                              fixtureStream(name, "EncryptedPackage"), passwords);
}

// The description decryptOfficePackage throws for `info` and `package`, or "" for none.
std::string failureOf(const std::string& info, const std::string& package) {
  return excel_test::failureText([&] { decryptOfficePackage(info, package, {"pass"}); }, "");
}

struct RealPackage {
  const char* file;
  const char* password;
  std::size_t size;  // of the decrypted package, as msoffcrypto-tool gives it
};

// Real files of both schemes: POI's (Standard AES-128 and Agile AES-256/SHA-512) and the
// generator's (Agile). Each opens with its password, and with it after a wrong one, and never
// with a wrong one alone.
TEST(OfficePackageDecryption, real_packages_open_with_their_password_only) {
  const RealPackage cases[] = {
      {"poi_default_password_standard.xlsx", "VelvetSweatshop", 120332},
      {"poi_tika_standard.xlsx", "tika", 8230},
      {"poi_tika_agile.xlsb", "tika", 7678},
      {"password_secret.xlsx", "secret", 4837},
      {"default_password_agile.xlsx", "VelvetSweatshop", 4160},
  };
  for (const RealPackage& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<std::string> opened = decryptFixture(c.file, {"wrong", c.password});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size(), c.size);
    EXPECT_EQ(opened->substr(0, 4), std::string("PK\x03\x04"));
    std::string otherCase = c.password;
    otherCase[0] = static_cast<char>(otherCase[0] ^ 0x20);
    EXPECT_FALSE(decryptFixture(c.file, {otherCase, ""}));
  }
}

TEST(OfficePackageDecryption, standard_package_matches_its_known_digest) {
  // POI's tests give the SHA-256 of this file's package, decrypted with the default password.
  const std::optional<std::string> opened =
      decryptFixture("poi_default_password_standard.xlsx", {kDefault});
  ASSERT_TRUE(opened);
  EXPECT_EQ(
      crypto_test::base64(crypto_test::hashOf(crypto_test::HashAlgorithm::kSha256, {*opened})),
      "L1vDQq2EuMSfU/FBfVQfM2zfOY5Jx9ZyVgIQhXPPVgs=");
}

TEST(OfficePackageDecryption, agile_package_gives_back_the_package_that_went_in) {
  EXPECT_EQ(decryptFixture("default_password_agile.xlsx", {kDefault}),
            fixture("handmade_formulas.xlsx"));
}

// Every hash and key size Agile allows, and package sizes at the segment and block edges.
TEST(OfficePackageDecryption, agile_round_trips_every_hash_and_key_size) {
  const crypto_test::AgileSettings settings[] = {
      {"SHA1", crypto_test::HashAlgorithm::kSha1, 128, 10},
      {"SHA256", crypto_test::HashAlgorithm::kSha256, 192, 10},
      {"SHA384", crypto_test::HashAlgorithm::kSha384, 256, 10},
      {"SHA512", crypto_test::HashAlgorithm::kSha512, 128, 10},
  };
  for (const auto& s : settings) {
    for (const std::size_t size : {0u, 1u, 16u, 4095u, 4096u, 4097u, 12300u}) {
      SCOPED_TRACE(s.hashName + " " + std::to_string(s.keyBits) + " " + std::to_string(size));
      const std::string plain = crypto_test::pattern(size, static_cast<unsigned>(size));
      const auto encrypted = crypto_test::agileEncrypt(plain, "pass", s);
      EXPECT_EQ(decryptOfficePackage(encrypted.info, encrypted.package, {"other", "pass"}), plain);
      EXPECT_FALSE(decryptOfficePackage(encrypted.info, encrypted.package, {"Pass"}));
    }
  }
}

TEST(OfficePackageDecryption, standard_round_trips_every_aes_key_size) {
  for (const std::uint32_t keyBits : {128u, 192u, 256u}) {
    SCOPED_TRACE(keyBits);
    const std::string plain = crypto_test::pattern(5000, keyBits);
    const auto encrypted = crypto_test::standardEncrypt(plain, kDefault, keyBits);
    EXPECT_EQ(decryptOfficePackage(encrypted.info, encrypted.package, {"x", kDefault}), plain);
    EXPECT_FALSE(decryptOfficePackage(encrypted.info, encrypted.package, {"velvetsweatshop"}));
  }
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + std::string(from) + " to replace");
  return text.replace(at, from.size(), to);
}

const char* const kDamaged = "Open method of Workbooks class failed: the file is damaged: ";
const char* const kPrefix = "Open method of Workbooks class failed: ";

struct DescriptorCase {
  const char* from;
  const char* to;
  std::string description;
};

// Descriptors no Excel writes: each is refused with its reason before any key is derived from
// it, never decrypted into garbage.
TEST(OfficePackageDecryption, impossible_agile_descriptors_are_refused_by_name) {
  crypto_test::AgileSettings settings;
  settings.spinCount = 5;
  const auto good = crypto_test::agileEncrypt(crypto_test::pattern(100, 1), "pass", settings);
  const DescriptorCase cases[] = {
      {"spinCount=\"5\"", "spinCount=\"0\"",
       std::string(kDamaged) + "the spinCount 0 of the password key is not from 1 to 10000000"},
      {"spinCount=\"5\"", "spinCount=\"10000001\"",
       std::string(kDamaged) +
           "the spinCount 10000001 of the password key is not from 1 to 10000000"},
      {"spinCount=\"5\"", "spinCount=\"99999999999\"",
       std::string(kDamaged) + "the spinCount \"99999999999\" of <p:encryptedKey> is not a number"},
      {"hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"MD5\"",
       std::string(kPrefix) + "the hash algorithm \"MD5\" of Agile encryption is not supported"},
      {"cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"3DES\"",
       std::string(kPrefix) + "the cipher \"3DES\" of Agile encryption is not supported"},
      {"ChainingModeCBC", "ChainingModeCFB",
       std::string(kPrefix) +
           "the chaining mode \"ChainingModeCFB\" of Agile encryption is not supported"},
      {"keyBits=\"256\"", "keyBits=\"100\"",
       std::string(kDamaged) + "the keyBits 100 of <keyData> is no AES key size"},
      {"hashSize=\"64\"", "hashSize=\"20\"",
       std::string(kDamaged) +
           "the hashSize 20 of <keyData> is not the size of its hash algorithm's digest"},
      {"blockSize=\"16\"", "blockSize=\"8\"",
       std::string(kDamaged) + "the blockSize 8 of <keyData> is not the 16 bytes of AES"},
      {"saltSize=\"16\"", "saltSize=\"4000000000\"",
       std::string(kDamaged) +
           "the saltSize 4000000000 of <keyData> does not match its 16-byte saltValue"},
      {"encryptedKeyValue=\"", "encryptedKeyValue=\"!",
       std::string(kDamaged) + "the encryptedKeyValue of <p:encryptedKey> is not base64"},
      {"encryptedKeyValue=\"", "x=\"",
       std::string(kDamaged) +
           "the encryption descriptor's <p:encryptedKey> has no encryptedKeyValue"},
      {"</encryption>", "</encryptio>",
       std::string(kDamaged) +
           "the encryption descriptor is not well-formed XML (mismatched tag at line 2)"},
      {"keyEncryptor/password\">", "keyEncryptor/certificate\">",
       std::string(kPrefix) + "Agile encryption without a password key encryptor is not supported"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
       "<?xml version=\"1.0\"?><!DOCTYPE encryption [<!ENTITY a \"aaaa\">]>",
       std::string(kDamaged) + "the encryption descriptor declares a document type"},
  };
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.to);
    // Settings shared by both elements change in <keyData>, which comes first.
    EXPECT_EQ(failureOf(replaced(good.info, c.from, c.to), good.package), c.description);
  }
}

TEST(OfficePackageDecryption, packages_shorter_than_declared_or_altered_are_damaged) {
  crypto_test::AgileSettings settings;
  settings.spinCount = 5;
  const auto agile = crypto_test::agileEncrypt(crypto_test::pattern(5000, 2), "pass", settings);
  const auto standard = crypto_test::standardEncrypt(crypto_test::pattern(5000, 2), "pass", 128);

  for (const auto* encrypted : {&agile, &standard}) {
    std::string truncated = encrypted->package.substr(0, encrypted->package.size() - 16);
    EXPECT_EQ(failureOf(encrypted->info, truncated),
              std::string(kDamaged) + "EncryptedPackage declares 5000 bytes but holds only " +
                  std::to_string(truncated.size() - 8));
    EXPECT_EQ(failureOf(encrypted->info, encrypted->package.substr(0, 5)),
              std::string(kDamaged) +
                  "EncryptedPackage is cut short: the next field needs 8 bytes, 5 are left");
  }

  std::string altered = agile.package;
  altered[3000] = static_cast<char>(altered[3000] ^ 1);
  EXPECT_EQ(
      failureOf(agile.info, altered),
      std::string(kDamaged) + "the encrypted package does not match its integrity check (HMAC)");
}

// Rounding such a size up to whole cipher blocks wrapped around to almost nothing, which
// passed the check against the data and then asked for the declared size.
TEST(OfficePackageDecryption, size_near_2_64_is_damage_not_an_allocation) {
  crypto_test::AgileSettings settings;
  settings.spinCount = 5;
  const auto agile = crypto_test::agileEncrypt(crypto_test::pattern(64, 2), "pass", settings);
  const auto standard = crypto_test::standardEncrypt(crypto_test::pattern(64, 2), "pass", 128);
  for (const auto* encrypted : {&agile, &standard}) {
    for (const std::uint64_t size : {~std::uint64_t{0}, ~std::uint64_t{0} - 14}) {
      std::string package = encrypted->package;
      package.replace(0, 8, crypto_test::le64(size));
      EXPECT_EQ(failureOf(encrypted->info, package),
                std::string(kDamaged) + "EncryptedPackage declares " + std::to_string(size) +
                    " bytes but holds only 64");
    }
  }
}

TEST(OfficePackageDecryption, impossible_standard_headers_are_refused_by_name) {
  const auto good = crypto_test::standardEncrypt("abc", "pass", 128);
  const auto at = [&](std::size_t offset, std::uint32_t value) {
    std::string info = good.info;
    info.replace(offset, 4, crypto_test::le32(value));
    return failureOf(info, good.package);
  };
  // Offsets: version 0, flags 4, header size 8, header 12 (algorithm 20, hash 24, key bits
  // 28), the verifier after the header.
  const std::size_t verifier = 12 + crypto_test::u16At(good.info, 8);
  EXPECT_EQ(at(8, 0xFFFFFFF0u), std::string(kDamaged) +
                                    "EncryptionInfo is cut short: the encryption header needs "
                                    "4294967280 bytes, " +
                                    std::to_string(good.info.size() - 12) + " are left");
  EXPECT_EQ(at(8, 8), std::string(kDamaged) +
                          "the encryption header in EncryptionInfo is 8 bytes, "
                          "shorter than its fixed fields");
  EXPECT_EQ(at(20, 0x6801),
            std::string(kPrefix) + "RC4 encryption of an Office Open XML package is not supported");
  EXPECT_EQ(at(20, 0x6602),
            std::string(kPrefix) +
                "the cipher 0x6602 of the encryption in EncryptionInfo is not supported");
  EXPECT_EQ(at(24, 0x8003),
            std::string(kPrefix) +
                "the hash algorithm 0x8003 of the encryption in EncryptionInfo is not supported");
  EXPECT_EQ(at(28, 256),
            std::string(kDamaged) +
                "the AES key size in EncryptionInfo is 256 bits where its algorithm has 128");
  EXPECT_EQ(at(verifier, 15),
            std::string(kDamaged) + "the salt in EncryptionInfo is 15 bytes, not 16");
  EXPECT_EQ(failureOf(good.info.substr(0, verifier + 30), good.package),
            std::string(kDamaged) +
                "EncryptionInfo is cut short: the encrypted verifier needs 16 bytes, 10 are left");

  std::string version = good.info;
  version.replace(0, 4, crypto_test::le16(4) + crypto_test::le16(3));
  EXPECT_EQ(
      failureOf(version, good.package),
      std::string(kPrefix) + "extensible encryption (EncryptionInfo version 4.3) is not supported");
  version.replace(0, 4, crypto_test::le16(9) + crypto_test::le16(9));
  EXPECT_EQ(failureOf(version, good.package),
            std::string(kPrefix) + "the encryption of EncryptionInfo version 9.9 is not supported");
  EXPECT_EQ(failureOf("", good.package),
            std::string(kDamaged) +
                "EncryptionInfo is cut short: the next field needs 2 bytes, 0 are left");
}

// Through the workbook opener: the built-in default password needs no asking, any other
// password comes from the caller and a missing or wrong one gives Excel's message.
TEST(ProtectedWorkbookOpen, default_password_packages_open_without_asking) {
  const struct {
    const char* file;
    std::vector<std::string> sheets;
  } cases[] = {
      {"default_password_agile.xlsx", {"Formulas", "Rich text"}},
      {"poi_default_password_standard.xlsx",
       {"Template", "DE", "Scoring", "Score Card", "Categories"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const char* password : {"", "not this one"}) {
      const auto source = excel::openWorkbookFile(std::string(QUARRIX_FIXTURES) + "/" + c.file,
                                                  excel::OpenOptions{password, {}});
      std::vector<std::string> names;
      for (const auto& sheet : source->info().sheets) names.push_back(sheet.name);
      names.resize(std::min(names.size(), c.sheets.size()));
      EXPECT_EQ(names, c.sheets);
    }
  }
}

TEST(ProtectedWorkbookOpen, poi_package_declaring_more_than_it_holds_is_damaged) {
  try {
    excel::openWorkbookFile(std::string(QUARRIX_FIXTURES) + "/poi_damaged_standard.xlsx");
    ADD_FAILURE() << "opened";
  } catch (const excel::AutomationError& error) {
    EXPECT_EQ(error.description(), std::string(kDamaged) +
                                       "stream 'EncryptedPackage' declares "
                                       "8872 bytes, more than the file holds");
  }
}

TEST(ProtectedWorkbookOpen, password_workbook_opens_with_its_password_only) {
  const std::string path = std::string(QUARRIX_FIXTURES) + "/poi_tika_standard.xlsx";
  const auto source = excel::openWorkbookFile(path, excel::OpenOptions{"tika", {}});
  const auto cells = source->loadSheet(0);
  const excel::Cell* a1 = cells->find(1, 1);
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(cells->string(*a1), "This is an Encrypted Excel spreadsheet.");

  for (const char* password : {"", "Tika", "tika "}) {
    SCOPED_TRACE(password);
    try {
      excel::openWorkbookFile(path, excel::OpenOptions{password, {}});
      ADD_FAILURE() << "opened without its password";
    } catch (const excel::AutomationError& error) {
      EXPECT_EQ(error.description(), excel::kPasswordDescription);
    }
  }
}

}  // namespace
