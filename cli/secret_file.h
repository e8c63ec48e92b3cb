#pragma once

#include <optional>
#include <string>

namespace cli {

// Reads the first line of the file at `path` into `secret` (a trailing carriage return
// dropped), for passwords that must never appear on a command line. Returns the error in
// words ("cannot read the password file 'F': it is a folder"), naming the file as `what`
// calls it ("password file", "workbook password file").
std::optional<std::string> readSecretFile(const std::string& path, const std::string& what,
                                          std::string& secret);

}  // namespace cli
