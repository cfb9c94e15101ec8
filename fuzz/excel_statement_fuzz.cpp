// Reads any text as a statement of the Excel driver and runs it on a small workbook: a statement
// that reads is read again the same from the text it stands for, and an insert that runs adds one
// row, written and read back.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/excel_driver.h"
#include "tests/support/new_workbook.h"

namespace {

using platform::ExcelStatement;
using platform::Text;

// A name in brackets, or nullopt when it holds a "]" or its last byte could be a lead byte that
// would take the closing "]" as its second byte.
std::optional<Text> Bracketed(const Text& name) {
  if (name.find(']') != Text::npos || (!name.empty() && static_cast<unsigned char>(name.back()) >= 0x81)) {
    return std::nullopt;
  }
  return "[" + name + "]";
}

Text Quoted(const Text& text) {
  Text out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The statement written out again, or nullopt when a name cannot be.
std::optional<Text> Write(const ExcelStatement& statement) {
  const std::optional<Text> table = Bracketed(statement.table);
  if (!table) return std::nullopt;
  if (statement.kind == ExcelStatement::Kind::Select) return "select * from " + *table;
  Text text = "insert into " + *table;
  if (statement.columns) {
    text += " (";
    for (std::size_t i = 0; i < statement.columns->size(); ++i) {
      const std::optional<Text> column = Bracketed((*statement.columns)[i]);
      if (!column) return std::nullopt;
      text += (i ? "," : "") + *column;
    }
    text += ")";
  }
  text += " values (";
  for (std::size_t i = 0; i < statement.values.size(); ++i) text += (i ? "," : "") + Quoted(statement.values[i]);
  return text + ")";
}

std::size_t Rows(platform::ExcelTables& tables, const Text& table) {
  const std::unique_ptr<platform::RecordSet> set = tables.Query("select * from [" + table + "]");
  std::size_t rows = 0;
  for (; set && !set->EndOfSet(); set->MoveNext()) ++rows;
  return rows;
}

const std::string& Workbook() {
  static const std::string file =
      platform::testing::MakeWorkbookFile({{"Sheet1", {"a", "b", "\xd0\xf2\xba\xc5"}}, {"Data", {"x"}}, {"Empty", {}}}).value();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string sql(reinterpret_cast<const char*>(data), size);
  const std::optional<ExcelStatement> statement = platform::ParseExcelStatement(sql);
  if (statement) {
    const std::optional<Text> written = Write(*statement);
    if (written && platform::ParseExcelStatement(*written) != statement) std::abort();
  }

  const std::unique_ptr<platform::ExcelTables> tables = platform::ExcelTables::Open(Workbook());
  if (!tables) std::abort();
  const std::size_t before = Rows(*tables, "Sheet1$") + Rows(*tables, "Data$");
  const bool ran = tables->Execute(sql, true);
  if (ran && !statement) std::abort();  // only a statement that reads runs
  if (tables->Query(sql) && (!statement || statement->kind != ExcelStatement::Kind::Select)) std::abort();
  const bool inserted = ran && statement->kind == ExcelStatement::Kind::Insert;
  const std::size_t after = Rows(*tables, "Sheet1$") + Rows(*tables, "Data$");
  if (after != before + (inserted ? 1 : 0) || tables->Changed() != inserted) std::abort();
  if (inserted) {
    const std::unique_ptr<platform::ExcelTables> again = platform::ExcelTables::Open(tables->FileBytes());
    if (!again || Rows(*again, "Sheet1$") + Rows(*again, "Data$") != after) std::abort();
  }
  return 0;
}
