#include "platform/access_driver.h"

#include <sqlite3.h>

#include <climits>
#include <utility>
#include <vector>

namespace platform {
namespace {

// How long a statement waits for another process's lock before it fails.
constexpr int kBusyTimeoutMs = 2000;

// The connection handle, shared by the connection and its record sets: the last one closes it.
class Database {
 public:
  explicit Database(sqlite3* db) : db_(db) {}
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_;
};

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The one statement of a code page 936 SQL text, prepared; nullptr when the text is empty, does
// not compile, or holds a second statement.
Statement PrepareOne(sqlite3* db, const Text& sql) {
  if (sql.find('\0') != Text::npos) return nullptr;
  const std::optional<std::string> converted = AccessSqlToSqlite(ToUtf8(sql));
  if (!converted || converted->size() >= INT_MAX) return nullptr;
  const char* const end = converted->data() + converted->size();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, converted->c_str(), static_cast<int>(converted->size()) + 1, &raw, &tail);
  Statement statement(raw);
  if (rc != SQLITE_OK || !statement) return nullptr;
  // Only blanks, ";" and comments may follow. Compiling the rest runs nothing.
  if (tail && tail < end) {
    sqlite3_stmt* next = nullptr;
    const int nextRc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, nullptr);
    const Statement nextStatement(next);
    if (nextRc != SQLITE_OK || nextStatement) return nullptr;
  }
  return statement;
}

// Runs a statement of the connection's own (no outside input) and gives its first column as an
// integer, or nullopt when it fails or gives no row.
std::optional<std::int64_t> QueryInteger(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::nullopt;
  }
  const Statement statement(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(raw, 0);
}

class AccessRecordSet final : public RecordSet {
 public:
  AccessRecordSet(std::shared_ptr<Database> database, Statement statement)
      : database_(std::move(database)), statement_(std::move(statement)) {
    const int count = sqlite3_column_count(statement_.get());
    names_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(statement_.get(), i);
      names_.push_back(name ? FromUtf8(name) : Text());
    }
  }

  // Steps onto the first record; false when that fails (an empty set is no failure).
  bool Start() { return Step(); }

  bool EndOfSet() const override { return atEnd_; }
  bool Failed() const override { return failed_; }

  void MoveNext() override {
    if (!atEnd_) Step();
  }

  std::optional<FieldValue> Field(const Text& name) const override {
    const int column = ColumnOf(name);
    if (column < 0) return std::nullopt;
    return Column(column);
  }

  bool FieldInto(const Text& name, FieldValue& value) const override {
    const int column = ColumnOf(name);
    if (column < 0) return false;
    // One look at the column's value serves its type and its bytes: each sqlite3_column_* call
    // checks the statement and its error state again. The value is used here only, under the
    // unit's lock, as the connection's other calls are.
    sqlite3_value* field = sqlite3_column_value(statement_.get(), column);
    if (sqlite3_value_type(field) != SQLITE_TEXT) {
      value = Column(column);
      return true;
    }
    // A text, the usual field: its bytes go into the text value has.
    value.type = FieldType::Text;
    value.integer = 0;
    value.real = 0.0;
    value.binary.clear();
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(field));
    const int size = sqlite3_value_bytes(field);
    AssignFromUtf8(value.text, text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view());
    return true;
  }

 private:
  bool Step() {
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) return true;
    // At the end, or a record that cannot be read: the set ends either way, and the second is kept
    // as a failure. The reset lets go of the statement's read lock at once rather than when the set
    // is closed.
    atEnd_ = true;
    failed_ = rc != SQLITE_DONE;
    sqlite3_reset(statement_.get());
    return !failed_;
  }

  // The column of that name in the current record; -1 when there is none, or no current record.
  // A walk asks for the same few names record after record: the column found last is tried first.
  int ColumnOf(const Text& name) const {
    if (atEnd_) return -1;
    if (lastColumn_ < names_.size() && names_[lastColumn_] == name) return static_cast<int>(lastColumn_);
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) {
        lastColumn_ = i;
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  FieldValue Column(int i) const {
    sqlite3_stmt* s = statement_.get();
    switch (sqlite3_column_type(s, i)) {
      case SQLITE_INTEGER:
        return FieldValue::OfInteger(sqlite3_column_int64(s, i));
      case SQLITE_FLOAT:
        return FieldValue::OfReal(sqlite3_column_double(s, i));
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        const int size = sqlite3_column_bytes(s, i);
        return FieldValue::OfText(text ? FromUtf8(std::string_view(text, static_cast<std::size_t>(size))) : Text());
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
        const int size = sqlite3_column_bytes(s, i);
        return FieldValue::OfBinary(bytes ? std::vector<std::uint8_t>(bytes, bytes + size)
                                          : std::vector<std::uint8_t>());
      }
      default:
        return FieldValue::OfNull();
    }
  }

  std::shared_ptr<Database> database_;  // outlives statement_ (members are destroyed in reverse)
  Statement statement_;
  std::vector<Text> names_;             // code page 936
  mutable std::size_t lastColumn_ = 0;  // the column ColumnOf found last
  bool atEnd_ = false;
  bool failed_ = false;
};

