#include "convert/database_preparation.h"

#include "convert/identifier.h"
#include "mysql/sql_quote.h"

namespace convert {
namespace {

// The name of the server's database that the requested name stands for: the same name if
// the server holds it, else the first that differs only in letter case.
std::optional<std::string> matchingDatabase(const mysql::Rows& databases,
                                            const std::string& requested) {
  const std::string key = identifierKey(requested);
  std::optional<std::string> caseless;
  for (const mysql::Row& row : databases) {
    if (row.empty() || !row[0]) continue;
    const std::string& name = *row[0];
    if (name == requested) return name;
    if (!caseless && identifierKey(name) == key) caseless = name;
  }
  return caseless;
}

std::string firstField(const mysql::Rows& rows) {
  if (rows.empty() || rows[0].empty() || !rows[0][0]) return {};
  return *rows[0][0];
}

Preparation failed(Preparation prep, ConversionObserver& observer, const mysql::Status& why) {
  observer.showMessage(std::string(kNotCreatedMessage) + why.message(), MessageKind::Stop);
  prep.state = PrepState::PrepFailed;
  return prep;
}

}  // namespace

Preparation PrepareDestinationDatabase(Destination& destination, const std::string& databaseName,
                                       ConversionObserver& observer) {
  Preparation prep;
  prep.databaseName = databaseName;

  mysql::Rows rows;
  if (mysql::Status listed = destination.query("show databases", rows); !listed.isOk()) {
    return failed(prep, observer, listed);
  }
  if (std::optional<std::string> existing = matchingDatabase(rows, databaseName)) {
    if (!observer.confirmOverwrite(*existing)) {
      prep.state = PrepState::PrepAbandoned;
      return prep;
    }
    prep.state = PrepState::PrepOverwriteConfirmed;
    // The database dropped is the one the user was asked about, whatever its letter case.
    prep.state = PrepState::PrepDropSent;
    if (!destination.execute("drop database  " + mysql::quoteIdentifier(*existing)).isOk()) {
      observer.showMessage(std::string(kDropDeniedMessage), MessageKind::Stop);
      prep.state = PrepState::PrepAbandoned;
      return prep;
    }
    prep.state = PrepState::PrepDropped;
  }

  // A refused create is not the end: the database may exist unseen by this login, and the
  // use statement below decides.
  const std::string quoted = mysql::quoteIdentifier(databaseName);
  const mysql::Status created =
      destination.execute("create database " + quoted + " character set utf8mb4");

  std::string dataFolder;
  if (destination.query("select @@datadir", rows).isOk()) dataFolder = firstField(rows);

  if (mysql::Status used = destination.execute("use " + quoted); !used.isOk()) {
    // When neither worked, the create's reason is the one that tells why (a cluster node
    // that takes no work, or no right to create it), not the use's unknown database.
    return failed(prep, observer, created.isOk() ? used : created);
  }
  // On a server that folds names to lower case the database carries the folded name.
  if (destination.query("select database()", rows).isOk()) {
    if (std::string current = firstField(rows); !current.empty()) prep.databaseName = current;
  }
  if (!dataFolder.empty() && dataFolder.back() != '/') dataFolder += '/';
  prep.location = dataFolder + prep.databaseName;
  observer.databaseReady();
  return prep;
}

}  // namespace convert
