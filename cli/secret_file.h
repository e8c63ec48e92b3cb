#pragma once

#include <optional>
#include <string>

#include "excel/workbook_file.h"

namespace cli {

// Reads the first line of the file at `path` into `secret` (a trailing carriage return
// dropped), for passwords that must never appear on a command line. Returns the error in
// words ("cannot read the password file 'F': it is a folder"), naming the file as `what`
// calls it ("password file", "workbook password file").
std::optional<std::string> readSecretFile(const std::string& path, const std::string& what,
                                          std::string& secret);

// Puts the workbook password from `passwordFile` (--workbook-password-file), when one was
// given, into `options`. Returns the error in words, as readSecretFile does.
std::optional<std::string> readWorkbookPassword(const std::optional<std::string>& passwordFile,
                                                excel::OpenOptions& options);

}  // namespace cli
