#pragma once
// The database drivers' own warnings ("QSqlQuery::exec: database not open", "Unable to free statement: …") are
// for developers: the program says what failed in the user's words, so these are kept off the terminal and out of
// what the user reads. PW_SQL_MESSAGES=1 lets them through.

namespace pw {

// Installs the filter in front of the message handler in use (call once, after the application object exists).
void KeepDriverMessagesQuiet();

}  // namespace pw
