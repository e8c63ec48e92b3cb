#include "excel/crypto/agile_descriptor.h"

#include <expat.h>

#include <charconv>
#include <map>
#include <memory>

#include "excel/crypto/encryption_bytes.h"

namespace excel::crypto {
namespace {

constexpr std::string_view kEncryptionNamespace =
    "http://schemas.microsoft.com/office/2006/encryption";
constexpr std::string_view kPasswordNamespace =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/password";
constexpr char kNamespaceSeparator = '|';

using Attributes = std::map<std::string, std::string, std::less<>>;

// What the parse collects: the attributes of the few elements that matter.
struct Collected {
  std::optional<Attributes> keyData;
  std::optional<Attributes> dataIntegrity;
  std::optional<Attributes> passwordKey;
  int depth = 0;
  bool sawRoot = false;
  std::string badRoot;
  bool doctype = false;
};

void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& collected = *static_cast<Collected*>(data);
  const std::string_view full(name);
  ++collected.depth;
  if (collected.depth == 1) {
    collected.sawRoot = true;
    if (full != std::string(kEncryptionNamespace) + kNamespaceSeparator + "encryption") {
      collected.badRoot = full;
    }
  }
  Attributes values;
  for (int i = 0; attributes[i] != nullptr; i += 2) values[attributes[i]] = attributes[i + 1];
  const std::string encryption = std::string(kEncryptionNamespace) + kNamespaceSeparator;
  if (collected.depth == 2 && full == encryption + "keyData") {
    collected.keyData = std::move(values);
  } else if (collected.depth == 2 && full == encryption + "dataIntegrity") {
    collected.dataIntegrity = std::move(values);
  } else if (collected.depth == 4 && !collected.passwordKey &&
             full == std::string(kPasswordNamespace) + kNamespaceSeparator + "encryptedKey") {
    // Certificate key encryptors may sit beside it; only the password one opens the file.
    collected.passwordKey = std::move(values);
  }
}

void onEnd(void* data, const XML_Char*) { --static_cast<Collected*>(data)->depth; }

void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Collected*>(data)->doctype = true;
}

const std::string& attribute(const Attributes& values, std::string_view element,
                             std::string_view name) {
  const auto found = values.find(name);
  if (found == values.end()) {
    damaged("the encryption descriptor's <" + std::string(element) + "> has no " +
            std::string(name));
  }
  return found->second;
}

std::uint32_t number(const Attributes& values, std::string_view element, std::string_view name) {
  const std::string& text = attribute(values, element, name);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    damaged("the " + std::string(name) + " \"" + text + "\" of <" + std::string(element) +
            "> is not a number");
  }
  return value;
}

std::string binary(const Attributes& values, std::string_view element, std::string_view name) {
  std::optional<std::string> decoded = decodeBase64(attribute(values, element, name));
  if (!decoded) {
    damaged("the " + std::string(name) + " of <" + std::string(element) + "> is not base64");
  }
  return std::move(*decoded);
}

HashAlgorithm hashAlgorithm(std::string_view name) {
  if (name == "SHA1" || name == "SHA-1") return HashAlgorithm::kSha1;
  if (name == "SHA256") return HashAlgorithm::kSha256;
  if (name == "SHA384") return HashAlgorithm::kSha384;
  if (name == "SHA512") return HashAlgorithm::kSha512;
  unsupported("the hash algorithm \"" + std::string(name) + "\" of Agile encryption");
}

