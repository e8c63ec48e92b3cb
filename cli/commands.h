#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The subcommands of quarrix-cli. Each takes its arguments (after the subcommand's name)
// and returns the process exit code; it prints its results on stdout and its failures on
// stderr.
namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a sheet could not be read, rows refused
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnavailable = 3;  // no connection, or the workbook cannot be opened

// Each command's synopsis, as its --help, the overall usage and the manual page's SYNOPSIS
// give it (tests/cli/check_manuals.sh holds the three to the same lines).
inline constexpr const char* kSheetsSynopsis = "quarrix-cli sheets WORKBOOK [OPTION]...";
inline constexpr const char* kDumpSynopsis = "quarrix-cli dump WORKBOOK [OPTION]...";
inline constexpr const char* kConvertSynopsis = "quarrix-cli convert WORKBOOK [OPTION]...";

int runSheets(const std::vector<std::string>& args);
int runDump(const std::vector<std::string>& args);
// Converts a workbook into a database on a server, or into a script of statements (--sql).
// Exits 0 when everything was converted, 1 when a worksheet was skipped for a failure or
// rows were refused, 2 on a usage error, 3 when the server or the workbook is unavailable.
int runConvert(const std::vector<std::string>& args);

// Writes "quarrix-cli: <message>" and a line feed on stderr.
void printError(const std::string& message);

// A usage error: the message, the command's synopsis and where its options are listed, on
// stderr. Returns kExitUsage.
int usageError(const std::string& message, const char* synopsis, const char* command);

// True when args[i] is the option `name`, given as "NAME VALUE" (i then moves to VALUE) or as
// "NAME=VALUE"; `value` is left empty when NAME ends the arguments.
bool takeOption(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::optional<std::string>& value);

}  // namespace cli
