/*
 * Opens an Excel 97-2003 workbook as a small database. Each worksheet becomes a table named after
 * the sheet with "$" added. The first non-blank cell in the sheet's cell list fixes the title row,
 * whose texts name the columns, and the rows below it are the records. ExcelTables::Open reads the
 * compound file and parses its Workbook stream into a shared State. Query hands out record sets
 * that keep that State alive, and Insert appends rows to it. ExcelDriver::Connect resolves the DBQ
 * path and reads the file or its staged content, and the ExcelConnection it returns writes the
 * workbook back or commits the staged content when it is closed; failures are reported as Chinese
 * message texts.
 */
#include "platform/excel_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "platform/biff_workbook.h"
#include "platform/compound_file.h"
#include "platform/files.h"

namespace platform {
namespace {

// A larger file is refused rather than read into memory.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 30;

// ---- Texts ----

Text ToText(std::u16string_view text) { return FromUtf16(text); }

// Zero is handled first, so -0.0 also gives "0". Whole numbers below 1e15 print without decimals
// (42.0 gives "42"). Everything else goes through to_chars' shortest round-trip form: 0.1 gives
// "0.1" and 1e20 gives "1e+20".
Text NumberText(double value) {
  if (value == 0) return "0";
  char buffer[64];
  if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Text(buffer, result.ptr);
}

// Maps the cell's error code to Excel's error text; any code not listed here shows as "#N/A".
Text ErrorText(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    default:
      return "#N/A";
  }
}

// The text of a cell's value; nullopt for a blank.
std::optional<Text> ValueText(const BiffWorkbook& book, const CellValue& value) {
  switch (value.kind) {
    case CellValue::Kind::Blank:
      return std::nullopt;
    case CellValue::Kind::Text:
      return ToText(book.Text(value));
    case CellValue::Kind::Number:
      return NumberText(value.number);
    case CellValue::Kind::Boolean:
      return Text(value.code ? "TRUE" : "FALSE");
    case CellValue::Kind::Error:
      return ErrorText(value.code);
  }
  // Reached only for a kind outside the enumerators handled above.
  return std::nullopt;
}

// ---- Statements ----

// The length of the GB18030 character at text[i]: a lead byte takes its trail byte (or its three
// bytes of a four-byte character) with it only when they are there and valid.
std::size_t CharLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x81 || lead == 0xFF || i + 1 >= text.size()) return 1;
  const unsigned char trail = byte(i + 1);
  if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) return 2;
  if (trail >= 0x30 && trail <= 0x39 && i + 3 < text.size() && byte(i + 2) >= 0x81 && byte(i + 2) <= 0xFE &&
      byte(i + 3) >= 0x30 && byte(i + 3) <= 0x39) {
    return 4;
  }
  return 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A character of a name written without brackets.
bool IsBareNameChar(char c) {
  // Every byte from 0x80 up counts, so GB18030 characters can appear in bare names. Control bytes,
  // space, DEL and the punctuation the statements use (brackets, parentheses, comma, semicolon,
  // quotes, star) end a bare name.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u > 0x20 && u != 0x7F && std::strchr("[](),;'\"*", c) == nullptr);
}

