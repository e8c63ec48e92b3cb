#pragma once

#include <optional>
#include <string>
#include <string_view>

// The checks a conversion request passes before any work starts.
namespace convert {

// Checks the destination database name typed on the worksheet page. Removes white space
// at the start of `name` in place (trailing white space stays: it is part of the name the
// user gave). Then, on a copy without white space at either end: more than 64 characters is
// too long; any of * . , ? > < : | / is refused; and the name must not be empty. Returns the
// message for the first check that fails (each is shown with the exclamation icon), or
// nothing when the name passes.
std::optional<std::string> checkDatabaseName(std::string& name);

inline constexpr std::string_view kNameTooLongMessage =
    "The Database name you provided is too long.\nMySQL database supports maximum of 64 "
    "characters name.";
inline constexpr std::string_view kNameCharactersMessage =
    "The Database name you provided contains unsupported Characters.\nMySQL database does not "
    "support '`','*','|','','/',':','','.','<','>','?' characters in name.";
inline constexpr std::string_view kNameEmptyMessage = "Please enter MySQL database name.";
inline constexpr std::string_view kNoWorksheetMessage = "Please select Worksheet(s).";
inline constexpr std::string_view kSourceInUseMessage =
    "Either specified source file is opened or file is in use with another application.\nPlease "
    "close all other applications and opened files and try again.";

}  // namespace convert
