#pragma once

#include <string>

#include "convert/conversion.h"
#include "convert/destination.h"

// Makes the destination database of a run exist, empty of earlier tables, and current.
namespace convert {

// The outcome word of the preparation.
enum class PrepState {
  // Nothing pending: the name was new.
  PrepIdle = 0,
  // The user agreed to replace an existing database of that name.
  PrepOverwriteConfirmed = 1,
  // The user refused, or the server refused the drop: the run is abandoned.
  PrepAbandoned = 2,
  // The drop statement is being sent.
  PrepDropSent = 3,
  // The existing database was dropped.
  PrepDropped = 4,
  // The database could not be created or selected (the failure message was shown).
  PrepFailed = 5,
};

struct Preparation {
  PrepState state = PrepState::PrepIdle;
  // The database's name as the server holds it (the requested name when the server does
  // not say), and the folder that holds its files: the server's data folder followed by
  // that name (just the name when the data folder is unknown).
  std::string databaseName;
  std::string location;
};

// Looks `databaseName` up among the server's databases (an exact match first, else the
// first whose name equals it with letter case ignored), asks `observer` before replacing
// one, drops it, creates the database with the utf8mb4 character set, selects it, and
// reports databaseReady. The failures it reports itself through observer.showMessage: the
// drop refused ("Access denied..."), the database not created or selected. Runs on the
// caller's thread.
Preparation PrepareDestinationDatabase(Destination& destination, const std::string& databaseName,
                                       ConversionObserver& observer);

inline constexpr std::string_view kDropDeniedMessage =
    "Access denied.Ask to your system administartor to grant you the neccessary privileges "
    "to write into data the database.";
inline constexpr std::string_view kNotCreatedMessage =
    "The destination database could not be created.\n";

}  // namespace convert