// A cursor over one statement. Each method first skips blanks and moves past its token only when
// the token matches. On failure only the blanks have been consumed, so the caller can try another
// token at the same place.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // The word must be given in lower case, and ASCII letters in the text match regardless of case.
  // A match followed by a bare-name character is refused, so "selectx" is not "select", while
  // "SELECT*" matches because '*' ends a name.
  bool Keyword(std::string_view word) {
    SkipBlanks();
    if (text_.size() - at_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = text_[at_ + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    if (at_ + word.size() < text_.size() && IsBareNameChar(text_[at_ + word.size()])) return false;
    at_ += word.size();
    return true;
  }

  bool Symbol(char symbol) {
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != symbol) return false;
    ++at_;
    return true;
  }

  // Stepping by whole characters matters inside brackets. A GB18030 trail byte can equal ']'
  // (0x5D), so a byte-by-byte search could end the name inside a character. Empty brackets "[]" or
  // a missing ']' give nullopt.
  std::optional<Text> Name() {
    SkipBlanks();
    if (at_ >= text_.size()) return std::nullopt;
    std::size_t i = at_;
    if (text_[at_] == '[') {
      for (i = at_ + 1; i < text_.size() && text_[i] != ']';) i += CharLength(text_, i);
      if (i >= text_.size() || i == at_ + 1) return std::nullopt;
      Text name(text_.substr(at_ + 1, i - at_ - 1));
      at_ = i + 1;
      return name;
    }
    while (i < text_.size() && IsBareNameChar(text_[i])) i += CharLength(text_, i);
    if (i == at_) return std::nullopt;
    Text name(text_.substr(at_, i - at_));
    at_ = i;
    return name;
  }

  // A quote is never part of a double-byte character (their second bytes are 0x30 and above), so
  // the literal's quotes are found byte by byte.
  std::optional<Text> Literal() {
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != '\'') return std::nullopt;
    Text value;
    for (std::size_t i = at_ + 1;;) {
      const std::size_t quote = text_.find('\'', i);
      if (quote == std::string_view::npos) return std::nullopt;
      value.append(text_.substr(i, quote - i));
      if (quote + 1 < text_.size() && text_[quote + 1] == '\'') {
        value += '\'';
        i = quote + 2;
      } else {
        at_ = quote + 1;
        return value;
      }
    }
  }

  // Only an optional ";" and blanks left.
  bool AtEnd() {
    Symbol(';');
    SkipBlanks();
    return at_ == text_.size();
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// Accepts only "insert into T [(c, ...)] values ('v', ...)" and "select * from T", each followed
// by at most one ';'; any other input gives nullopt. For example, "SELECT * FROM [Sheet 1$];"
// gives table "Sheet 1$", with the "$" that FindTable needs kept.
std::optional<ExcelStatement> ParseExcelStatement(std::string_view sql) {
  if (sql.find('\0') != std::string_view::npos) return std::nullopt;
  Scanner scanner(sql);
  ExcelStatement statement;
  if (scanner.Keyword("insert")) {
    statement.kind = ExcelStatement::Kind::Insert;
    std::optional<Text> table;
    if (!scanner.Keyword("into") || !(table = scanner.Name())) return std::nullopt;
    statement.table = std::move(*table);
    if (scanner.Symbol('(')) {
      // Emplacing marks that a column list was written (at least one name). When no list is
      // written, columns stays nullopt, and Insert then fills every column in title order.
      auto& columns = statement.columns.emplace();
      do {
        std::optional<Text> column = scanner.Name();
        if (!column) return std::nullopt;
        columns.push_back(std::move(*column));
      } while (scanner.Symbol(','));
      if (!scanner.Symbol(')')) return std::nullopt;
    }
    if (!scanner.Keyword("values") || !scanner.Symbol('(')) return std::nullopt;
    // Values must be quoted literals; an unquoted number such as 42 makes the statement invalid.
    do {
      std::optional<Text> value = scanner.Literal();
      if (!value) return std::nullopt;
      statement.values.push_back(std::move(*value));
    } while (scanner.Symbol(','));
    if (!scanner.Symbol(')')) return std::nullopt;
  } else if (scanner.Keyword("select")) {
    std::optional<Text> table;
    if (!scanner.Symbol('*') || !scanner.Keyword("from") || !(table = scanner.Name())) return std::nullopt;
    statement.table = std::move(*table);
  } else {
    return std::nullopt;
  }
  if (!scanner.AtEnd()) return std::nullopt;
  return statement;
}

// ---- Tables ----

struct ExcelTables::State {
  // A column of a table: the text of its title cell and the sheet column that holds its values.
  struct Column {
    Text name;
    std::uint8_t column = 0;
  };
  struct Table {
    std::size_t sheet = 0;
    Text name;                              // the sheet's name
    std::optional<std::uint16_t> titleRow;  // none for an empty sheet
    std::vector<Column> columns;
  };

  CompoundFile file;  // its Workbook stream is taken out into book
  BiffWorkbook book;
  std::vector<Table> tables;

  // The name must end in "$", which is stripped before it is compared with the sheet names.
  // "Sheet1$" finds sheet Sheet1, "Sheet1" finds nothing, and when several sheets match, the first
  // one is used.
  const Table* FindTable(const Text& name) const {
    if (name.empty() || name.back() != '$') return nullptr;
    const std::string_view sheet = std::string_view(name).substr(0, name.size() - 1);
    for (const Table& table : tables) {
      if (ConnectionKeyEquals(table.name, sheet)) return &table;
    }
    return nullptr;
  }

  // The row below the title row to the last used row.
  std::pair<std::uint32_t, std::uint32_t> DataRows(const Table& table) const {
    if (!table.titleRow) return {0, 0};
    const std::uint32_t first = *table.titleRow + 1u;
    return {first, std::max(first, book.LastUsedRow(table.sheet).value_or(0) + 1u)};
  }

  bool Insert(const ExcelStatement& statement);
};

namespace {

// The row range is fixed when the set is made, so a row appended later lies past end_ and is not
// visited. Holding the shared State keeps table_ and the book valid even after the ExcelTables
// that made the set is gone.
class ExcelRecordSet final : public RecordSet {
 public:
  ExcelRecordSet(std::shared_ptr<const ExcelTables::State> state, const ExcelTables::State::Table& table)
      : state_(std::move(state)), table_(table) {
    std::tie(row_, end_) = state_->DataRows(table_);
  }

  bool EndOfSet() const override { return row_ >= end_; }

  void MoveNext() override {
    if (row_ < end_) ++row_;
  }

  // The field name is compared with == against the title texts. An unknown name, or a cursor past
  // the end, gives nullopt. A row with no cell in that column, or a blank cell, gives a null
  // field.
  std::optional<FieldValue> Field(const Text& name) const override {
    if (row_ >= end_) return std::nullopt;
    const auto column = std::find_if(table_.columns.begin(), table_.columns.end(),
                                     [&](const ExcelTables::State::Column& c) { return c.name == name; });
    if (column == table_.columns.end()) return std::nullopt;
    const BiffWorkbook& book = state_->book;
    const std::span<const Cell> cells = book.RowCells(table_.sheet, static_cast<std::uint16_t>(row_));
    // Of two records for one cell, the later counts.
    const auto cell =
        std::find_if(cells.rbegin(), cells.rend(), [&](const Cell& c) { return c.column == column->column; });
    std::optional<Text> text;
    if (cell != cells.rend()) text = ValueText(book, cell->value);
    return text ? FieldValue::OfText(std::move(*text)) : FieldValue::OfNull();
  }

 private:
  std::shared_ptr<const ExcelTables::State> state_;
  const ExcelTables::State::Table& table_;  // the tables of a workbook never change
  std::uint32_t row_ = 0;
  std::uint32_t end_ = 0;
};

}  // namespace

// Returns false with nothing changed for any of these: an unknown table, a sheet without columns,
// an unknown or repeated column, a value count that differs from the column count, a full sheet,
// or a value that cannot be converted exactly or is too long. Every value is stored as text,
// including '42'.
bool ExcelTables::State::Insert(const ExcelStatement& statement) {
  const Table* table = FindTable(statement.table);
  if (!table || table->columns.empty()) return false;
  std::vector<std::uint8_t> targets;
  if (!statement.columns) {
    for (const Column& column : table->columns) targets.push_back(column.column);
  } else {
    for (const Text& name : *statement.columns) {
      const auto found = std::find_if(table->columns.begin(), table->columns.end(),
                                      [&](const Column& c) { return ConnectionKeyEquals(c.name, name); });
      if (found == table->columns.end()) return false;
      if (std::find(targets.begin(), targets.end(), found->column) != targets.end()) return false;
      targets.push_back(found->column);
    }
  }
  if (targets.size() != statement.values.size()) return false;
  const std::optional<std::uint16_t> last = book.LastUsedRow(table->sheet);
  // The new row would be last + 1, so the insert is refused when that row reaches kRowLimit.
  if (last && *last + 1u >= BiffWorkbook::kRowLimit) return false;

  // Every value is checked before anything is added.
  std::vector<std::pair<std::uint8_t, std::u16string>> values;
  values.reserve(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::optional<std::u16string> converted = ToUtf16Exactly(statement.values[i]);
    if (!converted || converted->size() > BiffWorkbook::kMaxTextLength) return false;
    values.emplace_back(targets[i], std::move(*converted));
  }
  // For example, with columns A in column 0 and B in column 2, "(B, A) values ('x', 'y')" gives
  // targets {2, 0}. The values are sorted to (0, "y"), (2, "x") before they are handed to
  // AppendRow.
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::uint8_t, std::uint32_t>> cells;
  cells.reserve(values.size());
  for (const auto& [column, text] : values) cells.emplace_back(column, book.ShareText(text));
  return book.AppendRow(table->sheet, cells);
}

ExcelTables::ExcelTables(std::shared_ptr<State> state) : state_(std::move(state)) {}
ExcelTables::~ExcelTables() = default;

// On any failure, error holds the reader's own English reason, which WorkbookReason turns into the
// user's message.
std::unique_ptr<ExcelTables> ExcelTables::Open(std::string_view bytes, std::string* error) {
  std::optional<CompoundFile> file = CompoundFile::Read(bytes, error);
  if (!file) return nullptr;
  std::string* stream = file->FindRootStream(kWorkbookStream);
  if (!stream) {
    if (error) *error = "no Workbook stream";
    return nullptr;
  }
  std::optional<BiffWorkbook> book = BiffWorkbook::Read(std::move(*stream), error);
  if (!book) return nullptr;
  // The stream's bytes were moved into the book. Clearing it means the file kept in State holds no
  // second copy of them, and FileBytes writes the stream afresh anyway.
  stream->clear();
  auto state = std::shared_ptr<State>(new State{std::move(*file), std::move(*book), {}});

  // Sheets that are not worksheets are skipped. A worksheet with no non-blank cell still becomes a
  // table, listed by Tables but without a title row: its queries return no rows and inserts into
  // it are refused.
  for (std::size_t sheet = 0; sheet < state->book.SheetCount(); ++sheet) {
    if (!state->book.IsWorksheet(sheet)) continue;
    State::Table& table = state->tables.emplace_back();
    table.sheet = sheet;
    table.name = ToText(state->book.SheetName(sheet));
    const std::span<const Cell> cells = state->book.Cells(sheet);
    const auto title =
        std::find_if(cells.begin(), cells.end(), [](const Cell& c) { return c.value.kind != CellValue::Kind::Blank; });
    if (title == cells.end()) continue;
    table.titleRow = title->row;
    const std::span<const Cell> row = state->book.RowCells(sheet, title->row);
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Blank cells and empty texts name no column. For example, titles "ID", "" and "Name" in
      // columns 0, 1 and 2 give the columns ID in 0 and Name in 2.
      if (i + 1 < row.size() && row[i + 1].column == row[i].column) continue;  // the later record counts
      std::optional<Text> name = ValueText(state->book, row[i].value);
      if (name && !name->empty()) table.columns.push_back(State::Column{std::move(*name), row[i].column});
    }
  }
  return std::unique_ptr<ExcelTables>(new ExcelTables(std::move(state)));
}