AgileCipher cipher(const Attributes& values, std::string_view element) {
  AgileCipher out;
  const std::string& algorithm = attribute(values, element, "cipherAlgorithm");
  if (algorithm != "AES") {
    unsupported("the cipher \"" + algorithm + "\" of Agile encryption");
  }
  const std::string& chaining = attribute(values, element, "cipherChaining");
  if (chaining != "ChainingModeCBC") {
    unsupported("the chaining mode \"" + chaining + "\" of Agile encryption");
  }
  out.hash = hashAlgorithm(attribute(values, element, "hashAlgorithm"));
  const std::string where = "<" + std::string(element) + ">";
  out.hashSize = number(values, element, "hashSize");
  if (out.hashSize != digestSize(out.hash)) {
    damaged("the hashSize " + std::to_string(out.hashSize) + " of " + where +
            " is not the size of its hash algorithm's digest");
  }
  out.blockSize = number(values, element, "blockSize");
  if (out.blockSize != 16) {
    damaged("the blockSize " + std::to_string(out.blockSize) + " of " + where +
            " is not the 16 bytes of AES");
  }
  const std::uint32_t keyBits = number(values, element, "keyBits");
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) {
    damaged("the keyBits " + std::to_string(keyBits) + " of " + where + " is no AES key size");
  }
  out.keyBytes = keyBits / 8;
  out.salt = binary(values, element, "saltValue");
  const std::uint32_t saltSize = number(values, element, "saltSize");
  if (saltSize != out.salt.size() || saltSize == 0) {
    damaged("the saltSize " + std::to_string(saltSize) + " of " + where + " does not match its " +
            std::to_string(out.salt.size()) + "-byte saltValue");
  }
  return out;
}

// An encrypted value must be whole cipher blocks holding at least `needed` bytes.
std::string encrypted(const Attributes& values, std::string_view element, std::string_view name,
                      std::size_t needed) {
  std::string value = binary(values, element, name);
  if (value.empty() || value.size() % 16 != 0 || value.size() < needed) {
    damaged("the " + std::string(name) + " of <" + std::string(element) + "> is " +
            std::to_string(value.size()) + " bytes, not whole AES blocks holding " +
            std::to_string(needed));
  }
  return value;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    } else {
      return std::nullopt;
    }
    if (padding > 0) return std::nullopt;  // data after '='
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  if (padding > 2 || bits >= 6) return std::nullopt;
  return out;
}

AgileDescriptor parseAgileDescriptor(std::string_view xml) {
  Collected collected;
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
      XML_ParserCreateNS(nullptr, kNamespaceSeparator), &XML_ParserFree);
  if (!parser) throw std::bad_alloc();
  XML_SetUserData(parser.get(), &collected);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
  if (xml.size() > static_cast<std::size_t>(INT32_MAX))
    damaged("the encryption descriptor is too large");
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) !=
      XML_STATUS_OK) {
    damaged(std::string("the encryption descriptor is not well-formed XML (") +
            XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")");
  }
  if (collected.doctype) damaged("the encryption descriptor declares a document type");
  if (!collected.badRoot.empty() || !collected.sawRoot) {
    damaged("the encryption descriptor is not an <encryption> element");
  }
  if (!collected.keyData) damaged("the encryption descriptor has no <keyData>");
  if (!collected.passwordKey) unsupported("Agile encryption without a password key encryptor");

  AgileDescriptor out;
  out.keyData = cipher(*collected.keyData, "keyData");
  const Attributes& key = *collected.passwordKey;
  constexpr std::string_view kKey = "p:encryptedKey";
  out.passwordKey.cipher = cipher(key, kKey);
  out.passwordKey.spinCount = number(key, kKey, "spinCount");
  if (out.passwordKey.spinCount == 0 || out.passwordKey.spinCount > kMaxAgileSpinCount) {
    damaged("the spinCount " + std::to_string(out.passwordKey.spinCount) +
            " of the password key is not from 1 to " + std::to_string(kMaxAgileSpinCount));
  }
  const AgileCipher& keyCipher = out.passwordKey.cipher;
  out.passwordKey.encryptedVerifierHashInput =
      encrypted(key, kKey, "encryptedVerifierHashInput", keyCipher.salt.size());
  out.passwordKey.encryptedVerifierHashValue =
      encrypted(key, kKey, "encryptedVerifierHashValue", keyCipher.hashSize);
  out.passwordKey.encryptedKeyValue =
      encrypted(key, kKey, "encryptedKeyValue", out.keyData.keyBytes);
  if (collected.dataIntegrity) {
    constexpr std::string_view kIntegrity = "dataIntegrity";
    out.encryptedHmacKey =
        encrypted(*collected.dataIntegrity, kIntegrity, "encryptedHmacKey", out.keyData.hashSize);
    out.encryptedHmacValue =
        encrypted(*collected.dataIntegrity, kIntegrity, "encryptedHmacValue", out.keyData.hashSize);
  }
  return out;
}

}  // namespace excel::crypto
