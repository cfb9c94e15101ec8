// The "Microsoft Excel Driver (*.xls)" of the external-database unit: the sheets of an Excel
// 97-2003 workbook as tables.
//
// - DBQ is a code page 936 path of an existing workbook, used as it stands ("\" is part of a
//   name): a compound file with a BIFF8 "Workbook" stream. A file that is missing, is no
//   workbook, is damaged or is encrypted fails to open, and so does a writable connection on a
//   file this user may not write.
// - When content for the file is staged (StageFile, files.h) and still held, a writable
//   connection works on that content instead, and its close puts the content in the file's place
//   (creating the file when there was none). Nothing else is ever created.
// - A worksheet is the table "[Name$]". Its columns are the texts of its first row that holds a
//   cell (the title row), each at its column; its rows are those below, to the last used row.
// - The statements:
//     insert into [Sheet1$] ([a], [b]) values ('x', 'it''s')
//     insert into [Sheet1$] values ('x', 'y')        (every column, in order)
//     select * from [Sheet1$]
//   Keywords and the names of sheets and columns in a statement are compared without regard to
//   the case of ASCII letters; names stand in [brackets] or bare; a string literal is in single
//   quotes, a quote in it doubled; one ";" may end the statement. Nothing else is accepted.
// - An insert adds one row below the last used row: a text cell for each value, nothing in the
//   columns it does not name. It fails, and changes nothing, for an unknown sheet or column, a
//   column named twice, a count of values that is not the count of columns, a text that is not
//   code page 936 or is longer than a cell holds, a row beyond the sheet's last (65,536 rows),
//   or a read-only connection.
// - A select gives the rows below the title row; a field is the cell's text (a number as its
//   shortest decimal, TRUE/FALSE, an error as Excel shows it), Null where there is no value.
// - Texts are code page 936 here and UTF-16 in the file.
// - The workbook is read whole at the open and written back whole when the connection is closed,
//   and only when a row was added (or staged content waits): through WriteFile (files.h), so that
//   a failed write leaves the file as it was. Every other stream of the file is kept byte for
//   byte.
// - When its open allows the driver its dialog, it tells the user in its own box why it could not
//   open the file or write it back: the file and the reason, in Chinese.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/external_database.h"

namespace platform {

inline constexpr std::string_view kExcelDriverName = "Microsoft Excel Driver (*.xls)";

class ExcelDriver : public DatabaseDriver {
 public:
  std::unique_ptr<DatabaseConnection> Connect(const ConnectionText& attributes, bool readOnly,
                                              DriverMessage& message) override;
};

// A statement the driver runs, as read from its text.
struct ExcelStatement {
  enum class Kind { Insert, Select };
  Kind kind = Kind::Select;
  Text table;                                // as written, "$" included
  std::optional<std::vector<Text>> columns;  // an insert's column list, when it has one
  std::vector<Text> values;                  // an insert's texts, quotes undoubled

  bool operator==(const ExcelStatement&) const = default;
};

// nullopt when the text is not one of the statements above.
std::optional<ExcelStatement> ParseExcelStatement(std::string_view sql);

class BiffWorkbook;
class CompoundFile;

// The tables of one workbook, held in memory: what a connection works on.
class ExcelTables {
 public:
  // nullopt, with the reason in *error (when given), when the bytes are no workbook it can read.
  static std::unique_ptr<ExcelTables> Open(std::string_view file, std::string* error = nullptr);
  ~ExcelTables();
  ExcelTables(const ExcelTables&) = delete;
  ExcelTables& operator=(const ExcelTables&) = delete;

  // As DatabaseConnection::Query and Execute; inserts only when writable.
  std::unique_ptr<RecordSet> Query(const Text& sql);
  bool Execute(const Text& sql, bool writable);

  // The tables ("Sheet1$"), one per worksheet in the order of the sheets; the columns of one, in
  // order (none for an unknown table).
  std::vector<Text> Tables() const;
  std::vector<Text> Columns(const Text& table) const;

  // Whether a row was added since the open.
  bool Changed() const;
  // The whole file with the added rows.
  std::string FileBytes() const;

  struct State;  // the workbook and its tables

 private:
  explicit ExcelTables(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;  // shared with the record sets
};

}  // namespace platform