// Null when the statement does not parse, is an INSERT, or names no known table.
std::unique_ptr<RecordSet> ExcelTables::Query(const Text& sql) {
  const std::optional<ExcelStatement> statement = ParseExcelStatement(sql);
  if (!statement || statement->kind != ExcelStatement::Kind::Select) return nullptr;
  const State::Table* table = state_->FindTable(statement->table);
  if (!table) return nullptr;
  return std::make_unique<ExcelRecordSet>(state_, *table);
}

// A SELECT here only reports whether its table exists. An INSERT is not attempted at all on a
// connection that is not writable.
bool ExcelTables::Execute(const Text& sql, bool writable) {
  const std::optional<ExcelStatement> statement = ParseExcelStatement(sql);
  if (!statement) return false;
  if (statement->kind == ExcelStatement::Kind::Select) return state_->FindTable(statement->table) != nullptr;
  return writable && state_->Insert(*statement);
}

std::vector<Text> ExcelTables::Tables() const {
  std::vector<Text> names;
  // The "$" is added so that each listed name can be passed straight back to Query, Execute or
  // Columns.
  for (const State::Table& table : state_->tables) names.push_back(table.name + "$");
  return names;
}

std::vector<Text> ExcelTables::Columns(const Text& name) const {
  std::vector<Text> names;
  if (const State::Table* table = state_->FindTable(name)) {
    for (const State::Column& column : table->columns) names.push_back(column.name);
  }
  return names;
}

