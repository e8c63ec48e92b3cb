#pragma once

#include <cstdint>
#include <string>

#include "convert/conversion.h"

namespace cli {

// How the connection to the server went, for the summary.
struct ConnectionInfo {
  // False for a script (--sql): there was no connection.
  bool connected = false;
  // The TLS version ("TLSv1.3") and cipher of an encrypted connection; empty otherwise.
  std::string tlsVersion;
  std::string tlsCipher;
};

// The run's summary as one JSON object (quarrix-cli convert --summary json), for scripts:
// the database and its location, how the run ended, the connection, each converted
// worksheet with its table, rows, time and adjusted column names, the skipped worksheets
// with their reasons, the refused rows with their numbers and reasons, and the totals.
std::string summaryJson(const convert::ConversionSummary& summary, const ConnectionInfo& connection,
                        std::uint32_t headerRow);

}  // namespace cli