class AccessConnection final : public DatabaseConnection {
 public:
  explicit AccessConnection(std::shared_ptr<Database> database) : database_(std::move(database)) {}

  std::unique_ptr<RecordSet> Query(const Text& sql) override {
    Statement statement = PrepareOne(database_->get(), sql);
    if (!statement || sqlite3_column_count(statement.get()) == 0) return nullptr;
    auto recordSet = std::make_unique<AccessRecordSet>(database_, std::move(statement));
    if (!recordSet->Start()) return nullptr;
    return recordSet;
  }

  bool Execute(const Text& sql) override {
    const Statement statement = PrepareOne(database_->get(), sql);
    if (!statement) return false;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
  }

 private:
  std::shared_ptr<Database> database_;
};

}  // namespace

std::string AccessFileName(std::string_view dbq) {
  std::string name = ToUtf8(dbq);  // in UTF-8 a 0x5C byte is always "\", never half a character
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (!name.empty() && name.front() != '/') name.insert(0, "./");
  return name;
}

std::optional<std::string> AccessSqlToSqlite(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  // Copies sql[i, end) and returns end; to the end of the text when end is npos.
  const auto copyTo = [&](std::size_t i, std::size_t end) {
    if (end == std::string_view::npos) end = sql.size();
    out.append(sql.substr(i, end - i));
    return end;
  };
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '\'' || c == '"' || c == '`') {
      // To the closing quote; a doubled quote is a closing and an opening one, copied alike.
      const std::size_t close = sql.find(c, i + 1);
      i = copyTo(i, close == std::string_view::npos ? close : close + 1);
    } else if (c == '-' && next == '-') {
      const std::size_t lineEnd = sql.find('\n', i + 2);
      i = copyTo(i, lineEnd == std::string_view::npos ? lineEnd : lineEnd + 1);
    } else if (c == '/' && next == '*') {
      const std::size_t close = sql.find("*/", i + 2);
      i = copyTo(i, close == std::string_view::npos ? close : close + 2);
    } else if (c == '[') {
      const std::size_t close = sql.find(']', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      out += '"';
      for (const char n : sql.substr(i + 1, close - i - 1)) {
        if (n == '"') out += '"';
        out += n;
      }
      out += '"';
      i = close + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The number database's open never allows a dialog: this driver has nothing to tell.
std::unique_ptr<DatabaseConnection> AccessDriver::Connect(const ConnectionText& attributes, bool readOnly,
                                                          DriverMessage& /*message*/) {
  const ConnectionAttribute* dbq = attributes.Find("DBQ");
  if (!dbq || dbq->value.empty()) return nullptr;
  const std::string fileName = AccessFileName(dbq->value);
  if (fileName.find('\0') != std::string::npos) return nullptr;

  // Never SQLITE_OPEN_CREATE: a missing file fails. Not SQLITE_OPEN_URI either. No mutex of SQLite's
  // own: the unit calls a connection from one thread at a time.
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      fileName.c_str(), &raw, (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX, nullptr);
  auto database = std::make_shared<Database>(raw);  // closes the handle on every way out
  if (rc != SQLITE_OK || !raw) return nullptr;

  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // The file is outside input: its schema may not call functions with side effects, and statements
  // may not write to the schema by hand.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);

  // The file is opened lazily: reading the schema shows whether it is a database we can read. An
  // empty file would pass for an empty database, so there must be a page too.
  if (!QueryInteger(raw, "PRAGMA schema_version")) return nullptr;
  const std::optional<std::int64_t> pages = QueryInteger(raw, "PRAGMA page_count");
  if (!pages || *pages <= 0) return nullptr;
  // Room for 64 MiB of pages, taken as they are read: a selection by an index visits the table's
  // pages in no order, and SQLite's default of 2 MiB would read most of them again and again.
  sqlite3_exec(raw, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
  // Pages are read through a memory map of the file, up to 256 MiB of it: the first selection
  // after the start then costs page faults that map many pages at once instead of one read call
  // per page.
  sqlite3_exec(raw, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
  return std::make_unique<AccessConnection>(std::move(database));
}

}  // namespace platform