bool ExcelTables::Changed() const { return state_->book.Changed(); }

// Works on a copy of the compound file, so the state is untouched and this can be called more than
// once. Open keeps only files that have a Workbook stream, so the lookup below finds one.
std::string ExcelTables::FileBytes() const {
  CompoundFile file = state_->file;
  *file.FindRootStream(kWorkbookStream) = state_->book.Write();
  return file.Write();
}

// ---- The driver ----

namespace {

constexpr std::string_view kBoxTitle = "Microsoft Excel 驱动程序";

// Why a file could not be read or written, as the user is told.
std::string_view SystemReason(int error, bool writing) {
  switch (error) {
    case ENOENT:
      return "找不到文件";
    case ENOTDIR:
      return "路径中的文件夹不存在";
    case EISDIR:
      return "这是一个文件夹";
    case EINVAL:
      return "不是普通文件";
    case EACCES:
    case EPERM:
      return writing ? "没有写入权限" : "没有读取权限";
    case EROFS:
      return "文件系统是只读的";
    case ENOSPC:
    case EDQUOT:
      return "磁盘空间不足";
    case EFBIG:
      return "文件超出了允许的大小";
    case ENAMETOOLONG:
      return "文件名过长";
    case ELOOP:
      return "符号链接的层数过多";
    case EIO:
      return "读写磁盘时出错";
    case EMFILE:
    case ENFILE:
      return "打开的文件过多";
    case ENOMEM:
      return "内存不足";
    case EBUSY:
    case ETXTBSY:
      return "文件正在使用中";
    default:
      return {};
  }
}

Text ReasonText(int error, bool writing) {
  const std::string_view reason = SystemReason(error, writing);
  if (!reason.empty()) return FromUtf8(reason);
  return FromUtf8("系统错误（错误代码 ") + std::to_string(error) + FromUtf8("）");
}

// Why bytes that were read are no workbook this driver opens, from the reader's own reason.
Text WorkbookReason(const std::string& error) {
  if (error.find("encrypted") != std::string::npos) return FromUtf8("工作簿已加密");
  if (error.starts_with("a damaged workbook")) return FromUtf8("工作簿已损坏");
  return FromUtf8("不是 Excel 97-2003 工作簿");
}

// The text reads as action, the path in Chinese quotes, a colon, the reason and a full stop, for
// example 无法打开文件“a.xls”：找不到文件。
DriverMessage Message(std::string_view action, const Text& path, const Text& reason) {
  return {FromUtf8(kBoxTitle), FromUtf8(action) + FromUtf8("“") + path + FromUtf8("”：") + reason + FromUtf8("。")};
}

// The whole file; nullopt, with the errno in *error, when it cannot be read, is not a regular
// file (EISDIR, EINVAL) or is too large (EFBIG).
std::optional<std::string> ReadWholeFile(const std::string& path, int* error) {
  // The descriptor is closed on every path past this point, and *error is left untouched on
  // success.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return std::nullopt;
  }
  std::optional<std::string> bytes;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    *error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    *error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  } else if (static_cast<std::size_t>(status.st_size) > kMaxFileSize) {
    *error = EFBIG;
  } else {
    std::string content;
    char buffer[1 << 16];
    // Reads 64 KiB at a time until read returns 0, retrying when interrupted (EINTR). The size is
    // checked again while reading because the file can grow after fstat.
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = errno;
        break;
      }
      if (content.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
        *error = EFBIG;
        break;
      }
      if (n == 0) {
        bytes = std::move(content);
        break;
      }
      content.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return bytes;
}

