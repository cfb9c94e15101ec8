// The "Microsoft Access Driver (*.mdb, *.accdb)" of the external-database unit. Here the file the
// DBQ attribute names is an SQLite database; the statements are SQLite's, with Access's
// [bracketed] names accepted.
//
// - DBQ is a code page 936 path; "\" separates folders. A relative path is taken from the
//   current folder. The file must exist and hold an SQLite database with at least one page:
//   nothing is ever created, and a file that is not a database fails to open.
// - Only one statement per text: a text with a second statement is refused, as is one with a
//   NUL byte. A "name" in double quotes is always a name, never a string (SQLite's fallback to a
//   string is off), so a misspelt [name] is an error rather than a constant.
// - Texts are stored as UTF-8 and read back as code page 936.
// - Record sets step the statement as they are walked; a record that fails to read (a damaged
//   page, say) ends the set, and the set then tells that it failed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/external_database.h"

namespace platform {

inline constexpr std::string_view kAccessDriverName = "Microsoft Access Driver (*.mdb, *.accdb)";

class AccessDriver : public DatabaseDriver {
 public:
  std::unique_ptr<DatabaseConnection> Connect(const ConnectionText& attributes, bool readOnly,
                                              DriverMessage& message) override;
};

// The UTF-8 file name SQLite is given for a DBQ value: "\" becomes "/", and a relative path
// starts with "./" (so that SQLite never reads it as a URI or as ":memory:").
std::string AccessFileName(std::string_view dbq);

// A UTF-8 statement with each [Name] turned into "Name" (a '"' in it doubled). Single-quoted
// strings, double-quoted and `back-quoted` names, and comments are copied as they are. nullopt
// when a "[" is not closed.
std::optional<std::string> AccessSqlToSqlite(std::string_view sql);

}  // namespace platform
