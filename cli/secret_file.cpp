#include "cli/secret_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace cli {

std::optional<std::string> readSecretFile(const std::string& path, const std::string& what,
                                          std::string& secret) {
  const std::string cannot = "cannot read the " + what + " '" + path + "': ";
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return cannot + "it is a folder";
  std::ifstream file(path, std::ios::binary);
  if (!file) return cannot + std::strerror(errno);
  secret.clear();
  std::getline(file, secret);
  if (file.bad()) return cannot + std::strerror(errno);
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return std::nullopt;
}

std::optional<std::string> readWorkbookPassword(const std::optional<std::string>& passwordFile,
                                                excel::OpenOptions& options) {
  if (!passwordFile) return std::nullopt;
  return readSecretFile(*passwordFile, "workbook password file", options.password);
}

}  // namespace cli