// Owns the tables of one opened workbook. Destroying the connection closes it with a message
// nobody sees, so a failure to write at that point goes unreported.
class ExcelConnection final : public DatabaseConnection {
 public:
  ExcelConnection(std::unique_ptr<ExcelTables> tables, Text path, bool readOnly, std::shared_ptr<StagedFile> staged)
      : tables_(std::move(tables)), path_(std::move(path)), readOnly_(readOnly), staged_(std::move(staged)) {}
  ~ExcelConnection() override {
    DriverMessage unseen;
    Close(unseen);
  }

  std::unique_ptr<RecordSet> Query(const Text& sql) override { return tables_->Query(sql); }
  bool Execute(const Text& sql) override { return tables_->Execute(sql, !readOnly_); }

  // Writes the workbook back when a row was added; staged content with no row added takes the
  // file's place as it is. Staged content is done with either way: nothing of it stays beside the
  // file once the connection is closed.
  bool Close(DriverMessage& message) override {
    // A second call returns the result of the first without touching the file.
    if (closed_) return written_;
    closed_ = true;
    int error = 0;
    // New bytes replace the file, so any staged content is discarded. An exception while building
    // or writing the bytes counts as ENOMEM. With no change and nothing staged, nothing is written
    // and the close succeeds.
    if (tables_->Changed()) {
      try {
        WriteFile(path_, tables_->FileBytes(), &error);
      } catch (const std::exception&) {  // memory for the file's bytes
        error = ENOMEM;
      }
      if (staged_) staged_->Discard();
    } else if (staged_) {
      error = staged_->Commit();
    }
    staged_.reset();
    written_ = error == 0;
    if (!written_) message = Message("无法写入文件", path_, ReasonText(error, true));
    return written_;
  }

