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

bool startsWith(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

bool isZip(std::string_view head) {
  return startsWith(head, "PK\x03\x04") || startsWith(head, "PK\x05\x06");
}

[[noreturn]] void unreadable(const std::string& path, int error) {
  throw AutomationError::openFailed("the file " + quoted(path) +
                                    " cannot be read: " + std::strerror(error));
}

// Reads up to `size` bytes at `offset` into `out`; fewer when the file is shorter.
void readInto(int fd, std::string& out, std::size_t size, off_t offset, const std::string& path) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(fd, out.data() + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) unreadable(path, errno);
    if (got == 0) break;  // shrank while being read
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
}

// The file's bytes: a ZIP package stays in the file and is read as its parts are (a large
// sheet then costs no memory for the file); anything else is read whole, as its readers
// need it so.
FileImage openFileBytes(const std::string& path) {
  auto fd = std::make_unique<FileDescriptor>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd->get() < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      throw AutomationError::openFailed("the file " + quoted(path) + " does not exist");
    }
    unreadable(path, error);
  }
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) unreadable(path, errno);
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
  const auto size = static_cast<std::size_t>(info.st_size);
  std::string head;
  readInto(fd->get(), head, std::min(size, FileBytes::kHeadBytes), 0, path);
  if (isZip(head) && head.size() < size) {
    return std::make_shared<const FileBytes>(fd->release(), size, std::move(head));
  }
  std::string bytes;
  readInto(fd->get(), bytes, size, 0, path);
  return fileImage(std::move(bytes));
}

// A compound file holds either a BIFF workbook or an encrypted Office Open XML package (any
// Office file that has a password is stored so); the package is decrypted and opened as the
// ZIP it is.
std::unique_ptr<WorkbookSource> openCompoundWorkbook(FileImage file, const OpenOptions& options) {
  const std::vector<std::string> passwords = candidatePasswords(options);
  std::optional<std::string> package;
  try {
    const xls::CompoundFile container(file->bytes());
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
  FileImage decrypted = fileImage(std::move(*package));
  if (!isZip(decrypted->head())) {
    throw AutomationError::openFailed("the encrypted package does not hold a workbook");
  }
  return openPackage(std::move(decrypted), options.readAhead);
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
  const std::string_view head = file->head();
  if (isZip(head)) {
    if (const auto other = describeOtherFormat(head)) throw AutomationError::openFailed(*other);
    return openPackage(std::move(file), options.readAhead);
  }
  if (startsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return openCompoundWorkbook(std::move(file), options);
  }
  if (isBareBiffWorkbook(head)) {
    return openXls(std::move(file), candidatePasswords(options), options.singleSheetName);
  }
  if (const auto other = describeOtherFormat(head)) throw AutomationError::openFailed(*other);
  throw AutomationError::openFailed("the file is not an Excel workbook (.xlsx, .xlsb or .xls)");
}

std::unique_ptr<WorkbookSource> openWorkbookFile(const std::string& path,
                                                 const OpenOptions& options) {
  FileImage file = openFileBytes(path);
  if (file->empty()) {
    throw AutomationError::openFailed("the file " + quoted(path) + " is empty");
  }
  if (!options.singleSheetName.empty()) return openWorkbookImage(std::move(file), options);
  OpenOptions named = options;
  named.singleSheetName = sheetNameAfterFile(path);
  return openWorkbookImage(std::move(file), named);
}

}  // namespace excel
