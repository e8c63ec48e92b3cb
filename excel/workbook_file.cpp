#include "excel/workbook_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "excel/automation_error.h"
#include "excel/crypto/office_crypto.h"
#include "excel/file_descriptor.h"
#include "excel/file_kind.h"
#include "excel/xls/compound_file.h"
#include "excel/xls/format_error.h"

namespace excel {
namespace {

// Larger than any workbook Excel itself can save; keeps a wrong file from filling memory.
constexpr off_t kMaxFileBytes = off_t{2} << 30;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

FileImage readWholeFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      throw AutomationError::openFailed("the file " + quoted(path) + " does not exist");
    }
    throw AutomationError::openFailed("the file " + quoted(path) +
                                      " cannot be read: " + std::strerror(error));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    throw AutomationError::openFailed("the file " + quoted(path) +
                                      " cannot be read: " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) {
    throw AutomationError::openFailed(quoted(path) + " is a folder, not a workbook file");
  }
  if (!S_ISREG(info.st_mode)) {
    throw AutomationError::openFailed(quoted(path) + " is not a regular file");
  }
  if (info.st_size > kMaxFileBytes) {
    throw AutomationError::openFailed("the file " + quoted(path) +
                                      " is larger than any Excel workbook can be");
  }
  auto bytes = std::make_shared<std::string>();
  bytes->resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t got = ::read(fd.get(), bytes->data() + done, bytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw AutomationError::openFailed("the file " + quoted(path) +
                                        " cannot be read: " + std::strerror(errno));
    }
    if (got == 0) break;  // shrank while being read
    done += static_cast<std::size_t>(got);
  }
  bytes->resize(done);
  return bytes;
}

bool startsWith(const std::string& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// A compound file holds either a BIFF workbook or an encrypted Office Open XML package (any
// Office file that has a password is stored so); the package is decrypted and opened as the
// ZIP it is.
std::unique_ptr<WorkbookSource> openCompoundWorkbook(FileImage file, const OpenOptions& options) {
  const std::vector<std::string> passwords = candidatePasswords(options);
  std::optional<std::string> package;
  try {
    const xls::CompoundFile container(*file);
    if (!container.hasStream("EncryptionInfo") || !container.hasStream("EncryptedPackage")) {
      if (!container.hasStream("Workbook") && !container.hasStream("Book")) {
        throw AutomationError::openFailed(describeOtherCompoundFile(
            [&](std::string_view name) { return container.hasStream(name); }));
      }
      return openXls(std::move(file), passwords, options.singleSheetName);
    }
    std::string infoStorage, packageStorage;
    package = crypto::decryptOfficePackage(container.stream("EncryptionInfo", infoStorage),
                                           container.stream("EncryptedPackage", packageStorage),
                                           passwords);
  } catch (const xls::FormatError& error) {
    throw AutomationError::openFailed(std::string("the file is damaged: ") + error.what());
  }
  if (!package) throw AutomationError::passwordProtected();
  auto decrypted = std::make_shared<const std::string>(std::move(*package));
  if (!startsWith(*decrypted, "PK\x03\x04") && !startsWith(*decrypted, "PK\x05\x06")) {
    throw AutomationError::openFailed("the encrypted package does not hold a workbook");
  }
  return openPackage(std::move(decrypted));
}

// Excel names the one sheet of a stand-alone worksheet file after the file: its name before
// the last dot, cut to the 31 characters a sheet name may have.
std::string sheetNameAfterFile(const std::string& path) {
  constexpr std::size_t kLongestSheetName = 31;
  std::string_view name = path;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  std::size_t characters = 0;
  std::size_t end = 0;
  while (end < name.size() && characters < kLongestSheetName) {
    ++end;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    ++characters;
  }
  return std::string(name.substr(0, end));
}

}  // namespace

std::vector<std::string> candidatePasswords(const OpenOptions& options) {
  std::vector<std::string> passwords;
  if (!options.password.empty()) passwords.push_back(options.password);
  if (options.password != kDefaultWorkbookPassword) {
    passwords.emplace_back(kDefaultWorkbookPassword);
  }
  return passwords;
}

std::unique_ptr<WorkbookSource> openWorkbookImage(FileImage file, const OpenOptions& options) {
  if (startsWith(*file, "PK\x03\x04") || startsWith(*file, "PK\x05\x06")) {
    if (const auto other = describeOtherFormat(*file)) throw AutomationError::openFailed(*other);
    return openPackage(std::move(file));
  }
  if (startsWith(*file, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return openCompoundWorkbook(std::move(file), options);
  }
  if (isBareBiffWorkbook(*file)) {
    return openXls(std::move(file), candidatePasswords(options), options.singleSheetName);
  }
  if (const auto other = describeOtherFormat(*file)) throw AutomationError::openFailed(*other);
  throw AutomationError::openFailed("the file is not an Excel workbook (.xlsx, .xlsb or .xls)");
}

std::unique_ptr<WorkbookSource> openWorkbookFile(const std::string& path,
                                                 const OpenOptions& options) {
  FileImage file = readWholeFile(path);
  if (file->empty()) {
    throw AutomationError::openFailed("the file " + quoted(path) + " is empty");
  }
  if (!options.singleSheetName.empty()) return openWorkbookImage(std::move(file), options);
  OpenOptions named = options;
  named.singleSheetName = sheetNameAfterFile(path);
  return openWorkbookImage(std::move(file), named);
}

}  // namespace excel