 private:
  std::unique_ptr<ExcelTables> tables_;
  Text path_;
  bool readOnly_;
  std::shared_ptr<StagedFile> staged_;  // content that waits to take the file's place
  bool closed_ = false;
  bool written_ = false;
};

}  // namespace

// DBQ names the workbook. A relative path is made absolute against the current folder at connect
// time. A writable connection reads content staged for the path when there is some; otherwise the
// file itself is read and must pass CheckReplaceable.
std::unique_ptr<DatabaseConnection> ExcelDriver::Connect(const ConnectionText& attributes, bool readOnly,
                                                         DriverMessage& message) {
  const ConnectionAttribute* dbq = attributes.Find("DBQ");
  if (!dbq || dbq->value.empty()) {
    message = {FromUtf8(kBoxTitle), FromUtf8("没有指定要打开的工作簿文件。")};
    return nullptr;
  }
  // A path containing a NUL cannot name a file, so it is reported as not found.
  if (dbq->value.find('\0') != Text::npos) {
    message = Message("无法打开文件", dbq->value, ReasonText(ENOENT, false));
    return nullptr;
  }
  // The file is written back at the close to where it was opened, whatever the current folder is then.
  Text path = dbq->value;
  if (FileSystemPath(path).front() != '/') {
    char folder[4096];
    // getcwd fails for a current folder longer than the buffer. Its errno (ERANGE) is not listed
    // in SystemReason, so the message shows its code.
    if (!getcwd(folder, sizeof folder)) {
      message = Message("无法打开文件", dbq->value, ReasonText(errno, false));
      return nullptr;
    }
    path = FromUtf8(folder) + "/" + path;
  }
  // Content staged for the file is what a writable connection works on; otherwise the file itself,
  // which must be one this user may write.
  std::shared_ptr<StagedFile> staged = readOnly ? nullptr : PendingStage(path);
  int error = 0;
  if (!readOnly && !staged && (error = CheckReplaceable(path)) != 0) {
    message = Message("无法打开文件", path, ReasonText(error, true));
    return nullptr;
  }
  // Errors met while reading are reported with the reading wording, even on a writable connection.
  const std::optional<std::string> bytes = ReadWholeFile(staged ? staged->ContentFile() : FileSystemPath(path), &error);
  if (!bytes) {
    message = Message("无法打开文件", path, ReasonText(error, false));
    return nullptr;
  }
  std::string reason;
  std::unique_ptr<ExcelTables> tables = ExcelTables::Open(*bytes, &reason);
  if (!tables) {
    message = Message("无法打开文件", path, WorkbookReason(reason));
    return nullptr;
  }
  return std::make_unique<ExcelConnection>(std::move(tables), std::move(path), readOnly, std::move(staged));
}

}  // namespace platform
